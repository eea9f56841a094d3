// Main window: the Workspace operations (adding, removing, erasing, arranging, renaming,
// context menus, Windows menu) and what the host context object asks of the window.
#include "ApplicationWindow.h"

#include "CAppServer.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "KAVCallGuard.h"
#include "NS_Utilities.h"
#include "TPrompter.h"
#include "TWorkspaceIconView.h"

#include <QApplication>
#include <QMenu>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

const char* const s_msgs[] = {
    "Individual Components must have unique names.\nThis change will be ignored.",
    "Empty name is not allowed.\nThis change will be ignored.",
};

QString caption()
{
    return QString::fromLatin1(ApplicationWindow::kAppName);
}

// The option names a component offers for Ravuz Uzuvuv, with its selection mode; empty
// when the component offers none or the query fails. After a failure the text pointer may
// be anything and is left alone; S_FALSE is a success.
QStringList syncOptions(const QString& component, IMPTotalRecall* recall, std::int32_t& selectionMode)
{
    selectionMode = 0;
    if (!recall)
        return {};
    char16_t* text = nullptr;
    const HRESULT result = kavCall(component, "MPGetSyncOptions",
                                   [&] { return recall->MPGetSyncOptions(&selectionMode, &text, nullptr, nullptr, nullptr); });
    if (FAILED(result) || !text)
        return {};
    const QStringList options = QString::fromUtf16(text).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::free(text);
    return options;
}

// The mask bit of option `index`: the first option stands for 0, the next 32 for the bits
// 1, 2, 4 ... 0x80000000 in turn. Options beyond those have no bit and are not offered.
constexpr int kMaxSyncOptions = 1 + 32;
std::uint32_t syncOptionBit(int index)
{
    return index == 0 ? 0 : 1u << (index - 1);
}

} // namespace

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

CKAVWrapper* ApplicationWindow::addComponent(const TPlugDescription& plugin, const QString& name)
{
    if (!m_iconView)
        return nullptr;
    return m_workspace->addComponent(plugin, name);
}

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
    return m_workspace->arrangement() == CWorkspace::Arrangement::TopToBottom ? QListView::TopToBottom
                                                                               : QListView::LeftToRight;
}

void ApplicationWindow::setIconArrangement(QListView::Flow flow)
{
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
    if (!item || !m_iconView || !m_iconView->isSelected(item))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    item->propPageShow();
    QApplication::restoreOverrideCursor();
}

void ApplicationWindow::handle_mouseButtonPressed(int button, CKAVWrapper* item, const QPoint& pos)
{
    Q_UNUSED(pos);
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

    std::int32_t selectionMode = 0;
    const QStringList options = syncOptions(wrapper->componentName(), recall, selectionMode);
    QList<QAction*> optionActions;
    if (!options.isEmpty()) {
        QMenu* configure = menu.addMenu(tr("Configure Ravuz Uzuvuv"));
        const std::uint32_t mask = wrapper->optionMask();
        if (options.size() > kMaxSyncOptions)
            qWarning("Component \"%s\" offers %lld Ravuz Uzuvuv options; only the first %d can be chosen",
                     qPrintable(wrapper->componentName()), static_cast<long long>(options.size()), kMaxSyncOptions);
        for (int i = 0; i < std::min<int>(options.size(), kMaxSyncOptions); ++i) {
            QAction* option = configure->addAction(options[i]);
            option->setCheckable(true);
            const std::uint32_t bit = syncOptionBit(i);
            option->setChecked(i == 0 ? mask == 0 : (mask & bit) != 0);
            option->setData(QVariant::fromValue<uint>(bit));
            optionActions.append(option);
        }
    }
    menu.addSeparator();
    QAction* remove = menu.addAction(tr("Remove..."));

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
        const std::uint32_t bit = chosen->data().toUInt();
        if (bit == 0)
            wrapper->setOptionMask(0);
        else if (selectionMode < 0)
            wrapper->setOptionMask(wrapper->optionMask() ^ bit);
        else
            wrapper->setOptionMask(bit);
    } else if (chosen == remove) {
        removeComponent(wrapper, this);
        QTimer::singleShot(100, this, &ApplicationWindow::rearrangeIcons);
    }
}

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
