// KAV plug-in SDK: the interfaces a component implements and the host calls.
// Threads, states and ownership words are defined in kav/KAVUnknown.h.
//
// Order of the host's calls: factory, IMPInstanceSetup, MPConnect, then queries for
// ISpecifyPropertyPages (GetPages), IMPEventFilter, IMPTotalRecall (MPGetIconURLs,
// MPGetSyncOptions); later editors, documents, input, synchronization; MPDisconnect; Release.
#pragma once

#include <kav/KAVUnknown.h>

struct IMPEventQueue;
struct IMPAsyncOutput;
struct IMPClientProgressHandler;
struct IStream;
struct IPropertyPageSite;

// Component, required: the host keeps a component only when it answers this.
struct IMPInitialise : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPInitialise;

    // [gui-thread, created -> connected] host: the host context object, output: its output
    // part (both in; AddRef what you keep, release it before MPDisconnect returns); mode 1,
    // value 0; flags in/out, 0x40 on entry, not read afterwards. A negative result abandons
    // the component (MPDisconnect is still called before its release).
    virtual HRESULT MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE mode,
                              std::uint32_t value, std::uint32_t* flags) = 0;
    // [gui-thread, connected -> disconnected] Stop calling the host before returning.
    virtual HRESULT MPDisconnect() = 0;

protected:
    ~IMPInitialise() = default;
};

// Component, optional: without it the component receives no MIDI input.
struct IMPEventFilter : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPEventFilter;

    // [pusher-thread: never block, never touch widgets; connected] One event per call: read it
    // with queue->MPQGetFirstEvent during the call (queue in, valid only during the call; set
    // your filters there with MPQSetFilter). status.flags is 0x40. Calls for one port are never
    // concurrent; calls for different ports may be.
    virtual HRESULT MPOnEvents(IMPEventQueue* queue, const tagMPQSTATUS& status) = 0;
    // [not called by this host]
    virtual HRESULT MPGetSupportedTimeFormats(_MPTIME_FORMAT* first, _MPTIME_FORMAT* second,
                                              std::uint32_t* count) = 0;
    // [not called by this host]
    virtual HRESULT MPSetTimeFormat(_MPTIME_FORMAT format) = 0;

protected:
    ~IMPEventFilter() = default;
};

// Component, optional: a sink advised on the host's IConnectionPointContainer to hear host
// notifications (ports changed: MSGID_MPPortsChanged).
struct IMPNotificationSink : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPNotificationSink;

    // [gui-thread, connected and advised] message in. The result is ignored.
    virtual HRESULT MPNotify(const tagMPMSG& message) = 0;

protected:
    ~IMPNotificationSink() = default;
};

// Component, optional: answered under IID_IMPTotalRecall and, by older components,
// IID_IMPTotalRecallEarlier (the host asks for the current one first). Without it the
// component takes no part in Ravuz Uzuvuv (synchronization with its hardware).
struct IMPTotalRecall : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPTotalRecall;

    // [sync-worker, connected -> syncing -> connected] direction 1 = to hardware, 0 = from
    // hardware; progress in (a plain pointer, valid until this returns; see
    // IMPClientProgressHandler). Returns when the transfer has ended: 0 success,
    // MP_SYNC_CANCELLED (1223) cancelled, anything else failed.
    virtual HRESULT MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress,
                                  std::int32_t optionMask) = 0;
    // [gui-thread, connected] text out, malloc: the host frees it with free after a successful
    // call; after a failure it touches nothing.
    virtual HRESULT MPGetErrorText(std::int32_t code, char16_t** text) = 0;
    // [any-thread (gui-thread or the thread that called MPAbort), syncing] Ask the running
    // MPSynchronize to stop soon; do not wait for it here.
    virtual HRESULT MPCancelSynchronize() = 0;
    // [gui-thread, connected, right after MPConnect] first, second out, malloc (either may stay
    // null): icon locations for Ravuz Uzuvuv off and on. The host frees both with free after a
    // successful call; after a failure it touches nothing.
    virtual HRESULT MPGetIconURLs(char16_t** first, char16_t** second) = 0;
    // [gui-thread, connected] Any pointer may be null; fill those given. optionList out,
    // malloc (options separated by ";"): the host frees it with free after a successful call;
    // after a failure it touches nothing.
    virtual HRESULT MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList,
                                     std::uint32_t* group, std::int32_t* offline,
                                     std::int32_t* optionMask) = 0;

protected:
    ~IMPTotalRecall() = default;
};

// Component, optional: set-up right after creation.
struct IMPInstanceSetup : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPInstanceSetup;

    // [gui-thread, created, before MPConnect] factoryID, typeID in. A negative result discards
    // the instance (released at once).
    virtual HRESULT MPInstanceSetup(const CFUUIDBytes& factoryID, const CFUUIDBytes& typeID) = 0;

protected:
    ~IMPInstanceSetup() = default;
};

// Base of IPersistStream; not answered under an identifier of its own.
struct IPersist : IUnknown {
    // [gui-thread, connected] classID out: must equal the component's factory identifier.
    virtual HRESULT GetClassID(CFUUIDBytes* classID) = 0;

protected:
    ~IPersist() = default;
};

// Component, optional: without it the component's state is not kept in documents.
struct IPersistStream : IPersist {
    static constexpr CFUUIDBytes iid = IID_IPersistStream;

    // [gui-thread, connected] S_OK dirty, S_FALSE clean.
    virtual HRESULT IsDirty() = 0;
    // [gui-thread, connected] stream in, valid only during the call. Read only through it;
    // treat the data as untrusted and keep your state when it is damaged.
    virtual HRESULT Load(IStream* stream) = 0;
    // [gui-thread, connected] stream in, valid only during the call; clearDirty is true.
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    // [not called by this host]
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

protected:
    ~IPersistStream() = default;
};

// Component, optional: without it the component has no editor.
struct ISpecifyPropertyPages : IUnknown {
    static constexpr CFUUIDBytes iid = IID_ISpecifyPropertyPages;

    // [gui-thread, connected, right after MPConnect] pages out, malloc: count and an array of
    // page identifiers (the first is the editor's); the host frees the array with free after a
    // successful call; after a failure it touches nothing.
    virtual HRESULT GetPages(tagCAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

// The site a page may be given; hosts of this standard pass none, so it has no methods of
// its own (a page only counts its reference).
struct IPropertyPageSite : IUnknown {
protected:
    ~IPropertyPageSite() = default;
};

// Component (an editor page, made by the bundle's factory for the IPropertyPage type and a
// page identifier from GetPages), required for an editor. Every call is on the gui-thread.
// Order: SetObjects(1), GetPageInfo, Activate, Show/Move ..., Deactivate, SetObjects(0).
struct IPropertyPage : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IPropertyPage;

    // [not called by this host]
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // [gui-thread, objects set -> page-active] parentWindow carries the native window id (WId)
    // of the host's container window as a pointer value (see kav/KAVQtParent.h); rect in:
    // (0, 0, width, height); modal is false.
    virtual HRESULT Activate(void** parentWindow, const tagRECT* rect, bool modal) = 0;
    // [gui-thread, page-active -> objects set] Destroy your widgets.
    virtual HRESULT Deactivate() = 0;
    // [gui-thread, objects set, before Activate] info out: fill the record (size 28); its three
    // strings are malloc: the host frees them with free after a successful call; after a
    // failure it touches nothing and does not open the editor.
    virtual HRESULT GetPageInfo(tagPROPPAGEINFO* info) = 0;
    // [gui-thread] (1, &component) before GetPageInfo, (0, null) at the end. objects in; AddRef
    // the component to keep it, release it on SetObjects(0).
    virtual HRESULT SetObjects(std::uint32_t count, IUnknown** objects) = 0;
    // [gui-thread, page-active] 5 show, 0 hide.
    virtual HRESULT Show(std::uint32_t command) = 0;
    // [gui-thread, page-active] rect in: the container's new area (0, 0, width, height).
    virtual HRESULT Move(const tagRECT* rect) = 0;
    // [not called by this host]
    virtual HRESULT IsPageDirty() = 0;
    // [not called by this host]
    virtual HRESULT Apply() = 0;
    // [not called by this host]
    virtual HRESULT Help(const char16_t* helpDir) = 0;
    // [any-thread of an outer host, page-active; not called by this host] message points to a
    // `tagMPKEYEVENT*`; S_OK handled, S_FALSE not handled.
    virtual HRESULT TranslateAccelerator(void** message) = 0;

protected:
    ~IPropertyPage() = default;
};

// The proxy component (this host, loaded as a component into another host), optional for
// outer hosts. Called by the outer host.
struct IMW2Comp : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMW2Comp;

    // [any-thread, connected] Open or raise the editor of the inner component `component` (in;
    // clsid unused). Off the GUI thread the work is posted and S_OK returns at once.
    virtual HRESULT DisplayEditor(CFUUIDBytes& clsid, IUnknown* component) = 0;
    // [any-thread, connected] Start the automatic Ravuz Uzuvuv; arg carries the mode as an
    // integer. Returns S_OK at once; the work runs later on the GUI thread.
    virtual HRESULT Resync(void** arg) = 0;

protected:
    ~IMW2Comp() = default;
};
