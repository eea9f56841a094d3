// Editor window operations of the component wrapper: the component's property page opened in
// a container window of its own, hidden, kept, zoomed, moved and closed.
//
// Every call into the page runs on the GUI thread. The wrapper holds one reference on the
// page while it is active (m_activePage); the container windows belong to Qt and are only
// watched through guarded pointers.

#include "CKAVWrapper.h"

#include "TWindowActivation.h"
#include "CAppServer.h"
#include "CreateIUnknown.h"
#include "KAVCallGuard.h"
#include "editor/NS_EditorGeometry.h"

#include <kav/KAVQtParent.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Show commands of IPropertyPage::Show.
constexpr std::uint32_t kPageHide = 0;
constexpr std::uint32_t kPageShow = 5;

// Editor windows may be made smaller than the page asks for, down to this size.
constexpr int kMinimumSizeCap = 100;

// Component type bit: closing the editor only hides it; the page stays active.
constexpr std::int32_t kKeepEditorType = 0x10;

// Frees the three strings a page hands over with its page information.
void freePageInfoStrings(tagPROPPAGEINFO& info)
{
    std::free(std::exchange(info.title, nullptr));
    std::free(std::exchange(info.description, nullptr));
    std::free(std::exchange(info.helpFile, nullptr));
}

// The page's editor area: the container's size with its origin at (0, 0).
tagRECT pageRect(const QWidget* container)
{
    return tagRECT{0, 0, container->width(), container->height()};
}

// The parent handle a page receives: the container's native window id carried in the pointer.
void** parentHandle(QWidget* container)
{
    return static_cast<void**>(NS_KAV::handleFromWindowId(container->winId()));
}

} // namespace

void CKAVWrapper::propPageCreate(const QRect* geometry)
{
    if (!pageClass())
        return;
    if (geometry)
        m_savedGeometry = *geometry;
    propPageCreate2();
}

void CKAVWrapper::propPageCreate2()
{
    if (!pageClass())
        return;

    // A kept window comes back as it was; its page never stopped being active.
    if (m_keptContainer && m_activePage) {
        m_currentContainer = std::exchange(m_keptContainer, nullptr);
        m_currentContainer->setWindowTitle(m_componentName);
        if (m_currentContainer->isMinimized())
            setWindowActive(m_currentContainer);
        else
            m_currentContainer->show();
        kavCall(m_componentName, "IPropertyPage::Show", [&] { return m_activePage->Show(kPageShow); });
        return;
    }
    // A page whose window went away behind our back is let go before a new one is made.
    if (m_activePage)
        releaseActivePage(true);
    m_keptContainer.clear();

    IUnknown* object = CreateIUnknown(IID_IPropertyPage, *pageClass());
    if (!object)
        return;
    IPropertyPage* page = nullptr;
    const HRESULT queried = kavCall(m_componentName, "QueryInterface", [&] {
        return object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&page));
    });
    // The page reference (if any) is the one kept from here on.
    kavCall(m_componentName, "Release", [&] { return object->Release(); });
    if (FAILED(queried) || !page)
        return;

    CAppServer::PrepareForBusyAction(nullptr);

    IUnknown* edited = m_component;
    kavCall(m_componentName, "IPropertyPage::SetObjects", [&] { return page->SetObjects(1, &edited); });

    tagPROPPAGEINFO info{};
    info.cb = sizeof(tagPROPPAGEINFO);
    if (FAILED(kavCall(m_componentName, "IPropertyPage::GetPageInfo", [&] { return page->GetPageInfo(&info); }))) {
        // Whatever the page left behind on failure is not ours to free.
        releasePage(page, false);
        return;
    }
    freePageInfoStrings(info);
    const QSize preferred = NS_EditorGeometry::pageSize(info.width, info.height);

    auto* container = new CWrapContainer(this);
    m_currentContainer = container;
    container->setMinimumSize(std::min(preferred.width(), kMinimumSizeCap),
                              std::min(preferred.height(), kMinimumSizeCap));
    container->setWindowTitle(m_componentName);
    if (m_savedGeometry.isValid())
        container->setGeometry(NS_EditorGeometry::onScreens(m_savedGeometry));
    else
        container->resize(preferred);
    if (!m_zoomed) {
        container->show();
        m_savedGeometry = container->geometry();
    } else {
        container->showMaximized();
    }

    const tagRECT rect = pageRect(container);
    const HRESULT activated = kavCall(m_componentName, "IPropertyPage::Activate",
                                      [&] { return page->Activate(parentHandle(container), &rect, false); });
    if (FAILED(activated)) {
        // An editor that cannot build itself would leave an empty window behind.
        container->detachWrapper();
        m_currentContainer.clear();
        delete container;
        releasePage(page, false);
        return;
    }
    kavCall(m_componentName, "IPropertyPage::Show", [&] { return page->Show(kPageShow); });
    m_activePage = page;
}

bool CKAVWrapper::propPageDeactivate(bool destroying)
{
    if (!m_activePage)
        return true;
    if (m_currentContainer) {
        m_zoomed = m_currentContainer->isMaximized();
        m_currentContainer->hide();
    }
    kavCall(m_componentName, "IPropertyPage::Show", [&] { return m_activePage->Show(kPageHide); });
    if ((m_type & kKeepEditorType) && !destroying) {
        m_keptContainer = std::exchange(m_currentContainer, nullptr);
        return false;
    }
    releaseActivePage(true);
    return true;
}

void CKAVWrapper::releaseActivePage(bool deactivate)
{
    if (IPropertyPage* page = std::exchange(m_activePage, nullptr))
        releasePage(page, deactivate);
}

void CKAVWrapper::releasePage(IPropertyPage* page, bool deactivate)
{
    if (deactivate)
        kavCall(m_componentName, "IPropertyPage::Deactivate", [&] { return page->Deactivate(); });
    kavCall(m_componentName, "IPropertyPage::SetObjects", [&] { return page->SetObjects(0, nullptr); });
    kavCall(m_componentName, "Release", [&] { return page->Release(); });
}

void CKAVWrapper::propPageDestroy(bool force)
{
    if (force && m_keptContainer)
        m_currentContainer = std::exchange(m_keptContainer, nullptr);
    if (m_currentContainer) {
        propPageDeactivate(force);
        if (CWrapContainer* container = m_currentContainer.data()) {
            container->detachWrapper();
            m_currentContainer.clear();
            delete container;
        }
    } else if (force && m_activePage) {
        // A page whose window is already gone must still be let go.
        propPageDeactivate(true);
    }
}

void CKAVWrapper::propPageMove(bool notifyPage)
{
    if (!m_currentContainer || !m_activePage)
        return;
    if (notifyPage) {
        const tagRECT rect = pageRect(m_currentContainer);
        kavCall(m_componentName, "IPropertyPage::Move", [&] { return m_activePage->Move(&rect); });
    }
    if (!m_currentContainer->isMaximized())
        m_savedGeometry = m_currentContainer->geometry();
}

bool CKAVWrapper::isPropPageVisible() const
{
    return !m_currentContainer.isNull();
}

void CKAVWrapper::containerClosed(CWrapContainer* container)
{
    if (m_currentContainer == container)
        m_currentContainer.clear();
}

void CKAVWrapper::propPageShow()
{
    if (m_currentContainer)
        setWindowActive(m_currentContainer);
    else
        propPageCreate(nullptr);
}

void CKAVWrapper::propPageShowByMenu()
{
    propPageShow();
}
