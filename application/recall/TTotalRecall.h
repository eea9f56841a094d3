#pragma once
// The window side of Ravuz Uzuvuv: asks about off-line components, confirms, runs each
// group's transfers under a modal progress dialog and lets the user cancel. The choice
// and order of components come from the engine (TSyncPlan); the caller hands in the
// Workspace's ordered wrappers. GUI thread only.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CKAVWrapper;
class CSyncMainDlg;
class ConfirmSynchronization;

struct TRecallRequest
{
    WId parent = 0;                   // platform window the dialogs are modal to (0: none)
    QList<CKAVWrapper*> workspace;    // every wrapper, in Workspace order
    CKAVWrapper* only = nullptr;      // "Synchronize..." on one component
    QString caption;                  // replaces the confirmation caption when not empty
    bool toHardware = true;           // preset direction
    bool afterLoad = false;           // the automatic run after opening a document
    bool sortedByName = false;        // the Workspace icons are sorted by name
    std::function<void(QWidget*)> help; // the manual, for the confirmation's Help button
};

class TTotalRecall
{
public:
    // Chooses, asks and confirms, then runs recall(). Nothing while a Ravuz Uzuvuv runs.
    static void totalRecall(const TRecallRequest& request);
    // Runs the transfers of `components`, group by group. Returns when every transfer has
    // ended (none is left running). Nothing while another Ravuz Uzuvuv runs.
    static void recall(WId parent, bool toHardware, const QList<CKAVWrapper*>& components);

    // How the dialogs run; tests and screenshots drive them. The defaults call exec().
    // The group runner gets the index of the group about to run (0 first).
    using TConfirmRunner = std::function<int(ConfirmSynchronization*)>;
    using TGroupRunner = std::function<int(CSyncMainDlg*, int group)>;
    static void setConfirmRunner(TConfirmRunner runner);
    static void setGroupRunner(TGroupRunner runner);
    // Called with the progress dialog just before it is deleted.
    using TEndObserver = std::function<void(CSyncMainDlg*)>;
    static void setEndObserver(TEndObserver observer);

private:
    // The off-line questions and the confirmation; false when nothing is to run.
    static bool choose(const TRecallRequest& request, QList<CKAVWrapper*>& chosen, bool& toHardware);
};
