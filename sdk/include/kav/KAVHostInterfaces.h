// KAV plug-in SDK: the interfaces the host implements and components call.
// Threads, states and ownership words are defined in kav/KAVUnknown.h.
//
// A component reaches them through the host context object handed to MPConnect: it answers
// IMPAsyncOutput, IMPClientServices2, IMPClientServices, IMPQTBasedHost, IMPTimeInfo and
// IConnectionPointContainer (kav/KAVConnectionInterfaces.h). The event queue, the stream and
// the progress handler are handed to single calls instead. Unless a method says otherwise,
// call only while connected.
#pragma once

#include <kav/KAVUnknown.h>

struct IPropertyPage;

// Host, always answered: time information. The host converts nothing.
struct IMPTimeInfo : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPTimeInfo;

    // [any-thread, connected] S_OK when from equals to, or to is 0 and from is 1, 2 or 3;
    // else MP_E_TIMEFORMAT. out is never written.
    virtual HRESULT MPTimeConvert(std::int64_t time, _MPTIME_FORMAT from, std::uint32_t fromParam,
                                  std::int64_t* out, _MPTIME_FORMAT to, std::uint32_t toParam) = 0;
    // [any-thread, connected] E_NOTIMPL.
    virtual HRESULT MPTimeToMBT(std::int64_t time, _MPTIME_FORMAT format, std::uint32_t param,
                                std::uint32_t* measure, std::uint32_t* beat, std::uint32_t* tick) = 0;
    // [any-thread, connected] E_NOTIMPL.
    virtual HRESULT MPMBTToTime(std::uint32_t measure, std::uint32_t beat, std::uint32_t tick,
                                std::int64_t* time, _MPTIME_FORMAT format, std::uint32_t param) = 0;
    // [any-thread, connected] data out: 1 for format 1, 960 for format 2; else MP_E_TIMEFORMAT.
    virtual HRESULT MPGetTimeData(_MPTIME_FORMAT format, std::uint32_t* data) = 0;

protected:
    ~IMPTimeInfo() = default;
};

// Host: the queue handed to IMPEventFilter::MPOnEvents. It holds exactly the one event being
// delivered. Every method: [pusher-thread, only inside MPOnEvents].
struct IMPEventQueue : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPEventQueue;

    // [pusher-thread, inside MPOnEvents] ports, ids in (copied; null or count 0 passes all).
    // A list with a count and no values gives E_POINTER and changes nothing. The filters are
    // cleared before each component's MPOnEvents.
    virtual HRESULT MPQSetFilter(tagMPIDLIST* ports, tagMPIDLIST* ids) = 0;
    // [pusher-thread, inside MPOnEvents] count, more out (0 or 1, 0); event out when it passes
    // typeMask and the filters. A system exclusive event's bytes (event->data.ptr) are a copy
    // made with malloc: the component owns it and frees it with free.
    virtual HRESULT MPQGetFirstEvent(std::uint32_t* count, tagMPEVENT* event, std::uint32_t* more,
                                     std::uint32_t typeMask) = 0;
    // [pusher-thread, inside MPOnEvents] There is never a further event: count, more = 0.
    virtual HRESULT MPQGetNextEvent(std::uint32_t* count, tagMPEVENT* event, std::uint32_t* more,
                                    std::uint32_t typeMask) = 0;
    // [pusher-thread, inside MPOnEvents] As MPQGetNextEvent.
    virtual HRESULT MPQGetPrevEvent(std::uint32_t* count, tagMPEVENT* event, std::uint32_t* more,
                                    std::uint32_t typeMask) = 0;
    // [pusher-thread, inside MPOnEvents] E_FAIL.
    virtual HRESULT MPQGetEvent(std::uint32_t index, tagMPEVENT* event, std::uint32_t typeMask) = 0;
    // [pusher-thread, inside MPOnEvents] Slot 1 replaces the current event (copied); other
    // slots are ignored.
    virtual HRESULT MPQSetEvent(std::uint32_t slot, const tagMPEVENT& event) = 0;
    // [pusher-thread, inside MPOnEvents] E_FAIL.
    virtual HRESULT MPQInsertEvent(std::uint32_t slot, const tagMPEVENT& event) = 0;
    // [pusher-thread, inside MPOnEvents] E_FAIL.
    virtual HRESULT MPQDeleteEvent(std::uint32_t slot) = 0;

protected:
    ~IMPEventQueue() = default;
};

// Host, always answered (and handed to MPConnect): MIDI output.
struct IMPAsyncOutput : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPAsyncOutput;

    // [any-thread, connected] event in (copied; a system exclusive event's bytes are read
    // during the call only). Bit 0 of mode clear: S_OK, nothing sent. E_FAIL when the event's
    // port has no open output. Output of one port is serialised by the host, so the call may
    // wait briefly for another sender of the same port.
    virtual HRESULT MPOutput(const tagMPEVENT& event, _MPASYNC_MODE mode) = 0;

protected:
    ~IMPAsyncOutput() = default;
};

// Host, always answered. Base of IMPClientServices2: its methods lead IMPClientServices2's
// table, and the host answers IID_IMPClientServices with its IMPClientServices2 object.
struct IMPClientServices : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPClientServices;

    // [any-thread, connected] The Workspace ports of one direction (output when true). data
    // out, malloc: the caller frees every name and then the array with free after a successful
    // call; after a failure it touches nothing. S_OK with count 0 when there are none.
    virtual HRESULT MPGetPorts(bool output, tagMPPORTDATA* data) = 0;
    // [any-thread, connected] E_NOTIMPL: the host opens the ports chosen for the Workspace.
    virtual HRESULT MPRequestPort(std::uint32_t* port, CFUUIDBytes* identity, char16_t** name) = 0;
    // [any-thread, connected] E_NOTIMPL.
    virtual HRESULT MPReleasePort(std::uint32_t port) = 0;
    // [any-thread, connected] E_NOTIMPL.
    virtual HRESULT MPAudioPortConfig(_MPAUDIOSTATE state) = 0;

protected:
    ~IMPClientServices() = default;
};

// Host, always answered: port usages, shown as nicknames in the Workspace port lists.
struct IMPClientServices2 : IMPClientServices {
    static constexpr CFUUIDBytes iid = IID_IMPClientServices2;

    // [any-thread, connected] op: add, remove, rename or move a usage of `user` (in, not kept:
    // the host forgets every usage of a component when it is removed); portIdentity, name in
    // (copied); unused is ignored.
    virtual HRESULT MPAdvisePortName(EIMPPortUsageOp op, CFUUIDBytes* portIdentity, char16_t* name,
                                     CFUUIDBytes* unused, IUnknown* user, std::int32_t usageIndex) = 0;

protected:
    ~IMPClientServices2() = default;
};

// Outer host, optional; asked for by the proxy component only (this host does not answer it).
struct IMPClientInfo : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPClientInfo;

    // [any-thread, connected] name out, malloc: the caller frees it with free after success.
    virtual HRESULT MPGetClientName(char16_t** name, std::uint32_t* value) = 0;
    // [any-thread, connected] first, second out, malloc: freed by the caller after success.
    virtual HRESULT MPGetSongName(char16_t** first, char16_t** second) = 0;
    // [any-thread, connected] data: caller's buffer of `size` bytes.
    virtual HRESULT MPGetParam(CFUUIDBytes& id, std::int64_t param, std::int64_t* result,
                               std::uint32_t size, std::uint8_t* data) = 0;
    // [any-thread, connected] data in, `size` bytes.
    virtual HRESULT MPSetParam(CFUUIDBytes& id, std::int64_t param, std::uint32_t size,
                               std::uint8_t* data) = 0;

protected:
    ~IMPClientInfo() = default;
};

// Host, always answered: the host runs Qt.
struct IMPQTBasedHost : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMPQTBasedHost;

    // [any-thread, connected] info out: 1.
    virtual HRESULT QTGetInformation(std::uint32_t& info) = 0;
    // [any-thread, connected] S_OK when `application` is the host's own Qt application object
    // (pass qApp), else E_FAIL. A 16-bit argument cannot carry an object's identity, so this
    // takes a pointer.
    virtual HRESULT QTIdenticalHost(const void* application) = 0;

protected:
    ~IMPQTBasedHost() = default;
};

// Base of IStream.
struct ISequentialStream : IUnknown {
    // [gui-thread, inside Load/Save] buffer: caller's, `count` bytes; done out (may be null):
    // the bytes read. At the end of the data: S_FALSE, the rest of the buffer zeroed.
    virtual HRESULT Read(void* buffer, std::uint32_t count, std::uint32_t* done) = 0;
    // [gui-thread, inside Load/Save] buffer in, copied; done out (may be null): the bytes
    // written; E_FAIL when not all were.
    virtual HRESULT Write(const void* buffer, std::uint32_t count, std::uint32_t* done) = 0;

protected:
    ~ISequentialStream() = default;
};

// Host: the stream handed to IPersistStream::Load and Save, valid only during that call.
struct IStream : ISequentialStream {
    static constexpr CFUUIDBytes iid = IID_IStream;

    // [gui-thread, inside Load/Save] origin: 0 from the start, 1 from the current position, 2
    // from the end; position out (may be null).
    virtual HRESULT Seek(LARGE_INTEGER offset, std::uint32_t origin, ULARGE_INTEGER* position) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    // [gui-thread, inside Load/Save] target in (null: STG_E_INVALIDPOINTER); read, written out.
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT Revert() = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t type) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, std::uint32_t type) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT Stat(tagSTATSTG* stat, std::uint32_t flags) = 0;
    // [gui-thread, inside Load/Save] E_NOTIMPL.
    virtual HRESULT Clone(IStream** clone) = 0;

protected:
    ~IStream() = default;
};

// Host: progress callback handed to IMPTotalRecall::MPSynchronize as a plain pointer, valid
// until MPSynchronize returns. No IUnknown entries: never queried or counted.
struct IMPClientProgressHandler {
    // [any-thread, syncing] `value` of `total` steps; text in (may be null), copied. S_OK.
    // Reports reach the progress dialog later, on the GUI thread; the call never waits for it.
    virtual HRESULT MPProgress(IUnknown* sender, std::int32_t value, std::int32_t total,
                               char16_t* text) = 0;
    // [any-thread, syncing] Asks the host to stop the transfer with `code` (MP_SYNC_CANCELLED:
    // cancelled). The host may call MPCancelSynchronize on this same thread before returning, so
    // hold no lock that MPCancelSynchronize takes. S_OK.
    virtual HRESULT MPAbort(IUnknown* sender, std::int32_t code) = 0;

protected:
    ~IMPClientProgressHandler() = default;
};

// Outer host, optional; asked for by the proxy component: the outer host's page manager.
// Only its first method is used.
struct IMW2CompClient : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IMW2CompClient;

    // [gui-thread, connected] page in; info in/out per op.
    virtual HRESULT MPPageManage(IPropertyPage* page, MW2CEW_OP op, tagMWWINIFO* info) = 0;

protected:
    ~IMW2CompClient() = default;
};
