#pragma once
// The main window: shows the Workspace model (CWorkspace) in its icon view, runs the menus
// and dialogs, and is the document (TDocuSaveLoad), whose content the document unit
// (TWorkspaceDocument) writes and reads. Every Workspace operation is a thin call into the
// model after asking the user what needs asking. GUI thread.

#include "CMIDIPortSpeedEditor.h"
#include "CWorkspace.h"
#include "TDemoWorkspace.h"
#include "TDocuSaveLoad.h"
#include "TPlugDescription.h"
#include "TWindowActivation.h"

#include <QList>
#include <QListView>
#include <QMainWindow>
#include <QRecursiveMutex>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDataStream;
class QMenu;
class CKAVWrapper;
class ClientIUnknown;
class SetupDlg;
class TWorkspaceDocument;
class TWorkspaceIconView;
class TWorkspaceListModel;
struct IUnknown;

// Removes everything up to and including the last "/".
void retrieveFileName(QString& path);

class ApplicationWindow : public QMainWindow, public NS_Utilities::TDocuSaveLoad
{
    Q_OBJECT
public:
    static constexpr const char* kAppName = CWorkspace::kAppName;

    ApplicationWindow();
    ~ApplicationWindow() override;

    // Creates and shows the splash screen; null when its image is missing. Caller owns it.
    static class QSplashScreen* splashScreen();

    virtual bool documentDirty() const override;
    virtual void updateDocumentStatus(QString& name) override;
    virtual int saveViaStream(QDataStream& stream, int fileType) override;
    virtual int saveViaStream2(QDataStream& stream, bool quiet, bool keepDirty, bool resetCompChanged);
    virtual int loadViaStream(QDataStream& stream, int fileType) override;
    virtual int loadViaStream2(QDataStream& stream, bool fromComponent);
    virtual const char* hostAppName() const override;
    virtual QString moduleName() const override;

    void updateDocumentCaption();
    int newSession2();

    // The model behind the window, and the document unit working on it.
    CWorkspace* workspace() const { return m_workspace.get(); }
    TWorkspaceDocument* document() const { return m_document.get(); }

    // Workspace operations (the model does the work).
    CKAVWrapper* addComponent(const TPlugDescription& plugin, const QString& name);
    void removeComponent(CKAVWrapper* wrapper, QWidget* parent);
    int findInstance(const QString& name);
    QList<CKAVWrapper*> wrappers() const;
    CKAVWrapper* wrapperObject(IUnknown* component);
    void advisePortFree(IUnknown* component);
    // Ravuz Uzuvuv of one component, or of all enabled ones when `wrapper` is null.
    // `parent`: the platform window the dialogs are modal to; an empty caption keeps the
    // confirmation dialog's own.
    void totalRecall(WId parent, CKAVWrapper* wrapper, const QString& caption, bool toHardware,
                     bool afterLoad);
    // Runs the transfers of `components` group by group under the progress dialog.
    void recall(WId parent, bool toHardware, QList<CKAVWrapper*>& components);
    // The setup dialog (on its Workspace page when asked); with `applyDefaults` the default
    // MIDI ports and the default Workspace are applied first and the dialog is only shown
    // when that leaves the Workspace empty or a port could not be opened. The dialog's
    // result, or -1 when it was not shown.
    int doSetup(bool showWorkspacePage, bool applyDefaults);
    // What the next new session's Setup dialog places on its lists for the user to take
    // (the first start's demo). Used once: the next doSetup consumes it, and only a new
    // session's dialog shows it.
    void proposeAtNextSetup(const NS_DemoWorkspace::TProposal& proposal) { m_setupProposal = proposal; }
    // Fills the setup dialog's Workspace list from the Workspace.
    void updateSetupWorkspaceList();

    // How context menus run; tests choose an action instead of a user.
    using TMenuRunner = std::function<QAction*(class QMenu*, const QPoint&)>;
    static void setMenuRunner(TMenuRunner runner);
    bool sessionStarted() const { return m_sessionStarted; }
    TWorkspaceIconView* iconView() const { return m_iconView; }
    SetupDlg* setupDialog() const { return m_setupDlg; }
    const QString& fileToOpen() const { return m_fileToOpen; }
    ClientIUnknown* hostContext() const;

    // Icon view properties kept in the document (held by the model).
    bool iconSorting() const;
    void setIconSorting(bool on);
    QListView::Flow iconArrangement() const;
    void setIconArrangement(QListView::Flow flow);

public slots:
    void yNewSession();
    void createFromFile(const QString& path);
    void reCreateFromFile();
    void aboutToQuit();
    virtual void eraseCurrentDocument() override;
    void rearrangeIcons();
    virtual void newSession() override;
    void doLoad();
    void doSave();
    void doSaveAs();
    void doSetup();
    void showWarningMsg(QString& text);
    void newDoc();
    void selectedPortsChanged();
    void doRemapPorts();
    // The re-mapping dialog over the Workspace ports; after loading a document it has no
    // Cancel and its choices always apply. Marks the document modified when they changed.
    void doRemapPorts(bool fromDocument);
    // "MIDI Service and Port Speeds..." (File menu; also on the setup dialog's MIDI ports
    // page, then parented to the setup dialog).
    void doMIDIService();
    void doMIDIService(QWidget* parent);
    void totalRecall();
    void totalRecallAfterLoad();
    void totalRecallCompClient();
    void windowsMenuAboutToShow();
    void setAppWindowActive();
    void doHelp();
    void doHelp(QWidget* parent);
    void about();
    // The icon view's items are the model's wrappers; null stands for empty space.
    void handle_doubleClicked(CKAVWrapper* item);
    void handle_mouseButtonPressed(int button, CKAVWrapper* item, const QPoint& pos);
    void handle_contextMenuRequested(CKAVWrapper* item, const QPoint& pos);
    void handle_itemRenamed(CKAVWrapper* item);

public:
    // The About box's MIDI lines: the service in use and why, and the input delivery's
    // scheduling.
    static QString midiAboutText();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TDocumentSite;
    friend class TDocumentSite;

    void buildMenus();
    void buildIconView();
    void destructorCleanup();
    // News of the MIDI service (a JACK server gone or back) go to this window's status bar.
    void showMIDIServiceNews();
    // The system output ports with their identities, for the speed editor.
    QList<CMIDIPortSpeedEditor::TPort> systemOutputPorts() const;
    void componentMenu(CKAVWrapper* wrapper, const QPoint& pos);
    void workspaceMenu(const QPoint& pos);
    static QAction* runMenu(class QMenu& menu, const QPoint& pos);
    static TMenuRunner s_menuRunner;

    bool m_sessionStarted = false;
    QString m_fileToOpen;
    QMenu* m_windowsMenu = nullptr;
    std::unique_ptr<CWorkspace> m_workspace;
    std::unique_ptr<TDocumentSite> m_documentSite;
    std::unique_ptr<TWorkspaceDocument> m_document;
    TWorkspaceListModel* m_listModel = nullptr;
    TWorkspaceIconView* m_iconView = nullptr;
    bool m_arrangeEnabled = true;
    SetupDlg* m_setupDlg = nullptr;
    bool m_setupConnected = false;
    NS_DemoWorkspace::TProposal m_setupProposal;
    mutable QRecursiveMutex m_mutex; // the document caption
};
