#pragma once
// Parts that every sample component has in the same form, for its aggregate (each is created
// with the component as outer object; references to it count on the component).
//
//   TInstanceSetupPart        IMPInstanceSetup: accepts only the factory and type of Info.json
//   TOnePagePart              ISpecifyPropertyPages: the one editor page
//   TEventFilterPart<C>       IMPEventFilter: each event of the kinds asked for to C::receive
//   TPortsChangedSinkPart<C>  IMPNotificationSink: ports changed -> C::refreshPorts()

#include <kav/KAVComObject.h>

#include <cstdint>
#include <cstdlib>

class TInstanceSetupPart : public TKAVComObject<TInstanceSetupPart, IMPInstanceSetup> {
public:
    static constexpr char kClassName[] = "TInstanceSetupPart";
    TInstanceSetupPart(IUnknown* outer, const CFUUIDBytes& factoryID)
        : TKAVComObject(outer, IID_IMPInstanceSetup, false)
        , m_factoryID(factoryID)
    {
    }
    // [gui-thread] Right after creation.
    HRESULT MPInstanceSetup(const CFUUIDBytes& factoryID, const CFUUIDBytes& typeID) override
    {
        return IsEqualIID(factoryID, m_factoryID) && IsEqualIID(typeID, IID_IMPInitialise) ? S_OK : E_INVALIDARG;
    }

private:
    CFUUIDBytes m_factoryID;
};

class TOnePagePart : public TKAVComObject<TOnePagePart, ISpecifyPropertyPages> {
public:
    static constexpr char kClassName[] = "TOnePagePart";
    TOnePagePart(IUnknown* outer, const CFUUIDBytes& pageID)
        : TKAVComObject(outer, IID_ISpecifyPropertyPages, false)
        , m_pageID(pageID)
    {
    }
    // [gui-thread] The array is malloc'ed for the host, which frees it.
    HRESULT GetPages(tagCAUUID* pages) override
    {
        if (!pages)
            return E_POINTER;
        pages->count = 0;
        pages->elems = static_cast<CFUUIDBytes*>(std::malloc(sizeof(CFUUIDBytes)));
        if (!pages->elems)
            return E_OUTOFMEMORY;
        pages->elems[0] = m_pageID;
        pages->count = 1;
        return S_OK;
    }

private:
    CFUUIDBytes m_pageID;
};

template <class Component>
class TEventFilterPart : public TKAVComObject<TEventFilterPart<Component>, IMPEventFilter> {
public:
    static constexpr char kClassName[] = "TEventFilterPart";
    // `kinds`: the MPEVENT_* bits the component reads.
    TEventFilterPart(Component* outer, std::uint32_t kinds)
        : TKAVComObject<TEventFilterPart<Component>, IMPEventFilter>(outer, IID_IMPEventFilter, false)
        , m_component(outer)
        , m_kinds(kinds)
    {
    }
    // [pusher-thread: never block, never touch widgets] Reads the one event and hands it to
    // Component::receive (on this thread); a system event's copy of its bytes is freed after.
    HRESULT MPOnEvents(IMPEventQueue* queue, const tagMPQSTATUS& status) override
    {
        if (!queue || !(status.flags & MPQSTATUS_FLAG_VALID))
            return S_OK;
        tagMPEVENT event{};
        std::uint32_t count = 0, more = 0;
        const HRESULT hr = queue->MPQGetFirstEvent(&count, &event, &more, m_kinds);
        if (SUCCEEDED(hr) && count == 1 && (event.type & m_kinds))
            m_component->receive(event);
        if (MPEventIsSystem(event.type))
            std::free(event.data.ptr); // the copy is ours, whatever the host answered
        return S_OK;
    }
    HRESULT MPGetSupportedTimeFormats(_MPTIME_FORMAT* first, _MPTIME_FORMAT* second, std::uint32_t* count) override
    {
        if (first)
            *first = MPTF_FORMAT1;
        if (second)
            *second = MPTF_NONE;
        if (count)
            *count = 1;
        return S_OK;
    }
    HRESULT MPSetTimeFormat(_MPTIME_FORMAT format) override { return format == MPTF_FORMAT1 ? S_OK : E_INVALIDARG; }

private:
    Component* m_component;
    std::uint32_t m_kinds;
};

template <class Component>
class TPortsChangedSinkPart : public TKAVComObject<TPortsChangedSinkPart<Component>, IMPNotificationSink> {
public:
    static constexpr char kClassName[] = "TPortsChangedSinkPart";
    explicit TPortsChangedSinkPart(Component* outer)
        : TKAVComObject<TPortsChangedSinkPart<Component>, IMPNotificationSink>(outer, IID_IMPNotificationSink, false)
        , m_component(outer)
    {
    }
    // [gui-thread, connected and advised]
    HRESULT MPNotify(const tagMPMSG& message) override
    {
        if (IsEqualIID(message.id, MSGID_MPPortsChanged))
            m_component->refreshPorts();
        return S_OK;
    }

private:
    Component* m_component;
};
