/*
 * Implements the Setup dialog's pages: a workspace page that copies plug-in entries from the
 * Device Editor list into a workspace list, a MIDI ports page of checkable input and output port
 * rows, and a preferences page holding the auto-sync box. Each page has a dirty flag that enables
 * Apply. workspaceChange emits portSetupUpdate and workspaceUpdate for dirty pages, writes dirty
 * preferences through TSetupPreferences, then clears the flags. Saved defaults for the workspace
 * and the port ticks are stored and recalled through the same TSetupPreferences object, which init
 * creates and which must exist before any page method runs.
 */
#include "SetupDlg.h"

#include "CFindDevicesDlg.h"
#include "NS_Utilities.h"
#include "TBundle.h"
#include "TMIDIPortAccessor.h"
#include "TPrompter.h"
#include "TQt3Stream.h"
#include "TSetupPreferences.h"
#include "ui_SetupDlg.h"

#include <QKeySequence>

// ---- CListBoxKAVElement ----------------------------------------------------------------

CListBoxKAVElement::CListBoxKAVElement(QListWidget* list, const QString& text, const TPlugDescription& description)
    : QListWidgetItem(text, list)
    , m_description(description)
{
    // Each list entry holds its own reference on the bundle for as long as it exists. The
    // destructor releases it.
    if (m_description.bundle)
        m_description.bundle->retain();
}

CListBoxKAVElement::~CListBoxKAVElement()
{
    if (m_description.bundle)
        m_description.bundle->release();
}

// ---- MidiPortsCheckListItem ------------------------------------------------------------

MidiPortsCheckListItem::MidiPortsCheckListItem(const QString& text, const QUuid& id, int position)
    : QObject()
    , QTreeWidgetItem(QStringList(text))
    , m_id(id)
    , m_position(position)
{
    // Rows can be ticked but not selected or edited.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    setCheckState(0, Qt::Unchecked);
    setToolTip(0, text); // the component names make rows long
}

void MidiPortsCheckListItem::setData(int column, int role, const QVariant& value)
{
    const bool before = isOn();
    QTreeWidgetItem::setData(column, role, value);
    // Every check-state write passes through setData. Comparing before and after turns it into a
    // stateChanged signal only when the tick really flips, and only for column 0.
    if (column == 0 && role == Qt::CheckStateRole && isOn() != before)
        stateChange(isOn());
}

void MidiPortsCheckListItem::stateChange(bool on)
{
    Q_UNUSED(on);
    emit stateChanged();
}

// ---- SetupDlg --------------------------------------------------------------------------

SetupDlg::SetupDlg(QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_ui(new Ui::SetupDlg)
{
    // A given name is set before setupUi, and the uic-generated code only names the dialog when it
    // has no name yet. Without a name, the fixed one is set afterwards.
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    m_ui->setupUi(this);
    if (!name)
        setObjectName(QStringLiteral("SetupDlg"));
    // Set here and again in languageChange, because retranslateUi rewrites the button text, which
    // can replace its shortcut.
    m_ui->buttonApply->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    m_ui->deviceEditorList->setSortingEnabled(false);

    connect(m_ui->buttonSetDefaultWS, &QPushButton::clicked, this, &SetupDlg::setDefaultWorkspace);
    connect(m_ui->buttonRecallWS, &QPushButton::clicked, this, &SetupDlg::recallDefaultWorkspace);
    connect(m_ui->addButton, &QPushButton::clicked, this, &SetupDlg::left2Right);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &SetupDlg::removeFromRight);
    connect(m_ui->buttonSetDefaultMP, &QPushButton::clicked, this, &SetupDlg::setDefaultMIDIPorts);
    connect(m_ui->buttonRecallMP, &QPushButton::clicked, this, &SetupDlg::recallDefaultMIDIPorts);
    connect(m_ui->buttonFindDevices, &QPushButton::clicked, this, &SetupDlg::findDevices);
    connect(m_ui->buttonPortSpeeds, &QPushButton::clicked, this, [this] { emit portSpeedsRequested(this); });
    // Connected before init, so syncFromPrefs can mark the preferences page dirty. init clears
    // that flag again at the end.
    connect(m_ui->autoSyncCheckBox, &QCheckBox::stateChanged, this, &SetupDlg::prefsChanged);
    connect(m_ui->helpButton, &QPushButton::clicked, this, &SetupDlg::helpButton_clicked);
    connect(m_ui->buttonOk, &QPushButton::clicked, this, &SetupDlg::buttonOk_clicked);
    connect(m_ui->buttonCancel, &QPushButton::clicked, this, &SetupDlg::reject);
    connect(m_ui->buttonApply, &QPushButton::clicked, this, &SetupDlg::workspaceChange);

    languageChange();
    init();
}

SetupDlg::~SetupDlg()
{
    delete m_ui;
}

void SetupDlg::languageChange()
{
    m_ui->retranslateUi(this);
    m_ui->buttonApply->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
}

int SetupDlg::run()
{
    return NS_Utilities::TPrompter::current()->runDialog(*this);
}

void SetupDlg::init()
{
    m_prefs = std::make_unique<TSetupPreferences>();
    // Preferences are migrated before anything is read from them.
    m_prefs->migrate();
    m_autoSync = m_prefs->autoSync();
    syncFromPrefs();
    updateRecallButtons();
    // Must come last, since syncFromPrefs may have fired prefsChanged through the check box.
    clearPageDirty();
}

void SetupDlg::updateRecallButtons()
{
    m_ui->buttonRecallWS->setEnabled(m_prefs->hasDefaultWorkspace());
    m_ui->buttonRecallMP->setEnabled(m_prefs->hasDefaultMIDIPorts());
}

QListWidget* SetupDlg::masterList()
{
    return m_ui->deviceEditorList;
}

QListWidget* SetupDlg::selectedList()
{
    return m_ui->workspaceList;
}

bool SetupDlg::isAutoSync() const
{
    return m_autoSync;
}

void SetupDlg::showWorkspacePage()
{
    m_ui->setupTab->setCurrentWidget(m_ui->modifyWorkspaceWidget);
}

void SetupDlg::showMIDIPortsPage()
{
    m_ui->setupTab->setCurrentWidget(m_ui->midiPortsWidget);
}

void SetupDlg::removeMIDIPortsPage()
{
    const int index = m_ui->setupTab->indexOf(m_ui->midiPortsWidget);
    if (index >= 0)
        m_ui->setupTab->removeTab(index);
}

// ---- Workspace page --------------------------------------------------------------------

void SetupDlg::setNewName(QString& name)
{
    QStringList taken;
    for (int i = 0; i < m_ui->workspaceList->count(); ++i)
        taken.append(m_ui->workspaceList->item(i)->text());
    // Makes the name unique among the names already in the workspace list, so one plug-in can be
    // added more than once.
    name = uniqueComponentName(name, taken);
}

void SetupDlg::left2Right()
{
    QListWidget* master = m_ui->deviceEditorList;
    for (int i = 0; i < master->count(); ++i) {
        // Rows that are not CListBoxKAVElement are skipped.
        auto* entry = dynamic_cast<CListBoxKAVElement*>(master->item(i));
        if (entry && entry->isSelected())
            addToWorkspaceList(entry->description());
    }
}

void SetupDlg::addToWorkspaceList(const TPlugDescription& plugin)
{
    QString name = plugin.name;
    setNewName(name);
    new CListBoxKAVElement(m_ui->workspaceList, name, plugin);
    workspaceChanged();
}

bool SetupDlg::proposeComponent(const QString& pluginName)
{
    QListWidget* master = m_ui->deviceEditorList;
    for (int i = 0; i < master->count(); ++i)
        if (auto* entry = dynamic_cast<CListBoxKAVElement*>(master->item(i));
            entry && entry->description().name == pluginName) {
            addToWorkspaceList(entry->description());
            return true;
        }
    return false;
}

void SetupDlg::removeFromRight()
{
    QListWidget* list = m_ui->workspaceList;
    // Walking backwards keeps the indexes of rows not yet visited valid while takeItem removes
    // rows.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (!list->item(i)->isSelected())
            continue;
        delete list->takeItem(i);
        workspaceChanged();
    }
}

void SetupDlg::setDefaultWorkspace()
{
    QList<TSetupPreferences::TDefaultComponent> components;
    QListWidget* list = m_ui->workspaceList;
    for (int i = 0; i < list->count(); ++i) {
        auto* entry = dynamic_cast<CListBoxKAVElement*>(list->item(i));
        if (!entry)
            continue;
        // Stores the class id as text, the shown (possibly uniquified) name and the plug-in name,
        // so recall can match installed plug-ins and restore the shown name.
        components.append({NS_Utilities::classIdText(entry->description().clsid.bytes), entry->text(),
                           entry->description().name});
    }
    m_prefs->setDefaultWorkspace(components);
    m_ui->buttonRecallWS->setEnabled(true);
}

void SetupDlg::recallDefaultWorkspace()
{
    // The list is emptied first, so recall replaces the workspace rather than adding to it.
    m_ui->workspaceList->clear();
    // The installed plug-ins are the entries of the Device Editor list.
    TPlugList installed;
    for (int i = 0; i < m_ui->deviceEditorList->count(); ++i)
        if (auto* entry = dynamic_cast<CListBoxKAVElement*>(m_ui->deviceEditorList->item(i)))
            installed.push_back(const_cast<TPlugDescription*>(&entry->description()));
    const TSetupPreferences::TRecalled recalled =
        TSetupPreferences::recallWorkspace(m_prefs->defaultWorkspace(), &installed);
    for (const auto& [name, plugin] : recalled.found)
        new CListBoxKAVElement(m_ui->workspaceList, name, *plugin);
    if (!recalled.missing.isEmpty()) {
        QString text = tr("Following components are not installed.\n") + recalled.missing.join(QLatin1Char('\n'));
        emit showWarningMsg(text);
    }
    // The page is marked changed even when no component was found, since the list was cleared.
    workspaceChanged();
}

void SetupDlg::workspaceChanged()
{
    m_workspacePageChanged = true;
    m_ui->buttonApply->setEnabled(true);
}

// ---- MIDI ports page -------------------------------------------------------------------

QTreeWidget* SetupDlg::portsView(int direction) const
{
    // Direction 0 is input. Any other value selects the output view.
    return direction == 0 ? m_ui->inputPortsView : m_ui->outputPortsView;
}

MidiPortsCheckListItem* SetupDlg::portItem(int direction, int row) const
{
    // Null for a row out of range or a row that is not a port item.
    return dynamic_cast<MidiPortsCheckListItem*>(portsView(direction)->topLevelItem(row));
}

void SetupDlg::rebuildMIDIPorts(int direction, QList<QUuid>& ids, QStringList& names, QList<int>& selected)
{
    QTreeWidget* view = portsView(direction);
    view->clear();
    // Each new row goes on top, so the list shows the ports in position order.
    for (int p = int(ids.size()) - 1; p >= 0; --p) {
        auto* item = new MidiPortsCheckListItem(p < names.size() ? names[p] : QString(), ids[p], p);
        view->insertTopLevelItem(0, item);
        item->setOn(selected.contains(p));
        // Connected after the check mark is set: filling the list changes nothing.
        connect(item, &MidiPortsCheckListItem::stateChanged, this, &SetupDlg::midiPortChanged);
    }
}

void SetupDlg::selectedMIDIPorts(int direction, QList<int>& list)
{
    QTreeWidget* view = portsView(direction);
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (auto* item = dynamic_cast<MidiPortsCheckListItem*>(view->topLevelItem(i)); item && item->isOn())
            list.append(item->position());
}

bool SetupDlg::proposePort(int direction, const QUuid& id)
{
    QTreeWidget* view = portsView(direction);
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (auto* item = dynamic_cast<MidiPortsCheckListItem*>(view->topLevelItem(i)); item && item->portId() == id) {
            item->setOn(true);
            // setOn on an already ticked row emits nothing, so the page is marked changed
            // directly.
            midiPortChanged(); // also when it was ticked already
            return true;
        }
    return false;
}

void SetupDlg::midiPortChanged()
{
    m_midiPortsPageChanged = true;
    m_ui->buttonApply->setEnabled(true);
}

void SetupDlg::setMIDIPortsPageDirty()
{
    // Marks the page without enabling Apply, unlike midiPortChanged.
    m_midiPortsPageChanged = true;
}

void SetupDlg::storeDefaultMIDIPorts(const QString& group, QTreeWidget* view)
{
    QStringList ids, names;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<MidiPortsCheckListItem*>(view->topLevelItem(i));
        if (!item || !item->isOn())
            continue;
        ids.append(item->portId().toString());
        // Ids and names are kept as parallel lists of the ticked rows only, with names passed
        // through plainPortName first.
        names.append(TSetupPreferences::plainPortName(item->text(0)));
    }
    m_prefs->setDefaultMIDIPorts(group, ids, names);
}

void SetupDlg::setDefaultMIDIPorts()
{
    storeDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kInputGroup), m_ui->inputPortsView);
    storeDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kOutputGroup), m_ui->outputPortsView);
    m_ui->buttonRecallMP->setEnabled(true);
}

void SetupDlg::restoreDefaultMIDIPorts(const QString& group, QTreeWidget* view, QStringList& missing)
{
    QList<QUuid> offered;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<MidiPortsCheckListItem*>(view->topLevelItem(i));
        // Every row is unticked first, so only the saved defaults end up ticked.
        if (item)
            item->setOn(false);
        // A null id keeps one entry per row, so the positions that matchMIDIPorts returns are row
        // numbers of this view.
        offered.append(item ? item->portId() : QUuid());
    }
    QStringList ids, names;
    m_prefs->defaultMIDIPorts(group, ids, names);
    const TSetupPreferences::TPortMatch match = TSetupPreferences::matchMIDIPorts(ids, names, offered);
    MW_ASSERT_TEXT(!match.lengthsDiffer, "qslDefUuids.count() == qslDefNames.count()", "ui_setup.ui");
    for (int position : match.positions)
        if (auto* item = dynamic_cast<MidiPortsCheckListItem*>(view->topLevelItem(position)))
            item->setOn(true);
    // Appends rather than replaces, so the caller decides when to reset the list.
    missing += match.missing;
}

void SetupDlg::recallDefaultMIDIPorts()
{
    const QString heading = tr("Following MIDI ports are unavailable.");
    QString message;
    QStringList missing;
    restoreDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kInputGroup), m_ui->inputPortsView, missing);
    if (!missing.isEmpty())
        message = heading + tr("\nInput:\n") + missing.join(QLatin1Char('\n'));
    missing.clear();
    restoreDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kOutputGroup), m_ui->outputPortsView, missing);
    if (!missing.isEmpty()) {
        if (message.isEmpty())
            message = heading;
        message += tr("\nOutput:\n") + missing.join(QLatin1Char('\n'));
    }
    if (!message.isEmpty())
        emit showWarningMsg(message);
    // Recall always marks the page changed, even when the ticks end up the same.
    midiPortChanged();
}

void SetupDlg::findDevices()
{
    // Runs modally on the stack, so the finder is destroyed when the dialog returns.
    CFindDevicesDlg dialog(*this, this);
    dialog.run();
}

// ---- preferences, applying -------------------------------------------------------------

void SetupDlg::prefsChanged()
{
    m_preferencesPageChanged = true;
    m_ui->buttonApply->setEnabled(true);
}

void SetupDlg::syncFromPrefs()
{
    m_ui->autoSyncCheckBox->setChecked(m_autoSync);
}

void SetupDlg::syncToPrefs()
{
    m_autoSync = m_ui->autoSyncCheckBox->isChecked();
    m_prefs->setAutoSync(m_autoSync);
}

void SetupDlg::clearPageDirty()
{
    m_workspacePageChanged = false;
    m_midiPortsPageChanged = false;
    m_preferencesPageChanged = false;
    m_ui->buttonApply->setEnabled(false);
}

void SetupDlg::workspaceChange()
{
    // Ports are announced before the workspace. Each signal is emitted only when its page changed
    // since the last apply.
    if (m_midiPortsPageChanged)
        emit portSetupUpdate();
    if (m_workspacePageChanged)
        emit workspaceUpdate();
    if (m_preferencesPageChanged)
        syncToPrefs();
    // Clearing the flags also disables Apply until the next change.
    clearPageDirty();
}

void SetupDlg::buttonOk_clicked()
{
    workspaceChange();
    // Applies pending changes before closing, so OK behaves like Apply followed by closing.
    accept();
}

void SetupDlg::reject()
{
    // Putting back the last applied auto-sync value may fire prefsChanged. Clearing the flags
    // afterwards discards that.
    syncFromPrefs();
    clearPageDirty();
    QDialog::reject();
}

void SetupDlg::helpButton_clicked()
{
    emit doHelp(this);
}
