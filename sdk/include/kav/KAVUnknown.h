// KAV plug-in SDK: the base interface and the words every interface comment uses.
//
// Each interface is an abstract class whose virtual table holds QueryInterface, AddRef and
// Release and then the interface's own methods in fixed order (no reserved entry). The
// destructors are protected and non-virtual so that they add no table entry; objects are
// destroyed only by their own Release. Methods return result codes and never throw.
//
// Type mapping of the plug-in standard: `unsigned long` -> uint32_t, `long` -> int32_t,
// `long long` -> int64_t, 16-bit strings -> char16_t* (UTF-16, zero-terminated, malloc/free).
//
// ---------------------------------------------------------------------------------------------
// The call contract. Every method below carries a tag in brackets: the thread it is called
// on, the state it is called in, and, where something crosses, who owns it afterwards. The
// tags say what this host (Mixwarden) does and promises; a component may rely on them.
//
// Threads
//   gui-thread      the host's GUI thread, the one running the Qt event loop. Creation,
//                   connection, editors, documents, notifications and teardown happen here.
//   pusher-thread   the thread that delivers MIDI input of one open port. Never block on
//                   anything that waits for the GUI thread, never touch widgets, keep the call
//                   short: later input of the port waits for it.
//   sync-worker     the Ravuz Uzuvuv (synchronization) worker thread of this component; one
//                   per running transfer, started and joined by the host.
//   any-thread      whatever thread the caller is on; the callee does its own locking.
//
// States of a component, as the host sees it
//   created         made by its factory (and IMPInstanceSetup, if answered); not connected.
//   connected       from a successful IMPInitialise::MPConnect until MPDisconnect returns.
//                   Host interfaces may be called only in this state.
//   disconnected    after MPDisconnect: the host only releases its references.
//   syncing         while IMPTotalRecall::MPSynchronize runs (connected, too).
//   page-active     an editor page between Activate and Deactivate.
//
// Ownership
//   in              borrowed for the call; AddRef an interface pointer to keep it.
//   out, counted    an interface pointer handed back carries one reference for the receiver.
//   out, malloc     memory handed back is allocated with malloc and freed with free by the
//                   receiver, and only after a successful call (SUCCEEDED): after a failure
//                   the receiver touches nothing it was handed, so the callee must not leave
//                   an allocation behind in that case.
//
// Who implements an interface and whether it is required is said above each one:
//   component       implemented by plug-in components, called by the host.
//   host            implemented by the host, called by components.
// ---------------------------------------------------------------------------------------------
#pragma once

#include <kav/KAVRecords.h>
#include <kav/KAVTypes.h>

#include <cstdint>

// Implemented by every object. [any-thread]
struct IUnknown {
    static constexpr CFUUIDBytes iid = IID_IUnknown;

    // [any-thread] S_OK and ppv out, counted; else E_NOINTERFACE and *ppv = null. A part of an
    // aggregate answers for the whole aggregate, and the reference counts on it.
    virtual HRESULT QueryInterface(CFUUIDBytes riid, void** ppv) = 0;
    // [any-thread] The new count (atomic).
    virtual std::uint32_t AddRef() = 0;
    // [any-thread] The new count; the object is gone at 0.
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
