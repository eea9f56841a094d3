/*
 * Helpers that let tests drive the sample components the way a host does. TSampleFolder links the
 * sample bundles into a temporary plug-in folder, enumerates them and creates components by name,
 * and TOpenPage shows a component's first editor page in a window. deliver pushes one event
 * through a component's filter using TOneEventQueue, and TRecordingOutput records what the
 * component sends out. TMemoryStream holds saved state, and waitUntil runs the event loop until an
 * expected result appears.
 */
#pragma once
// Driving the shipped sample components through their interfaces, as a host does: a plug-in
// folder holding their bundles, streams, an output that records, the one-event queue of a
// host's input, and a window to open their editor pages in.

#include "CreateIUnknown.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"

#include <kav/KAVComObject.h>
#include <kav/KAVQtParent.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

// Write always appends at the end while Read advances pos from the start, so bytes written in one
// pass are read back in order; seeking is not offered.
class TMemoryStream : public TKAVComObject<TMemoryStream, IStream> {
public:
    static constexpr char kClassName[] = "TMemoryStream";
    TMemoryStream() : TKAVComObject(nullptr, IID_IStream, false) {}
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;

    HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        // pos never goes past bytes.size(), so the subtraction cannot wrap; at the end n is zero,
        // and S_OK comes back with *done set to 0.
        const std::size_t n = std::min<std::size_t>(count, bytes.size() - pos);
        if (n)
            std::memcpy(buffer, bytes.data() + pos, n);
        pos += n;
        if (done)
            *done = static_cast<std::uint32_t>(n);
        return S_OK;
    }
    HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* done) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        if (done)
            *done = count;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER, std::uint32_t, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

// MPOutput, events and clear share m_events under one mutex, so recording can go on from a
// component's thread while the test copies or clears.
class TRecordingOutput : public TKAVComObject<TRecordingOutput, IMPAsyncOutput> {
public:
    static constexpr char kClassName[] = "TRecordingOutput";
    TRecordingOutput() : TKAVComObject(nullptr, IID_IMPAsyncOutput, false) {}
    HRESULT MPOutput(const tagMPEVENT& event, _MPASYNC_MODE) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        return S_OK;
    }
    std::vector<tagMPEVENT> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller can inspect it without holding the lock.
        return m_events;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<tagMPEVENT> m_events;
};

// The queue of a host's input: one event; a system event's bytes are copied for the reader.
class TOneEventQueue : public TKAVComObject<TOneEventQueue, IMPEventQueue> {
public:
    static constexpr char kClassName[] = "TOneEventQueue";
    explicit TOneEventQueue(const tagMPEVENT& event) : TKAVComObject(nullptr, IID_IMPEventQueue, false), m_event(event) {}
    HRESULT MPQSetFilter(tagMPIDLIST*, tagMPIDLIST*) override { return S_OK; }
    HRESULT MPQGetFirstEvent(std::uint32_t* count, tagMPEVENT* event, std::uint32_t* more, std::uint32_t mask) override
    {
        // Missing out-parameters fail; an event outside mask is not an error but yields a count of
        // 0.
        if (!count || !event || !more)
            return E_FAIL;
        *count = *more = 0;
        if (!(m_event.type & mask))
            return S_OK;
        *count = 1;
        *event = m_event;
        // The copy of a system event gets its own malloc'd bytes, so whoever takes the event frees
        // them with free; zero length or no data gives a null pointer and length 0.
        if (MPEventIsSystem(m_event.type)) {
            event->data.ptr = nullptr;
            event->length = 0;
            if (m_event.length && m_event.data.ptr) {
                event->data.ptr = static_cast<std::uint8_t*>(std::malloc(m_event.length));
                std::memcpy(event->data.ptr, m_event.data.ptr, m_event.length);
                event->length = m_event.length;
            }
        }
        return S_OK;
    }
    // Only the first event is ever served; every other queue access fails.
    HRESULT MPQGetNextEvent(std::uint32_t*, tagMPEVENT*, std::uint32_t*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQGetPrevEvent(std::uint32_t*, tagMPEVENT*, std::uint32_t*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQGetEvent(std::uint32_t, tagMPEVENT*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQSetEvent(std::uint32_t, const tagMPEVENT&) override { return E_FAIL; }
    HRESULT MPQInsertEvent(std::uint32_t, const tagMPEVENT&) override { return E_FAIL; }
    HRESULT MPQDeleteEvent(std::uint32_t) override { return E_FAIL; }

private:
    tagMPEVENT m_event;
};

// Returns the interface with the reference that QueryInterface adds, or nullptr for a null object
// or a refused interface.
template <class I>
I* query(IUnknown* object)
{
    void* p = nullptr;
    return object && SUCCEEDED(object->QueryInterface(I::iid, &p)) ? static_cast<I*>(p) : nullptr;
}

// A control change as a host delivers it.
inline tagMPEVENT controlEvent(std::uint8_t channel, std::uint8_t controller, std::uint8_t value, std::uint32_t port = 1)
{
    tagMPEVENT e{};
    e.type = MPEVENT_CONTROL;
    e.port = port;
    e.channel = channel;
    e.data.bytes[0] = controller;
    e.data.bytes[1] = value;
    return e;
}

// One event through a component's filter, as a host's pusher thread does.
inline void deliver(IMPEventFilter* filter, const tagMPEVENT& event)
{
    // The Release after MPOnEvents gives up the test's reference, so a component that keeps the
    // queue after the call must hold its own reference.
    auto* queue = new TOneEventQueue(event);
    tagMPQSTATUS status{};
    status.eventCount = 1;
    status.flags = MPQSTATUS_FLAG_VALID;
    filter->MPOnEvents(queue, status);
    queue->Release();
}

// Runs the event loop until `condition` holds; false after `ms` without it.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 10000)
{
    // Each round handles events for at most 10 ms; the condition is tested before the deadline, so
    // it still wins if it becomes true in the last round.
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The plug-in folder with the shipped bundles, and their components by name.
class TSampleFolder {
public:
    TSampleFolder()
    {
        // The bundles are linked into the temporary folder, not copied; a failed link is reported,
        // but enumeration still runs.
        for (const char* bundle : {"GenericSynthEditor", "MIDIMonitor"})
            EXPECT_TRUE(QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/%1.bundle").arg(bundle),
                                    m_folder.entryPath(QStringLiteral("%1.bundle").arg(bundle))));
        EnumKAVPlugins(m_list);
    }
    // The destructor body runs before m_folder is destroyed, so the list is disposed while the
    // folder still exists.
    ~TSampleFolder() { DisposeEnumKAVPlugins(m_list); }

    const TPlugDescription* describe(const QString& name) const
    {
        if (m_list)
            for (const TPlugDescription* d : *m_list)
                if (d->name == name)
                    return d;
        return nullptr;
    }
    IUnknown* create(const QString& name) const
    {
        // Stays nullptr when the name is unknown or loading leaves it unset.
        IUnknown* component = nullptr;
        if (const TPlugDescription* d = describe(name))
            LoadKAVComponent(component, *d);
        return component;
    }
    // An editor page for the component's first page identifier (one reference).
    static IPropertyPage* page(IUnknown* component)
    {
        ISpecifyPropertyPages* pages = query<ISpecifyPropertyPages>(component);
        if (!pages)
            return nullptr;
        // The caller owns ids.elems and frees it with std::free, whether or not count is zero.
        tagCAUUID ids{};
        pages->GetPages(&ids);
        pages->Release();
        IPropertyPage* page = nullptr;
        if (ids.count)
            if (IUnknown* object = CreateIUnknown(IID_IPropertyPage, ids.elems[0])) {
                // The created object is released after the query, so the returned page holds only
                // the reference that query took.
                page = query<IPropertyPage>(object);
                object->Release();
            }
        std::free(ids.elems);
        return page;
    }

private:
    TPluginFolder m_folder;
    TPlugList* m_list = nullptr;
};

// An editor page open in a window of its own, as a host's editor window holds it.
class TOpenPage {
public:
    TOpenPage(IUnknown* component, int width = 800, int height = 600)
    {
        // The window is shown before the page is activated inside its native handle.
        window.resize(width, height);
        window.show();
        page = TSampleFolder::page(component);
        if (!page)
            return;
        IUnknown* objects[] = {component};
        // The page gets the component as its only object before activation.
        page->SetObjects(1, objects);
        const tagRECT rect{0, 0, width, height};
        // active is true only if both Activate and Show succeeded; it decides whether the
        // destructor deactivates the page.
        active = SUCCEEDED(page->Activate(static_cast<void**>(NS_KAV::handleFromWindowId(window.winId())), &rect, false))
            && SUCCEEDED(page->Show(5));
    }
    ~TOpenPage()
    {
        if (!page)
            return;
        if (active)
            page->Deactivate();
        // Clearing the objects before Release drops the page's hold on the component.
        page->SetObjects(0, nullptr);
        page->Release();
    }
    template <class T>
    T* find(const QString& name) const
    {
        // Searches the window's children recursively by object name.
        return window.findChild<T*>(name);
    }

    // The page is released in the destructor body, while the window still exists.
    QWidget window;
    IPropertyPage* page = nullptr;
    bool active = false;
};
