// Main window: the setup dialog. Running it (with the defaults of a new session), making
// the Workspace match its Workspace list and applying its port selection.
#include "ApplicationWindow.h"

#include "CAppServer.h"
#include "CKAVWrapper.h"
#include "ClientIUnknown.h"
#include "CWorkspace.h"
#include "NS_Utilities.h"
#include "SetupDlg.h"
#include "TPrompter.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>

#include <utility>

namespace {

QString caption()
{
    return QString::fromLatin1(ApplicationWindow::kAppName);
}

// Rebuilds a plug description from a live component, so the Workspace list's entries carry the
// same fields as the installed-plugins list's entries.
TPlugDescription descriptionOf(const CKAVWrapper& wrapper)
{
    TPlugDescription d;
    d.type = wrapper.type();
    d.name = wrapper.pluginName();
    d.iconURL = wrapper.descriptionIcon();
    d.clsid = wrapper.classID();
    d.bundle = wrapper.bundle(); // the list entry retains it
    return d;
}

} // namespace

// Returns -1 without the dialog when m_setupDlg is null or the defaults path ends early; otherwise
// it returns the result of run(). Each call refreshes the recall buttons, the system ports and
// both port lists, the title and the Workspace list before the dialog runs.
int ApplicationWindow::doSetup(bool showWorkspacePage, bool applyDefaults)
{
    MW_ASSERT(m_setupDlg, "application");
    if (!m_setupDlg)
        return -1;
    // Done once per window: connecting again would deliver each signal twice, and filling again
    // would duplicate every installed plugin on the master list. A null plugin list leaves the
    // master list empty, and null entries are skipped.
    if (!m_setupConnected) {
        connect(m_setupDlg, &SetupDlg::workspaceUpdate, this, &ApplicationWindow::newDoc);
        connect(m_setupDlg, &SetupDlg::portSetupUpdate, this, &ApplicationWindow::selectedPortsChanged);
        connect(m_setupDlg, &SetupDlg::showWarningMsg, this, &ApplicationWindow::showWarningMsg);
        connect(m_setupDlg, &SetupDlg::portSpeedsRequested, this,
                qOverload<QWidget*>(&ApplicationWindow::doMIDIService));
        if (TPlugList* plugins = m_workspace->installedPlugins())
            for (const TPlugDescription* plugin : *plugins)
                if (plugin)
                    new CListBoxKAVElement(m_setupDlg->masterList(), plugin->name, *plugin);
        m_setupDlg->masterList()->sortItems(Qt::AscendingOrder);
        m_setupConnected = true;
    }

    // The proposal is taken even when applyDefaults is false, so such a call discards it unshown.
    const NS_DemoWorkspace::TProposal proposal = std::exchange(m_setupProposal, {});
    m_setupDlg->updateRecallButtons();
    TVirtualMIDIPortAccessor* ports = m_workspace->virtualPorts();
    m_setupDlg->setSystemPorts(ports ? ports->systemRegistry() : nullptr);
    if (ports) {
        // Both port directions, 0 and 1, are rebuilt from the virtual ports' current ids, names
        // and selection.
        for (int direction = 0; direction < 2; ++direction) {
            QList<QUuid> ids;
            QStringList names;
            QList<int> selected;
            ports->sysPortsInfo(direction, ids, names, selected);
            m_setupDlg->rebuildMIDIPorts(direction, ids, names, selected);
        }
    }

    // The default ports and Workspace are applied, and the document stays unmodified by them. The
    // dialog is skipped when at least one component is now in the Workspace and no port failed to
    // open. For example, an empty default Workspace gives count 0, so the dialog is shown.
    if (applyDefaults) {
        m_setupDlg->recallDefaultMIDIPorts();
        m_setupDlg->recallDefaultWorkspace();
        m_setupDlg->workspaceChange();
        setDocumentDirty(false);
        if (m_workspace->count() > 0 && !(ports && ports->isErrPortOpen()))
            return -1;
    }

    // Only the file name appears in the title; for "dir/song.MWD" it reads "Setup for song.MWD".
    QString name = m_documentName;
    retrieveFileName(name);
    m_setupDlg->setWindowTitle(tr("Setup for ") + name);

    // A port that failed to open marks the MIDI ports page dirty. On the defaults path that page
    // is shown instead of the Workspace page.
    const bool portFailed = ports && ports->isErrPortOpen();
    if (portFailed) {
        m_setupDlg->setMIDIPortsPageDirty();
        if (applyDefaults) {
            m_setupDlg->showMIDIPortsPage();
            showWorkspacePage = false;
        }
    }
    updateSetupWorkspaceList();
    // Proposed components and non-null proposed ports are applied only on the defaults path.
    if (applyDefaults) {
        // Pending like the user's own choices: OK or Apply makes them, Cancel drops them.
        for (const QString& plugin : proposal.plugins)
            m_setupDlg->proposeComponent(plugin);
        for (int direction = 0; direction < 2; ++direction)
            if (!proposal.ports[direction].isNull())
                m_setupDlg->proposePort(direction, proposal.ports[direction]);
    }
    if (showWorkspacePage)
        m_setupDlg->showWorkspacePage();
    return m_setupDlg->run();
}

// Rebuilt from scratch in model order, so it mirrors the Workspace exactly. It is sorted only when
// the icons are sorted by name.
void ApplicationWindow::updateSetupWorkspaceList()
{
    if (!m_setupDlg)
        return;
    QListWidget* list = m_setupDlg->selectedList();
    list->clear();
    for (CKAVWrapper* wrapper : m_workspace->wrappers())
        new CListBoxKAVElement(list, wrapper->componentName(), descriptionOf(*wrapper));
    if (iconSorting())
        list->sortItems(Qt::AscendingOrder);
}

// Makes the Workspace match the dialog's Workspace list. Listed names not present are added, and
// components whose names are not listed (case-insensitive) are removed. Names that fail to load
// are gathered and reported in one warning at the end.
void ApplicationWindow::newDoc()
{
    MW_ASSERT(m_setupDlg, "application");
    if (!m_setupDlg)
        return;
    CAppServer::PrepareForBusyAction(nullptr);

    QListWidget* list = m_setupDlg->selectedList();
    QStringList wanted;
    QString failures;
    for (int i = 0; i < list->count(); ++i) {
        auto* entry = dynamic_cast<CListBoxKAVElement*>(list->item(i));
        if (!entry)
            continue;
        wanted.append(entry->text());
        // A nonzero findInstance result counts as already present, so that entry is neither added
        // nor reported.
        if (findInstance(entry->text()))
            continue;
        // Only a successful add marks the document modified; a null result puts the name on the
        // failure list.
        if (addComponent(entry->description(), entry->text()))
            setDocumentDirty(true);
        else
            failures += QLatin1Char('\n') + entry->text();
    }

    // All unwanted components are collected before any removal. Each removal asks for confirmation
    // with the setup dialog as parent, so a declined one stays in the Workspace.
    QList<CKAVWrapper*> unwanted;
    for (CKAVWrapper* wrapper : m_workspace->wrappers())
        if (!wanted.contains(wrapper->componentName(), Qt::CaseInsensitive))
            unwanted.append(wrapper);
    for (CKAVWrapper* wrapper : unwanted)
        removeComponent(wrapper, m_setupDlg);

    // Icons are rearranged 100 ms later. The list is refreshed only while the dialog shows, and
    // posted events are delivered before any warning.
    QTimer::singleShot(100, this, &ApplicationWindow::rearrangeIcons);
    if (!m_setupDlg->isHidden())
        updateSetupWorkspaceList();
    QCoreApplication::sendPostedEvents();

    // The warning is parented to the setup dialog when it is shown, otherwise it has no parent.
    if (!failures.isEmpty())
        NS_Utilities::showWarning(m_setupDlg->isHidden() ? nullptr : m_setupDlg, caption(),
                                  tr("Following component(s) could not be loaded.\n"
                                     "Please ensure that you have installed required component(s) correctly.\n")
                                      + failures);
}

// Hands the dialog's selection for both directions to the virtual ports. Their prompts go over the
// dialog only while it is visible, and the document is marked modified only when the selection
// update reports a change.
void ApplicationWindow::selectedPortsChanged()
{
    TVirtualMIDIPortAccessor* ports = m_workspace->virtualPorts();
    if (!ports || !m_setupDlg)
        return;
    QList<int> selection[2];
    m_setupDlg->selectedMIDIPorts(0, selection[0]);
    m_setupDlg->selectedMIDIPorts(1, selection[1]);
    QWidget* parent = m_setupDlg->isVisible() ? m_setupDlg : nullptr;
    if (ports->updateSelectedPorts(parent, selection, true, false))
        setDocumentDirty(true);
}

void ApplicationWindow::showWarningMsg(QString& text)
{
    NS_Utilities::showWarning(m_setupDlg && !m_setupDlg->isHidden() ? m_setupDlg : nullptr, caption(), text);
}
