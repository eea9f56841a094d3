// Main window: the Workspace operations (adding, removing, erasing, arranging, renaming,
// context menus, Windows menu) and what the host context object asks of the window.
#include "ApplicationWindow.h"

#include "CAppServer.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "NS_Utilities.h"
#include "TPrompter.h"
#include "TSyncPlan.h"
#include "TWorkspaceIconView.h"

#include <QApplication>
#include <QMenu>
#include <QMutexLocker>
#include <QTimer>

#include <utility>

namespace {

// Rename warnings: index 0 is used for a taken name and index 1 for every other refused rename.
// They are translated where they are shown.
const char* const s_msgs[] = {
    "Individual Components must have unique names.\nThis change will be ignored.",
    "Empty name is not allowed.\nThis change will be ignored.",
};

QString caption()
{
    return QString::fromLatin1(ApplicationWindow::kAppName);
}

} // namespace

// Empty by default, so menus run with QMenu::exec. A test sets a runner that returns the action to
// take, or null for a dismissed menu.
ApplicationWindow::TMenuRunner ApplicationWindow::s_menuRunner;

void ApplicationWindow::setMenuRunner(TMenuRunner runner)
{
    s_menuRunner = std::move(runner);
}

QAction* ApplicationWindow::runMenu(QMenu& menu, const QPoint& pos)
{
    if (s_menuRunner)
        return s_menuRunner(&menu, pos);
    return menu.exec(pos);
}

// Without the icon view nothing is added and null is returned, which newDoc reports as a failure.
CKAVWrapper* ApplicationWindow::addComponent(const TPlugDescription& plugin, const QString& name)
{
    if (!m_iconView)
        return nullptr;
    return m_workspace->addComponent(plugin, name);
}

// The user is asked first; answering No leaves everything unchanged. The component is looked up
// again after the question, so one that left the model while the dialog was open is not removed
// twice. The document is marked modified before the model removes it.
void ApplicationWindow::removeComponent(CKAVWrapper* wrapper, QWidget* parent)
{
    MW_ASSERT_TEXT(wrapper, "obj", "application");
    if (!wrapper)
        return;
    const QString text = tr("Are you sure you want to remove \"%1\" component?\n\n"
                            "Pressing Yes will permanently remove it from your Workspace.")
                             .arg(wrapper->componentName());
    if (!NS_Utilities::askYesNo(parent, caption(), text, tr("&Yes"), tr("&No")))
        return;
    CAppServer::PrepareForBusyAction(nullptr);
    if (m_workspace->indexOf(wrapper) < 0)
        return;
    setDocumentDirty(true);
    m_workspace->removeComponent(wrapper);
}

// Holds m_mutex while erasing. m_arrangeEnabled is false meanwhile, so any rearrangeIcons call
// made during the erase does nothing. Both document flags are cleared afterwards.
void ApplicationWindow::eraseCurrentDocument()
{
    QMutexLocker lock(&m_mutex);
    MW_ASSERT(m_iconView, "application");
    m_arrangeEnabled = false;
    m_workspace->erase();
    m_arrangeEnabled = true;
    setDocumentDirty(false);
    setDocumentSaved(false);
}

void ApplicationWindow::rearrangeIcons()
{
    // Does nothing while an erase is running or before the icon view exists.
    if (!m_arrangeEnabled || !m_iconView)
        return;
    // An arrangement lays every icon out again, also those a document placed.
    m_workspace->unpinIcons();
    m_workspace->arrangeIcons();
}

bool ApplicationWindow::iconSorting() const
{
    return m_workspace->sorting();
}

void ApplicationWindow::setIconSorting(bool on)
{
    m_workspace->setSorting(on);
}

QListView::Flow ApplicationWindow::iconArrangement() const
{
    // Every arrangement other than TopToBottom shows as LeftToRight.
    return m_workspace->arrangement() == CWorkspace::Arrangement::TopToBottom ? QListView::TopToBottom
                                                                               : QListView::LeftToRight;
}

void ApplicationWindow::setIconArrangement(QListView::Flow flow)
{
    // The model keeps the flow for the document; the view follows only when it exists.
    m_workspace->setArrangement(flow == QListView::TopToBottom ? CWorkspace::Arrangement::TopToBottom
                                                               : CWorkspace::Arrangement::LeftToRight);
    if (m_iconView)
        m_iconView->setFlow(flow);
}

int ApplicationWindow::findInstance(const QString& name)
{
    return m_workspace->findInstance(name);
}

QList<CKAVWrapper*> ApplicationWindow::wrappers() const
{
    return m_workspace->wrappers();
}

CKAVWrapper* ApplicationWindow::wrapperObject(IUnknown* component)
{
    return m_workspace->wrapperObject(component);
}

void ApplicationWindow::advisePortFree(IUnknown* component)
{
    m_workspace->advisePortFree(component);
}

void ApplicationWindow::handle_doubleClicked(CKAVWrapper* item)
{
    // Only a selected component opens, under a wait cursor; empty space and unselected items are
    // ignored.
    if (!item || !m_iconView || !m_iconView->isSelected(item))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    item->propPageShow();
    QApplication::restoreOverrideCursor();
}

void ApplicationWindow::handle_mouseButtonPressed(int button, CKAVWrapper* item, const QPoint& pos)
{
    Q_UNUSED(pos);
    // A left press on empty space clears the selection; every other press is ignored here.
    if (!item && button == Qt::LeftButton && m_iconView)
        m_iconView->clearSelection();
}

void ApplicationWindow::handle_contextMenuRequested(CKAVWrapper* item, const QPoint& pos)
{
    if (item)
        componentMenu(item, pos);
    else
        workspaceMenu(pos);
}

// The menu runs a nested loop, so the QPointer guard lets the choice be dropped if the component
// was destroyed meanwhile. Page visibility and the recall interface are read before the menu is
// built. Without a recall interface, Synchronize and the enabled toggle are disabled.
void ApplicationWindow::componentMenu(CKAVWrapper* wrapper, const QPoint& pos)
{
    QPointer<CKAVWrapper> guard(wrapper);
    const bool visible = wrapper->isPropPageVisible();
    IMPTotalRecall* recall = wrapper->totalRecall();

    QMenu menu(this);
    menu.setMouseTracking(true);
    QAction* open = menu.addAction(visible ? tr("Show") : tr("Open"));
    QAction* close = menu.addAction(tr("Close"));
    close->setEnabled(visible);
    menu.addSeparator();
    QAction* synchronize = menu.addAction(tr("Synchronize..."));
    synchronize->setEnabled(recall != nullptr);
    QAction* enabled = menu.addAction(tr("Ravuz Uzuvuv Enabled"));
    enabled->setCheckable(true);
    enabled->setChecked(wrapper->recallEnabled());
    enabled->setEnabled(recall != nullptr);

    // The "Configure" submenu appears only when the component reports options; each check mark
    // comes from its option mask.
    const TSyncOptionInfo options = querySyncOptions(wrapper->componentName(), recall);
    QList<QAction*> optionActions;
    if (!options.options.isEmpty()) {
        QMenu* configure = menu.addMenu(tr("Configure Ravuz Uzuvuv"));
        for (int i = 0; i < options.options.size(); ++i) {
            QAction* option = configure->addAction(options.options[i]);
            option->setCheckable(true);
            option->setChecked(syncOptionChosen(wrapper->optionMask(), i));
            optionActions.append(option);
        }
    }
    menu.addSeparator();
    QAction* remove = menu.addAction(tr("Remove..."));

    // A dismissed menu (null) or a component destroyed while the menu was open ends here.
    QAction* chosen = runMenu(menu, pos);
    if (!chosen || !guard)
        return;
    if (chosen == open) {
        wrapper->propPageShowByMenu();
    } else if (chosen == close) {
        wrapper->propPageDestroy(false);
    } else if (chosen == synchronize) {
        totalRecall(winId(), wrapper, tr("Confirm Synchronization"), true, false);
    } else if (chosen == enabled) {
        const bool now = !wrapper->recallEnabled();
        if (now != wrapper->recallEnabled()) {
            wrapper->setRecallEnabled(now);
            wrapper->setDisplayIcon();
        }
    } else if (optionActions.contains(chosen)) {
        // The new mask is worked out from the old mask, the picked option's index and the
        // component's selection mode.
        wrapper->setOptionMask(syncOptionMaskAfterPicking(wrapper->optionMask(), int(optionActions.indexOf(chosen)),
                                                          options.selectionMode));
    } else if (chosen == remove) {
        // The rearrangement is scheduled even when the user declines the removal.
        removeComponent(wrapper, this);
        QTimer::singleShot(100, this, &ApplicationWindow::rearrangeIcons);
    }
}

// Builds the Workspace menu with the current sorting and flow checked. Choosing the flow already
// in use changes nothing; choosing the other one marks the document modified and sets the new flow
// on the model and the view.
void ApplicationWindow::workspaceMenu(const QPoint& pos)
{
    QMenu menu(this);
    menu.setMouseTracking(true);
    QAction* modify = menu.addAction(tr("Modify Workspace..."));
    QAction* byName = menu.addAction(tr("Arrange by Name"));
    byName->setCheckable(true);
    byName->setChecked(iconSorting());
    menu.addSeparator();
    const bool leftToRight = iconArrangement() == QListView::LeftToRight;
    QAction* ltr = menu.addAction(tr("Left To Right"));
    ltr->setCheckable(true);
    ltr->setChecked(leftToRight);
    QAction* ttb = menu.addAction(tr("Top To Bottom"));
    ttb->setCheckable(true);
    ttb->setChecked(!leftToRight);

    QAction* chosen = runMenu(menu, pos);
    if (chosen == modify) {
        doSetup(true, false);
    } else if (chosen == byName) {
        // Sorting is flipped and the document marked modified, then icons are rearranged 100 ms
        // later.
        setDocumentDirty(true);
        setIconSorting(!iconSorting());
        QTimer::singleShot(100, this, &ApplicationWindow::rearrangeIcons);
    } else if (chosen == ltr && !leftToRight) {
        setDocumentDirty(true);
        setIconArrangement(QListView::LeftToRight);
    } else if (chosen == ttb && leftToRight) {
        setDocumentDirty(true);
        setIconArrangement(QListView::TopToBottom);
    }
}

void ApplicationWindow::handle_itemRenamed(CKAVWrapper* item)
{
    MW_ASSERT_TEXT(item, "anObject", "application");
    if (!item)
        return;
    // Unchanged does nothing. A successful rename marks the document modified and rearranges at
    // once. Any refused name warns and puts the item's text back to the component's current name.
    const CWorkspace::Rename result = m_workspace->renameComponent(item, item->text());
    if (result == CWorkspace::Rename::Unchanged)
        return;
    if (result == CWorkspace::Rename::Renamed) {
        setDocumentDirty(true);
        rearrangeIcons();
        return;
    }
    NS_Utilities::showWarning(this, caption(), tr(s_msgs[result == CWorkspace::Rename::NameTaken ? 0 : 1]));
    item->setText(item->componentName());
}

void ApplicationWindow::windowsMenuAboutToShow()
{
    if (!m_sessionStarted || !m_windowsMenu)
        return;
    m_windowsMenu->clear();
    QAction* main = m_windowsMenu->addAction(tr("Mixwarden"), this, &ApplicationWindow::setAppWindowActive);
    main->setCheckable(true);
    main->setChecked(isWindowActive(this));
    m_windowsMenu->addSeparator();
    for (CKAVWrapper* wrapper : wrappers()) {
        if (!wrapper->isPropPageVisible())
            continue;
        QAction* entry = m_windowsMenu->addAction(wrapper->componentName(), wrapper,
                                                  &CKAVWrapper::propPageShowByMenu);
        entry->setCheckable(true);
        QWidget* editor = wrapper->currentContainer();
        entry->setChecked(editor && editor->isActiveWindow());
    }
}
