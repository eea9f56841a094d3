/*
 * Implements the librarian's editor page on the host's property-page interface. SetObjects takes a
 * counted reference to the CompSysExLibrarian to edit. Activate builds a CLibrarianPanel over that
 * librarian inside the host's window. Show and Move then act on that panel until Deactivate or the
 * destructor deletes it. Activate needs a librarian from SetObjects first and refuses a second
 * panel while one exists. IsPageDirty always answers S_FALSE and Apply does nothing.
 */
#include "SysExLibrarianPage.h"

#include "CLibrarianPanel.h"
#include "SysExLibrarian.h"

#include <kav/KAVQtParent.h>

CompSXLPropertyPage::CompSXLPropertyPage(const CFUUIDBytes& pageID)
    : TKAVComObject(nullptr, pageID, true)
{
}

CompSXLPropertyPage::~CompSXLPropertyPage()
{
    // m_panel is a QPointer, so it already reads null if Deactivate deleted the panel, and
    // deleting null does nothing.
    delete m_panel.data();
    if (m_librarian)
        m_librarian->Release();
}

HRESULT CompSXLPropertyPage::SetPageSite(IPropertyPageSite*) { return S_OK; }

HRESULT CompSXLPropertyPage::SetObjects(std::uint32_t count, IUnknown** objects)
{
    // A nonzero count with no array is refused; a count of 0 falls through and drops the current
    // librarian.
    if (count && !objects)
        return E_POINTER;
    CompSysExLibrarian* librarian = nullptr;
    if (count && objects[0]) {
        IMPInitialise* initialise = nullptr;
        if (FAILED(objects[0]->QueryInterface(IID_IMPInitialise, reinterpret_cast<void**>(&initialise))) || !initialise)
            return E_NOINTERFACE;
        // When the cast succeeds, the reference added by QueryInterface becomes the page's counted
        // reference. It is released only when the object is not a CompSysExLibrarian.
        librarian = dynamic_cast<CompSysExLibrarian*>(initialise);
        if (!librarian) {
            initialise->Release();
            return E_NOINTERFACE; // not ours to edit
        }
    }
    // The old reference is released only after the new object is accepted, so a refused call
    // leaves the page editing what it had.
    if (m_librarian)
        m_librarian->Release();
    m_librarian = librarian;
    return S_OK;
}

HRESULT CompSXLPropertyPage::GetPageInfo(tagPROPPAGEINFO* info)
{
    if (!info)
        return E_POINTER;
    *info = tagPROPPAGEINFO{};
    info->cb = sizeof(tagPROPPAGEINFO);
    info->title = CreateOLEString(u"SysEx Librarian");
    info->description = CreateOLEString(u"System-exclusive messages of any device");
    // If either string could not be made, both are freed (std::free ignores null) and info is
    // zeroed, so the caller never holds just one string.
    if (!info->title || !info->description) {
        std::free(info->title);
        std::free(info->description);
        *info = tagPROPPAGEINFO{};
        return E_OUTOFMEMORY;
    }
    info->width = kWidth;
    info->height = kHeight;
    return S_OK;
}

HRESULT CompSXLPropertyPage::Activate(void** parentWindow, const tagRECT* rect, bool)
{
    if (!rect)
        return E_POINTER;
    if (m_panel)
        return E_UNEXPECTED;
    if (!m_librarian)
        return E_UNEXPECTED;
    auto* panel = new CLibrarianPanel(*m_librarian);
    // If attaching fails, the panel is deleted here and m_panel stays null, so a later Activate
    // can try again.
    if (!NS_KAV::attachToQtParent(panel, NS_KAV::windowIdFromHandle(parentWindow))) {
        delete panel;
        return E_FAIL;
    }
    m_panel = panel;
    // Sizes the new panel to rect, and that result becomes Activate's result.
    return Move(rect);
}

HRESULT CompSXLPropertyPage::Deactivate()
{
    if (!m_panel)
        return E_UNEXPECTED;
    // The QPointer reads null once the panel is gone, which lets a later Activate create a new
    // one.
    delete m_panel.data();
    return S_OK;
}

HRESULT CompSXLPropertyPage::Show(std::uint32_t command)
{
    if (!m_panel)
        return E_UNEXPECTED;
    // Any nonzero command shows the panel; zero hides it.
    m_panel->setVisible(command != 0);
    return S_OK;
}

HRESULT CompSXLPropertyPage::Move(const tagRECT* rect)
{
    if (!rect)
        return E_POINTER;
    if (!m_panel)
        return E_UNEXPECTED;
    // rect holds edges, so the size is right-left by bottom-top. For example, {10,20,650,440}
    // gives a 640x420 panel at (10,20).
    m_panel->setGeometry(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return S_OK;
}

HRESULT CompSXLPropertyPage::IsPageDirty() { return S_FALSE; }
HRESULT CompSXLPropertyPage::Apply() { return S_OK; }
HRESULT CompSXLPropertyPage::Help(const char16_t*) { return E_NOTIMPL; }
HRESULT CompSXLPropertyPage::TranslateAccelerator(void**) { return S_FALSE; }
