#pragma once
// The Setup dialog (Designer form SetupDlg.ui): the Workspace page (installed plug-ins,
// the components the Workspace is to have, the default Workspace), the MIDI ports page
// (system ports the Workspace uses, the default ports, finding which port a device is on,
// port speeds) and the preferences page (automatic Ravuz Uzuvuv after opening a document).
//
// The dialog only edits lists; the main window makes the Workspace and its ports follow
// them when the dialog's signals say so (workspaceUpdate, portSetupUpdate). What is kept
// in the preferences goes through TSetupPreferences.
//
// GUI thread. Created once with the main window, which owns it; run modally through the
// prompt layer (TPrompter::runDialog), so tests can drive it.

#include "TPlugDescription.h"

#include <QDialog>
#include <QList>
#include <QListWidgetItem>
#include <QObject>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QUuid>

#include <memory>

class QListWidget;
class QTreeWidget;
class TMIDIPortAccessor;
class TSetupPreferences;
namespace Ui { class SetupDlg; }

// A list entry carrying a full copy of a plug-in description; its bundle is retained while
// the entry lives. Text: the plug-in name (installed plug-ins) or a component name
// (Workspace list).
class CListBoxKAVElement : public QListWidgetItem
{
public:
    CListBoxKAVElement(QListWidget* list, const QString& text, const TPlugDescription& description);
    ~CListBoxKAVElement() override;
    CListBoxKAVElement(const CListBoxKAVElement&) = delete;
    CListBoxKAVElement& operator=(const CListBoxKAVElement&) = delete;

    const TPlugDescription& description() const { return m_description; }

private:
    TPlugDescription m_description;
};

// A check box row of a port list: the port's identity and its position in the system port
// list of its direction. stateChanged() is emitted whenever the check mark changes.
class MidiPortsCheckListItem : public QObject, public QTreeWidgetItem
{
    Q_OBJECT
public:
    MidiPortsCheckListItem(const QString& text, const QUuid& id, int position);

    const QUuid& portId() const { return m_id; }
    int position() const { return m_position; }
    bool isOn() const { return checkState(0) == Qt::Checked; }
    void setOn(bool on) { setCheckState(0, on ? Qt::Checked : Qt::Unchecked); }

    void setData(int column, int role, const QVariant& value) override;

signals:
    void stateChanged();

protected:
    virtual void stateChange(bool on);

private:
    QUuid m_id;
    int m_position;
};

class SetupDlg : public QDialog
{
    Q_OBJECT
public:
    SetupDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags);
    ~SetupDlg() override;

    virtual QListWidget* masterList();
    virtual QListWidget* selectedList();
    // Refills one port list (0 input, 1 output) without marking the page changed.
    virtual void rebuildMIDIPorts(int direction, QList<QUuid>& ids, QStringList& names, QList<int>& selected);
    // Appends the positions of the checked ports of one list, in list order.
    virtual void selectedMIDIPorts(int direction, QList<int>& list);
    // Automatic Ravuz Uzuvuv after opening a document (the preference as last applied).
    virtual bool isAutoSync() const;
    virtual void showWorkspacePage();
    virtual void showMIDIPortsPage();
    virtual void setMIDIPortsPageDirty();
    virtual void removeMIDIPortsPage();

    // The system port registry behind the port lists (for "Find Devices..."); not owned.
    void setSystemPorts(TMIDIPortAccessor* registry) { m_registry = registry; }
    TMIDIPortAccessor* systemPorts() const { return m_registry; }
    QTreeWidget* portsView(int direction) const;
    MidiPortsCheckListItem* portItem(int direction, int row) const;

    bool workspacePageChanged() const { return m_workspacePageChanged; }
    bool midiPortsPageChanged() const { return m_midiPortsPageChanged; }
    bool preferencesPageChanged() const { return m_preferencesPageChanged; }

    // Runs the dialog modally through the prompt layer; QDialog::Accepted or Rejected.
    int run();
    // Enables each "Recall Default" button exactly while its default is stored (also when
    // another part of the program stored it since).
    void updateRecallButtons();
    // A proposal the user may take or change: the installed plug-in `pluginName` placed on the
    // Workspace list as "Add ->" would (false when it is not installed), and the system port
    // `id` of one direction (0 input, 1 output) ticked (false when it is not listed). Both
    // mark their page changed; nothing is applied before OK or Apply.
    bool proposeComponent(const QString& pluginName);
    bool proposePort(int direction, const QUuid& id);

public slots:
    virtual void init();
    virtual void left2Right();
    virtual void removeFromRight();
    virtual void recallDefaultWorkspace();
    virtual void setDefaultWorkspace();
    virtual void midiPortChanged();
    virtual void recallDefaultMIDIPorts();
    virtual void setDefaultMIDIPorts();
    virtual void prefsChanged();
    virtual void workspaceChange();
    virtual void buttonOk_clicked();
    void reject() override;
    virtual void helpButton_clicked();
    // "Find Devices...": asks the checked outputs who is there (CFindDevicesDlg).
    virtual void findDevices();

signals:
    void workspaceUpdate();
    void portSetupUpdate();
    void doHelp(QWidget* parent);
    void showWarningMsg(QString& text);
    // "MIDI Service and Port Speeds..." on the MIDI ports page.
    void portSpeedsRequested(QWidget* parent);

protected slots:
    virtual void languageChange();

public:
    virtual void workspaceChanged();
    // Makes `name` unique within the Workspace list: NAME, NAME 2, NAME 3, ...
    virtual void setNewName(QString& name);
    virtual void restoreDefaultMIDIPorts(const QString& group, QTreeWidget* view, QStringList& missing);
    virtual void storeDefaultMIDIPorts(const QString& group, QTreeWidget* view);
    virtual void syncFromPrefs();
    virtual void syncToPrefs();
    virtual void clearPageDirty();

private:
    void addToWorkspaceList(const TPlugDescription& plugin);

    Ui::SetupDlg* m_ui;
    std::unique_ptr<TSetupPreferences> m_prefs;
    bool m_workspacePageChanged = false;
    bool m_midiPortsPageChanged = false;
    bool m_preferencesPageChanged = false;
    bool m_autoSync = true;
    TMIDIPortAccessor* m_registry = nullptr;
};
