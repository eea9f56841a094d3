/*
 * Implements the editor page that shows one CompGenericSynth in a Qt panel inside the host's
 * window. SetObjects takes a counted reference to the component. Activate creates the panel as a
 * child of the host's window, and Show, Move and Deactivate act on it while it exists. The panel
 * holds a plain pointer to the component, so the page deletes the panel before it releases that
 * component.
 */
#include "GenericSynthEditorPage.h"

#include "GenericSynthEditor.h"
#include "GenericSynthEditorView.h"

#include <kav/KAVQtParent.h>

namespace {

constexpr std::uint32_t kHide = 0;

} // namespace

CompGSEPropertyPage::CompGSEPropertyPage(const CFUUIDBytes& pageID)
    : TKAVComObject(nullptr, pageID, true)
{
}

CompGSEPropertyPage::~CompGSEPropertyPage()
{
    // QPointer reads null once its widget is deleted, so this delete does nothing when Deactivate
    // already removed the panel.
    delete m_panel.data();
    if (m_synth)
        m_synth->Release();
}

HRESULT CompGSEPropertyPage::SetPageSite(IPropertyPageSite*)
{
    return S_OK;
}

HRESULT CompGSEPropertyPage::SetObjects(std::uint32_t count, IUnknown** objects)
{
    if (count && !objects)
        return E_POINTER;
    CompGenericSynth* synth = nullptr;
    // With no object given, synth stays null and the page lets go of any earlier component.
    if (count && objects[0]) {
        IMPInitialise* initialise = nullptr;
        if (FAILED(objects[0]->QueryInterface(IID_IMPInitialise, reinterpret_cast<void**>(&initialise))) || !initialise)
            return E_NOINTERFACE;
        // The reference taken by QueryInterface becomes the page's own reference to the component,
        // released in the destructor or by the next SetObjects call.
        synth = dynamic_cast<CompGenericSynth*>(initialise);
        if (!synth) {
            initialise->Release();
            return E_NOINTERFACE; // some other component: not ours to edit
        }
    }
    if (m_panel) // the panel must not outlive the component it shows
        delete m_panel.data();
    if (m_synth)
        m_synth->Release();
    m_synth = synth;
    return S_OK;
}

HRESULT CompGSEPropertyPage::GetPageInfo(tagPROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = tagPROPPAGEINFO{};
    info->cb = sizeof(tagPROPPAGEINFO);
    info->title = CreateOLEString(u"Generic Synth Editor");
    info->description = CreateOLEString(u"A controller panel for any synthesizer");
    info->width = kWidth;
    info->height = kHeight;
    return S_OK;
}

HRESULT CompGSEPropertyPage::Activate(void** parentWindow, const tagRECT* rect, bool)
{
    if (!rect)
        return E_POINTER;
    // Refused when a panel already exists or no component was given.
    if (m_panel || !m_synth)
        return E_UNEXPECTED;
    QWidget* panel = new GenericSynthEditorView(m_synth);
    if (!NS_KAV::attachToQtParent(panel, NS_KAV::windowIdFromHandle(parentWindow))) {
        delete panel;
        return E_FAIL;
    }
    m_panel = panel;
    return Move(rect);
}

HRESULT CompGSEPropertyPage::Deactivate()
{
    if (!m_panel)
        return E_UNEXPECTED;
    delete m_panel.data();
    return S_OK;
}

HRESULT CompGSEPropertyPage::Show(std::uint32_t command)
{
    if (!m_panel)
        return E_UNEXPECTED;
    // Any command other than kHide shows the panel.
    m_panel->setVisible(command != kHide);
    return S_OK;
}

HRESULT CompGSEPropertyPage::Move(const tagRECT* rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_panel)
        return E_UNEXPECTED;
    m_panel->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT CompGSEPropertyPage::IsPageDirty()
{
    return S_FALSE; // every change is applied at once
}

HRESULT CompGSEPropertyPage::Apply()
{
    return S_OK;
}

HRESULT CompGSEPropertyPage::Help(const char16_t*)
{
    return E_NOTIMPL;
}

HRESULT CompGSEPropertyPage::TranslateAccelerator(void**)
{
    return S_FALSE;
}
