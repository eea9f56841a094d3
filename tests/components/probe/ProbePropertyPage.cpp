/*
 * Implements a property page that writes each IPropertyPage call as one line to the shared probe
 * log and otherwise does little, so tests can check the order and arguments a host uses. The
 * configuration keys "activate" and "pageInfo" can force the results of Activate and GetPageInfo,
 * and "pageTitle", "pageWidth" and "pageHeight" set what GetPageInfo reports. The page holds one
 * counted reference to the first object given to SetObjects, which is dropped by the next
 * SetObjects or by the destructor. The constructor and destructor move the module's live object
 * count up and down.
 */
#include "ProbePropertyPage.h"

#include "ProbeState.h"

#include <cstdint>
#include <string>

using NS_Probe::config;
using NS_Probe::configResult;
using NS_Probe::log;

namespace {
// Formats a rect as "left,top,right,bottom", or as "null" for a null pointer. For example,
// {0,0,640,480} becomes "0,0,640,480", which is the form the editor tests match in Activate and
// Move lines.
std::string rectText(const tagRECT* rect)
{
    if (!rect)
        return "null";
    return std::to_string(rect->left) + "," + std::to_string(rect->top) + "," + std::to_string(rect->right) + ","
        + std::to_string(rect->bottom);
}

char16_t* olestring(const std::string& text)
{
    // Each char becomes one char16_t unit with no decoding, so the result is only right for ASCII
    // text.
    std::u16string units(text.begin(), text.end());
    return CreateOLEString(std::u16string_view(units));
}
} // namespace

ProbePropertyPage::ProbePropertyPage(const CFUUIDBytes& pageID)
    : TKAVComObject(nullptr, pageID, true)
{
    // Paired with objectDestroyed in the destructor, so liveObjects returns to its earlier value
    // once every page has been freed.
    NS_Probe::objectCreated();
}

ProbePropertyPage::~ProbePropertyPage()
{
    // Drops the reference SetObjects kept when the host never cleared it with SetObjects(0).
    if (m_object)
        m_object->Release();
    log("ProbePropertyPage::~ProbePropertyPage()");
    NS_Probe::objectDestroyed();
}

HRESULT ProbePropertyPage::SetPageSite(IPropertyPageSite* site)
{
    log(std::string("IPropertyPage::SetPageSite(") + (site ? "set" : "null") + ")");
    return S_OK;
}

HRESULT ProbePropertyPage::Activate(void** parentWindow, const tagRECT* rect, bool modal)
{
    // The parent is a native window id carried in the pointer value.
    const auto parent = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(parentWindow));
    // The parent is logged as the pointer's decimal value, which tests compare with the
    // container's winId.
    log("IPropertyPage::Activate(parent=" + (parentWindow ? std::to_string(parent) : std::string("null"))
        + ", rect=" + rectText(rect) + ", modal=" + (modal ? "true" : "false") + ")");
    // Gives S_OK unless "activate" is configured; "activate=0x80004005" makes Activate fail after
    // its log line.
    return configResult("activate", S_OK);
}

HRESULT ProbePropertyPage::Deactivate()
{
    log("IPropertyPage::Deactivate()");
    return S_OK;
}

HRESULT ProbePropertyPage::GetPageInfo(tagPROPPAGEINFO* info)
{
    log("IPropertyPage::GetPageInfo()");
    if (!info)
        return E_POINTER;
    // A failing "pageInfo" result returns before *info is written.
    if (const HRESULT result = configResult("pageInfo", S_OK); FAILED(result))
        return result;
    *info = tagPROPPAGEINFO{};
    info->cb = sizeof(tagPROPPAGEINFO);
    info->title = olestring(config("pageTitle", "Probe Page"));
    // std::stoi throws on text that is not a number, and passes negative widths through unchanged.
    info->width = std::stoi(config("pageWidth", "320"));
    info->height = std::stoi(config("pageHeight", "200"));
    info->description = olestring("Probe page");
    info->helpFile = nullptr;
    return S_OK;
}

HRESULT ProbePropertyPage::SetObjects(std::uint32_t count, IUnknown** objects)
{
    log("IPropertyPage::SetObjects(" + std::to_string(count) + ")");
    if (count && !objects)
        return E_POINTER;
    // Only the first object is kept. AddRef comes before Release, so handing in the same object
    // again never drops its last reference.
    IUnknown* object = count ? objects[0] : nullptr;
    if (object)
        object->AddRef();
    if (m_object)
        m_object->Release();
    m_object = object;
    return S_OK;
}

HRESULT ProbePropertyPage::Show(std::uint32_t command)
{
    log("IPropertyPage::Show(" + std::to_string(command) + ")");
    return S_OK;
}

HRESULT ProbePropertyPage::Move(const tagRECT* rect)
{
    log("IPropertyPage::Move(" + rectText(rect) + ")");
    return S_OK;
}

HRESULT ProbePropertyPage::IsPageDirty()
{
    log("IPropertyPage::IsPageDirty()");
    // S_FALSE: the page never reports unsaved changes.
    return S_FALSE;
}

HRESULT ProbePropertyPage::Apply()
{
    log("IPropertyPage::Apply()");
    return S_OK;
}

HRESULT ProbePropertyPage::Help(const char16_t*)
{
    log("IPropertyPage::Help()");
    return E_NOTIMPL;
}

HRESULT ProbePropertyPage::TranslateAccelerator(void** message)
{
    log(std::string("IPropertyPage::TranslateAccelerator(") + (message ? "set" : "null") + ")");
    return S_FALSE;
}
