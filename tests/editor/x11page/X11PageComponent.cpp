// A component whose editor is a plain X11 window made with Xlib, without Qt: what an editor
// written for another toolkit looks like to the host. The page draws its window as a child
// of the parent window id it is given, in its own X connection, filled with kPageColour.
//
// For tests: X11PageWindow() gives the page's window id (0 while inactive), X11PageLog()
// the calls received.

#include <kav/KAVComObject.h>
#include <kav/KAVHelpers.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr CFUUIDBytes kClsid = NS_KAV::uuid(X11PAGE_CLSID);
constexpr CFUUIDBytes kPageClsid = NS_KAV::uuid(X11PAGE_PAGE);
// Passed as the window's background pixel; the X11 test compares a grabbed pixel with QColor(0x20,
// 0x80, 0xC0), which matches only on a 24-bit TrueColor visual.
constexpr unsigned long kPageColour = 0x2080C0; // 24-bit TrueColor pixel

// Guards s_log and s_window, which are shared by every page instance and read through the exported
// functions.
std::mutex s_mutex;
std::string s_log;
// Id of the most recently published page window; closeWindow resets it to 0, so with several pages
// only the latest publish is visible.
unsigned long s_window = 0;

void log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_log += line + "\n";
}

} // namespace

// Pages object built with the component as its outer object; it answers ISpecifyPropertyPages with
// this plug-in's single page id.
class CompX11Pages : public TKAVComObject<CompX11Pages, ISpecifyPropertyPages> {
public:
    static constexpr char kClassName[] = "CompX11Pages";
    explicit CompX11Pages(IUnknown* outer)
        : TKAVComObject(outer, IID_ISpecifyPropertyPages, false)
    {
    }
    HRESULT GetPages(tagCAUUID* pages) override
    {
        if (!pages)
            return E_POINTER;
        // The array comes from malloc, so whoever takes it must release it with free; it holds one
        // element because there is one page.
        pages->elems = static_cast<CFUUIDBytes*>(std::malloc(sizeof(CFUUIDBytes)));
        if (!pages->elems)
            return E_OUTOFMEMORY;
        pages->elems[0] = kPageClsid;
        pages->count = 1;
        return S_OK;
    }
};

class CompX11Component : public TKAVComObject<CompX11Component, IMPInitialise> {
public:
    static constexpr char kClassName[] = "CompX11Component";
    CompX11Component()
        : TKAVComObject(nullptr, kClsid, true)
    {
    }
    ~CompX11Component() override
    {
        if (m_pages)
            m_pages->Release();
    }
    HRESULT Init() override
    {
        // Made here rather than in the constructor so a failed allocation is reported as
        // E_OUTOFMEMORY; the destructor releases it.
        m_pages = new (std::nothrow) CompX11Pages(this);
        return m_pages ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT AggrQueryInterface(const CFUUIDBytes& riid, void** ppv) override { return QueryPart(m_pages, riid, ppv); }
    HRESULT MPConnect(IUnknown*, IMPAsyncOutput*, _MPINITIALISE_MODE, std::uint32_t, std::uint32_t*) override
    {
        return S_OK;
    }
    HRESULT MPDisconnect() override { return S_OK; }

private:
    CompX11Pages* m_pages = nullptr;
};

class CompX11Page : public TKAVComObject<CompX11Page, IPropertyPage> {
public:
    static constexpr char kClassName[] = "CompX11Page";
    CompX11Page()
        : TKAVComObject(nullptr, kPageClsid, true)
    {
    }
    ~CompX11Page() override { closeWindow(); }

    HRESULT SetPageSite(IPropertyPageSite*) override { return S_OK; }
    HRESULT Activate(void** parentWindow, const tagRECT* rect, bool) override
    {
        if (!rect)
            return E_POINTER;
        // The parent arrives as a pointer-sized value that holds the X window id, and is cast back
        // through uintptr_t.
        const auto parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parentWindow));
        // Logged before any check, so rejected activations also appear in X11PageLog.
        log("Activate(" + std::to_string(rect->right) + "x" + std::to_string(rect->bottom) + ")");
        // A second Activate without a Deactivate in between, or a zero parent, is refused.
        if (m_display || !parent)
            return E_UNEXPECTED;
        // The page opens its own X connection; width and height give at least 1 because X rejects
        // windows of zero size.
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return E_FAIL;
        m_window = XCreateSimpleWindow(m_display, parent, rect->left, rect->top, width(rect), height(rect), 0, 0,
                                       kPageColour);
        // XSync makes sure the window exists on the server before its id is published and queried
        // from another connection.
        XSync(m_display, False);
        publish(m_window);
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        log("Deactivate()");
        closeWindow();
        return S_OK;
    }
    HRESULT GetPageInfo(tagPROPPAGEINFO* info) override
    {
        if (!info)
            return E_POINTER;
        *info = tagPROPPAGEINFO{};
        info->cb = sizeof(tagPROPPAGEINFO);
        info->title = CreateOLEString(u"X11 Page");
        info->width = 320;
        info->height = 200;
        return S_OK;
    }
    HRESULT SetObjects(std::uint32_t, IUnknown**) override { return S_OK; }
    HRESULT Show(std::uint32_t command) override
    {
        log("Show(" + std::to_string(command) + ")");
        if (!m_display)
            return E_UNEXPECTED;
        // XCreateSimpleWindow makes the window unmapped, so it only shows after a Show with a
        // nonzero command; zero unmaps it.
        if (command)
            XMapWindow(m_display, m_window);
        else
            XUnmapWindow(m_display, m_window);
        XSync(m_display, False);
        return S_OK;
    }
    HRESULT Move(const tagRECT* rect) override
    {
        if (!rect)
            return E_POINTER;
        log("Move(" + std::to_string(rect->right) + "x" + std::to_string(rect->bottom) + ")");
        if (!m_display)
            return E_UNEXPECTED;
        // A rectangle from (0, 0) to (500, 380) gives a 500x380 window, which the X11 test waits
        // to see through its own connection.
        XMoveResizeWindow(m_display, m_window, rect->left, rect->top, width(rect), height(rect));
        XSync(m_display, False);
        return S_OK;
    }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
    HRESULT Help(const char16_t*) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(void**) override { return S_FALSE; }

private:
    // For example, left 0 and right 320 give 320, while right at or below left gives 1.
    static unsigned width(const tagRECT* r) { return r->right > r->left ? unsigned(r->right - r->left) : 1u; }
    static unsigned height(const tagRECT* r) { return r->bottom > r->top ? unsigned(r->bottom - r->top) : 1u; }
    static void publish(unsigned long window)
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_window = window;
    }
    void closeWindow()
    {
        // Returns at once when no window is open, so the destructor after a Deactivate does
        // nothing more.
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
        // Publishing 0 is how X11PageWindow reports that the page is inactive.
        publish(0);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
};

KAV_EXPORT_FACTORY_INSTANCE_HOOKS()

KAV_EXPORT void* X11PageComponentFactory(void*, const CFUUIDBytes* typeID)
{
    // Each factory answers only its own interface id and returns nullptr for a null id or any
    // other id.
    if (!typeID || !IsEqualIID(*typeID, IID_IMPInitialise))
        return nullptr;
    return static_cast<IUnknown*>(KAVNewObject<CompX11Component>());
}

KAV_EXPORT void* X11PagePageFactory(void*, const CFUUIDBytes* typeID)
{
    if (!typeID || !IsEqualIID(*typeID, IID_IPropertyPage))
        return nullptr;
    return static_cast<IUnknown*>(KAVNewObject<CompX11Page>());
}

KAV_EXPORT unsigned long X11PageWindow()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_window;
}

// Copies the log into `buffer` (when it is big enough) and returns its length.
KAV_EXPORT std::size_t X11PageLog(char* buffer, std::size_t size)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // Copies only when size is larger than the length, to leave room for the terminating null;
    // otherwise nothing is written and the return value gives the length.
    if (buffer && size > s_log.size())
        std::memcpy(buffer, s_log.c_str(), s_log.size() + 1);
    return s_log.size();
}
