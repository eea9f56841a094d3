/*
 * Adapts the monitor's Qt view to the host's property page protocol. SetObjects takes a counted
 * reference to the monitor. Activate creates the view inside the host's window and places it. Show
 * and Move act on that view, and Deactivate or a new SetObjects deletes it. QPointer clears itself
 * when the widget is deleted, so later calls find no view and return E_UNEXPECTED until the next
 * Activate. The remaining methods report a page that is never dirty and has nothing to apply.
 */
#include "MonitorPage.h"

#include "MIDIMonitor.h"
#include "MonitorView.h"

#include <kav/KAVQtParent.h>

CompMonitorPropertyPage::CompMonitorPropertyPage(const CFUUIDBytes& pageID)
    : TKAVComObject(nullptr, pageID, true)
{
}

CompMonitorPropertyPage::~CompMonitorPropertyPage()
{
    // Deleting through an empty QPointer deletes null, which does nothing, so this holds whether
    // or not the page is active.
    delete m_view.data();
    if (m_monitor)
        m_monitor->Release();
}

HRESULT CompMonitorPropertyPage::SetPageSite(IPropertyPageSite*)
{
    return S_OK;
}

HRESULT CompMonitorPropertyPage::SetObjects(std::uint32_t count, IUnknown** objects)
{
    if (count && !objects)
        return E_POINTER;
    CompMIDIMonitor* monitor = nullptr;
    // An empty list or a null first object leaves monitor null, so the steps below drop the
    // current view and monitor and the page then has nothing to show.
    if (count && objects[0]) {
        IMPInitialise* initialise = nullptr;
        if (FAILED(objects[0]->QueryInterface(IID_IMPInitialise, reinterpret_cast<void**>(&initialise))) || !initialise)
            return E_NOINTERFACE;
        // On success the reference taken by QueryInterface becomes the page's counted one,
        // released in the destructor or by the next SetObjects.
        monitor = dynamic_cast<CompMIDIMonitor*>(initialise);
        if (!monitor) {
            initialise->Release();
            return E_NOINTERFACE; // some other component: not ours to show
        }
    }
    if (m_view) // the view must not outlive the monitor it reads
        delete m_view.data();
    if (m_monitor)
        m_monitor->Release();
    m_monitor = monitor;
    return S_OK;
}

HRESULT CompMonitorPropertyPage::GetPageInfo(tagPROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = tagPROPPAGEINFO{};
    info->cb = sizeof(tagPROPPAGEINFO);
    info->title = CreateOLEString(u"MIDI Monitor");
    info->description = CreateOLEString(u"The events on the Workspace's input ports");
    info->width = kWidth;
    info->height = kHeight;
    return S_OK;
}

HRESULT CompMonitorPropertyPage::Activate(void** parentWindow, const tagRECT* rect, bool)
{
    if (!rect)
        return E_POINTER;
    // A second Activate without a Deactivate between, or one before SetObjects gave a monitor, is
    // refused.
    if (m_view || !m_monitor)
        return E_UNEXPECTED;
    auto* view = new MonitorView(m_monitor);
    if (!NS_KAV::attachToQtParent(view, NS_KAV::windowIdFromHandle(parentWindow))) {
        delete view;
        return E_FAIL;
    }
    m_view = view;
    // The result is Move's, which sizes the view: a rect from 10,20 to 730,500 gives a 720 by 480
    // view at 10,20.
    return Move(rect);
}

HRESULT CompMonitorPropertyPage::Deactivate()
{
    if (!m_view)
        return E_UNEXPECTED;
    delete m_view.data();
    return S_OK;
}

HRESULT CompMonitorPropertyPage::Show(std::uint32_t command)
{
    if (!m_view)
        return E_UNEXPECTED;
    m_view->setVisible(command != 0);
    return S_OK;
}

HRESULT CompMonitorPropertyPage::Move(const tagRECT* rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_view)
        return E_UNEXPECTED;
    m_view->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT CompMonitorPropertyPage::IsPageDirty()
{
    return S_FALSE; // every change is applied at once
}

HRESULT CompMonitorPropertyPage::Apply()
{
    return S_OK;
}

HRESULT CompMonitorPropertyPage::Help(const char16_t*)
{
    return E_NOTIMPL;
}

HRESULT CompMonitorPropertyPage::TranslateAccelerator(void**)
{
    return S_FALSE;
}
