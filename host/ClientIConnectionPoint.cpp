/*
 * Keeps the sinks advised for one connection interface. Advise asks each sink for that interface
 * and stores the answer with a cookie one above the last one issued. Unadvise drops the entry
 * whose cookie matches. Cookies count up for the point's life and start over only when Init resets
 * the counter. EnumConnections gives a new enumerator that holds a reference on this point and
 * reads its live list, and the container is reached through pOuter.
 */
#include "ClientIConnectionPoint.h"

#include "ClientIEnumConnections.h"
#include "NS_Utilities.h"

#include <new>
#include <utility>

namespace {
constexpr const char* kSource = "ClientIConnectionPoint.cpp";
}

ClientIConnectionPoint::ClientIConnectionPoint(IUnknown* outer, const CFUUIDBytes& factoryID,
                                               bool registerFactory)
    : TKAVComObject(outer, factoryID, registerFactory)
{
}

ClientIConnectionPoint::~ClientIConnectionPoint()
{
    // Sinks are released outside the list, in case a sink's release calls back into us.
    TConnectionList doomed;
    // Swapping first leaves m_connections empty before any sink is released, so a callback that
    // reads the list finds nothing half-destroyed.
    doomed.swap(m_connections);
    doomed.clear();
}

HRESULT ClientIConnectionPoint::Init()
{
    m_connections.clear();
    // After this the next Advise hands out cookie 1 again.
    m_cookieCounter = 0;
    return S_OK;
}

HRESULT ClientIConnectionPoint::GetConnectionInterface(CFUUIDBytes* pIID)
{
    MW_ASSERT_TEXT(pIID != nullptr, "pIID", kSource);
    if (!pIID)
        return E_POINTER;
    *pIID = m_iid;
    return S_OK;
}

HRESULT ClientIConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
{
    // The container is the outer object this point is a part of.
    auto* container = pOuter ? dynamic_cast<IConnectionPointContainer*>(pOuter) : nullptr;
    MW_ASSERT_TEXT(container != nullptr, "pOuter != NULL", kSource);
    MW_ASSERT_TEXT(ppCPC != nullptr, "ppCPC", kSource);
    if (!ppCPC)
        return E_POINTER;
    *ppCPC = nullptr;
    if (!container)
        return E_FAIL;
    container->AddRef();
    *ppCPC = container;
    return S_OK;
}

HRESULT ClientIConnectionPoint::Advise(IUnknown* pUnk, std::uint32_t* pdwCookie)
{
    MW_ASSERT_TEXT(pdwCookie != nullptr, "pdwCookie", kSource);
    MW_ASSERT_TEXT(pUnk != nullptr, "pUnk", kSource);
    if (!pdwCookie || !pUnk)
        return E_POINTER;

    // The host calls the sink through the interface asked for here, never through pUnk.
    void* sink = nullptr;
    const HRESULT hr = pUnk->QueryInterface(m_iid, &sink);
    if (FAILED(hr))
        return MP_S_CANNOTCONNECT;
    // A success that returns no pointer is treated like a failed query.
    if (!sink)
        return MP_S_CANNOTCONNECT;

    // The counter moves only after the entry is stored, so a failed allocation leaves no gap. With
    // the counter at 3, this attempt and the next both use cookie 4.
    const std::uint32_t cookie = m_cookieCounter + 1;
    try {
        m_connections.push_back(std::make_shared<ClientConnection>(static_cast<IUnknown*>(sink), cookie));
    } catch (const std::bad_alloc&) {
        // No ClientConnection took over the reference QueryInterface added, so it is given back
        // here.
        static_cast<IUnknown*>(sink)->Release();
        return E_OUTOFMEMORY;
    }
    m_cookieCounter = cookie;
    *pdwCookie = cookie;
    return S_OK;
}

HRESULT ClientIConnectionPoint::Unadvise(std::uint32_t cookie)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (*it && (*it)->cookie() == cookie) {
            // Out of the list first: the sink's release may call back into this point.
            std::shared_ptr<ClientConnection> removed = std::move(*it);
            m_connections.erase(it);
            removed.reset();
            return S_OK;
        }
    }
    // An unknown cookie fails, and so does a second Unadvise of the same cookie.
    return E_FAIL;
}

HRESULT ClientIConnectionPoint::EnumConnections(IEnumConnections** ppEnum)
{
    MW_ASSERT_TEXT(ppEnum != nullptr, "ppEnum", kSource);
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    // Created with no outer object; the enumerator adds its own reference on this point, so the
    // point outlives it.
    auto* enumerator = KAVNewObject<ClientIEnumConnections>(nullptr, IID_IEnumConnections, false, this);
    if (!enumerator)
        return E_OUTOFMEMORY;
    *ppEnum = enumerator;
    return S_OK;
}
