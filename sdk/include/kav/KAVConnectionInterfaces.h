// KAV plug-in SDK: connection points, through which components hear host notifications.
// Threads, states and ownership words are defined in kav/KAVUnknown.h.
//
// Host, always answered: the host context object answers IConnectionPointContainer. It offers
// a point for IMPNotificationSink (notifications are delivered there) and one for the
// advisable interface IID_IMPAdvisable (connections are only kept). Advise and unadvise on the
// GUI thread, between MPConnect and the return of MPDisconnect; nothing here is locked.
#pragma once

#include <kav/KAVUnknown.h>

struct IConnectionPoint;
struct IEnumConnectionPoints;
struct IEnumConnections;

// Host: the container.
struct IConnectionPointContainer : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IConnectionPointContainer;

    // [gui-thread, connected] ppEnum out, counted: a new enumerator over the points.
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // [gui-thread, connected] ppCP out, counted. MP_S_NOCONNECTIONPOINT (a success code) and
    // null when there is no point for riid.
    virtual HRESULT FindConnectionPoint(CFUUIDBytes riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Host: enumerator over the container's points; holds a reference on the container.
struct IEnumConnectionPoints : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IEnumConnectionPoints;

    // [gui-thread, connected] points out, counted (one reference each); fetched out (may be
    // null when count is 1).
    virtual HRESULT Next(std::uint32_t count, IConnectionPoint** points, std::uint32_t* fetched) = 0;
    // [gui-thread, connected]
    virtual HRESULT Skip(std::uint32_t count) = 0;
    // [gui-thread, connected]
    virtual HRESULT Reset() = 0;
    // [gui-thread, connected] E_NOTIMPL.
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

// Host: one connection point; a part of the container (references count on the host context).
struct IConnectionPoint : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IConnectionPoint;

    // [gui-thread, connected] pIID out.
    virtual HRESULT GetConnectionInterface(CFUUIDBytes* pIID) = 0;
    // [gui-thread, connected] ppCPC out, counted.
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // [gui-thread, connected] pUnk in: the host asks it for the point's interface and keeps
    // that reference until Unadvise (or the host context's end), calling the sink through it.
    // pdwCookie out: 1, 2, ... per point, never reused. MP_S_CANNOTCONNECT (a success code) and
    // no connection when the sink lacks the interface.
    virtual HRESULT Advise(IUnknown* pUnk, std::uint32_t* pdwCookie) = 0;
    // [gui-thread, connected] Releases the sink; E_FAIL for an unknown cookie.
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
    // [gui-thread, connected] ppEnum out, counted: a new enumerator over the connections.
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

// Host: enumerator over one point's connections; holds a reference on the point.
struct IEnumConnections : IUnknown {
    static constexpr CFUUIDBytes iid = IID_IEnumConnections;

    // [gui-thread, connected] connections out: each pUnk counted (release it), with its cookie;
    // fetched out (may be null when count is 1).
    virtual HRESULT Next(std::uint32_t count, CONNECTDATA* connections, std::uint32_t* fetched) = 0;
    // [gui-thread, connected]
    virtual HRESULT Skip(std::uint32_t count) = 0;
    // [gui-thread, connected]
    virtual HRESULT Reset() = 0;
    // [gui-thread, connected] E_NOTIMPL.
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;

protected:
    ~IEnumConnections() = default;
};
