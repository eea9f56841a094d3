/*
 * Implements the host context object that components see as their host. It aggregates the async
 * output, client services, time-info, Qt-host and connection-point parts and hands out their
 * interfaces through AggrQueryInterface. It owns the MIDI endpoints opened for components: inputs
 * sit in an unlocked map, and outputs sit in a map guarded by m_outputMapLock, with a per-port
 * recursive lock that orders a send against the port's release. Port lists for MPGetPorts are
 * built lazily from the workspace accessor and cached per direction until system ports change or a
 * new accessor is set. The final Release moves destruction onto the application thread.
 */
#include "ClientIUnknown.h"

#include "ClientIMPClientServices.h"
#include "TContextOwner.h"

#include "ClientIConnectionPointContainer.h"
#include "ClientIMPAsyncOutput.h"
#include "ClientIMPQTBasedHost.h"
#include "ClientIMPTimeInfo.h"
#include "KAVCallGuard.h"
#include "TAppMIDIIn.h"
#include "TAppMIDIOut.h"
#include "MIDIDriverFactory.h"
#include "THostPortEvents.h"
#include "TMIDIPortAccessor.h"
#include "TMIDIPortSpeeds.h"
#include "TMIDITransport.h"
#include "TUniMIDIPortAccessor.h"

#include <kav/KAVHelpers.h>

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <cstdlib>
#include <new>
#include <utility>

ClientIUnknown::ClientIUnknown(IUnknown* outer, const CFUUIDBytes& factoryID, bool registerFactory)
    : TKAVComObject(outer, factoryID, registerFactory)
{
}

HRESULT ClientIUnknown::Init()
{
    m_owner.store(nullptr, std::memory_order_release);
    IUnknown* self = this;
    m_output = KAVNewObject<ClientIMPAsyncOutput>(self, IID_IMPAsyncOutput, false);
    m_services = KAVNewObject<ClientIMPClientServices>(self, IID_IMPClientServices, false);
    m_timeInfo = KAVNewObject<ClientIMPTimeInfo>(self, IID_IMPTimeInfo, false);
    m_qtHost = KAVNewObject<ClientIMPQTBasedHost>(self, IID_IMPQTBasedHost, false);
    m_connections = KAVNewObject<ClientIConnectionPointContainer>(self, IID_IConnectionPointContainer, false);
    // Parts created before a failure stay set; the destructor releases whichever pointers are
    // non-null.
    if (!m_output || !m_services || !m_timeInfo || !m_qtHost || !m_connections)
        return E_OUTOFMEMORY;
    // The output part finds this object as its dispatch when it is created; say it anyway,
    // so the routing does not depend on how the part looks at its outer object.
    m_output->setOutputDispatch(this);

    // Components can advise sinks only for these two interfaces; ProxyMPNotify walks the first
    // one's list.
    m_connections->AddAvailableConnectionPoint(&IID_IMPNotificationSink);
    m_connections->AddAvailableConnectionPoint(&IID_IMPAdvisable);

    m_portData[0] = {};
    m_portData[1] = {};
    m_workspacePorts = nullptr;
    // This object owns the accessor, and the destructor deletes it.
    m_portAccessor = createPortAccessor();
    // The callback may drop the cached port lists; m_portEvents is deleted in the destructor
    // before the accessor that the callback reads.
    m_portEvents = new THostPortEvents([this] { return refreshSystemPorts(); });
    return S_OK;
}

ClientIUnknown::~ClientIUnknown()
{
    // Clearing the owner first stops owner lookups while the endpoints close.
    m_owner.store(nullptr, std::memory_order_release);

    // releasePort removes the key each time, so these loops end once all endpoints are closed;
    // outputs take the same cancel-and-wait path as a normal release.
    while (!m_inputs.isEmpty())
        releasePort(0, m_inputs.firstKey());
    while (!m_outputs.isEmpty())
        releasePort(1, m_outputs.firstKey());

    {
        std::lock_guard<std::recursive_mutex> lock(m_outputMapLock);
        // This is the only place port locks are deleted, after every output endpoint is gone. That
        // is what lets midiOutDispatch use a lock pointer outside the map lock.
        qDeleteAll(m_outputLocks);
        m_outputLocks.clear();
    }

    delete m_portEvents;
    m_portEvents = nullptr;
    disposeMPPortData();
    delete m_portAccessor;
    m_portAccessor = nullptr;

    // Our count is zero now (KAVNewObject makes it so, too, when Init failed), so each
    // part's Release destroys the part instead of handing it back to us.
    __atomic_store_n(&refCount, 0, __ATOMIC_RELEASE);
    if (m_output)
        m_output->setOutputDispatch(nullptr);
    // Parts are released in the reverse order of their creation in Init.
    if (m_connections)
        m_connections->Release();
    if (m_qtHost)
        m_qtHost->Release();
    if (m_timeInfo)
        m_timeInfo->Release();
    if (m_services)
        m_services->Release();
    if (m_output)
        m_output->Release();
    m_connections = nullptr;
    m_qtHost = nullptr;
    m_timeInfo = nullptr;
    m_services = nullptr;
    m_output = nullptr;
}

std::uint32_t ClientIUnknown::Release()
{
    // When aggregated, the outer object's count governs this object's lifetime.
    if (pOuter)
        return TKAVComObject::Release();
    const std::uint32_t count = InterlockedExchangeAdd(&refCount, -1);
    COMPRINTF("%s::Release() yields:%d", kClassName, static_cast<int>(count));
    if (count != 0)
        return count;
    QCoreApplication* app = QCoreApplication::instance();
    // A final Release on a MIDI pusher thread queues the deletion to the application thread's
    // event loop and returns 0 at once.
    if (app && QThread::currentThread() != app->thread()) {
        // Destroying here could wait for the very pusher thread this call runs on.
        QMetaObject::invokeMethod(app, [this] { delete this; }, Qt::QueuedConnection);
        return 0;
    }
    // With no application object, or on its thread, deletion is immediate.
    delete this;
    return 0;
}

HRESULT ClientIUnknown::AggrQueryInterface(const CFUUIDBytes& riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Parts are asked in a fixed order, and the first to fill ppv wins.
    if (SUCCEEDED(QueryPart(m_output, riid, ppv)) && *ppv)
        return S_OK;
    if (SUCCEEDED(QueryPart(m_services, riid, ppv)) && *ppv)
        return S_OK;
    // If the services part did not answer the older IID itself, the same object is returned as
    // IMPClientServices2, with a reference added for the caller.
    if (m_services && IsEqualIID(riid, IID_IMPClientServices)) {
        m_services->AddRef();
        *ppv = static_cast<IMPClientServices2*>(m_services);
        return S_OK;
    }
    if (SUCCEEDED(QueryPart(m_qtHost, riid, ppv)) && *ppv)
        return S_OK;
    if (SUCCEEDED(QueryPart(m_timeInfo, riid, ppv)) && *ppv)
        return S_OK;
    if (SUCCEEDED(QueryPart(m_connections, riid, ppv)) && *ppv)
        return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT ClientIUnknown::ProxyMPNotify(const tagMPMSG& message)
{
    // Without a container or a list for the sink IID, the result is E_FAIL.
    const TConnectionList* live = m_connections ? m_connections->GetConnections(&IID_IMPNotificationSink) : nullptr;
    if (!live)
        return E_FAIL;
    // A sink may advise or unadvise from inside MPNotify: walk a copy.
    const TConnectionList connections = *live;
    for (const auto& connection : connections) {
        if (connection && connection->sink()) {
            auto* sink = static_cast<IMPNotificationSink*>(connection->sink());
            // Each sink's result is ignored, so one failing sink does not stop the others and the
            // call still returns S_OK.
            kavCall(QStringLiteral("notification sink"), "MPNotify", [&] { return sink->MPNotify(message); });
        }
    }
    return S_OK;
}

// --- output -------------------------------------------------------------------------------

HRESULT ClientIUnknown::midiOutDispatch(const tagMPEVENT& event, _MPASYNC_MODE mode)
{
    // Modes with bit 0 clear are accepted and send nothing: mode 2 returns S_OK at once, while
    // mode 3 sends.
    if ((static_cast<std::uint32_t>(mode) & 1u) == 0)
        return S_OK;

    std::recursive_mutex* portLock = nullptr;
    {
        std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
        // The map lock is dropped before the port lock is taken, so a long send never blocks map
        // users.
        portLock = m_outputLocks.value(event.port, nullptr);
    }
    if (!portLock)
        return E_FAIL;

    // Port locks live until destruction, so this one cannot go away under us; holding it
    // keeps releasePort from deleting the endpoint while it sends.
    std::lock_guard<std::recursive_mutex> sendLock(*portLock);
    TAppMIDIOut* endpoint = nullptr;
    {
        std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
        // The second lookup runs under the port lock: if releaseOutputPort took the endpoint out
        // meanwhile, it finds null and returns E_FAIL.
        endpoint = m_outputs.value(event.port, nullptr);
    }
    if (!endpoint)
        return E_FAIL;
    // The endpoint's result goes back to the component: an event it cannot convert or a
    // driver that fails is not a success.
    return endpoint->midiOut(event);
}

// --- ports ----------------------------------------------------------------------------------

bool ClientIUnknown::requestPort(int direction, std::uint32_t port)
{
    // Port 0 is never opened in either direction.
    if (port == 0)
        return false;
    // Direction 0 means input; any other value means output.
    return direction == 0 ? requestInputPort(port) : requestOutputPort(port);
}

bool ClientIUnknown::requestInputPort(std::uint32_t port)
{
    // An already open port counts as success; repeated requests share one endpoint.
    if (m_inputs.contains(port))
        return true;
    TAppMIDIIn* endpoint = createInputEndpoint();
    if (!endpoint)
        return false;
    // The namer asks the owner window only when it is called, so it follows whatever owner is set
    // at that time.
    endpoint->setFilterNamer([this](IMPEventFilter* filter) {
        QString name;
        if (TContextOwner* window = owner())
            window->eventFilterComponentName(filter, name);
        return name;
    });
    // The owner's current filters are attached before the port opens.
    if (TContextOwner* window = owner()) {
        const QList<IMPEventFilter*> filters = window->wrapperEventFilters();
        for (IMPEventFilter* filter : filters)
            endpoint->attachEventFilter(filter);
    }
    // A failed open destroys the endpoint and leaves m_inputs unchanged.
    if (!endpoint->openPort(port)) {
        delete endpoint;
        return false;
    }
    m_inputs.insert(port, endpoint);
    return true;
}

bool ClientIUnknown::requestOutputPort(std::uint32_t port)
{
    std::recursive_mutex* newLock = nullptr;
    {
        std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
        if (m_outputs.contains(port))
            return true;
        // A lock left from an earlier open of this port is reused, since releaseOutputPort never
        // removes locks.
        if (!m_outputLocks.contains(port)) {
            newLock = new (std::nothrow) std::recursive_mutex;
            if (!newLock)
                return false;
        }
    }
    // The endpoint is created and opened without the map lock held; the map is touched again only
    // to insert.
    TAppMIDIOut* endpoint = createOutputEndpoint();
    if (!endpoint || !endpoint->openPort(port)) {
        delete endpoint;
        delete newLock;
        return false;
    }
    endpoint->transport()->setOutputPacing(outputPacing(port));
    std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
    // The lock is inserted together with the endpoint, so each endpoint in m_outputs has a port
    // lock.
    if (newLock)
        m_outputLocks.insert(port, newLock);
    m_outputs.insert(port, endpoint);
    return true;
}

TMIDIPacing ClientIUnknown::outputPacing(std::uint32_t port) const
{
    // Without an accessor, or when no output UUID maps to this port number, DIN pacing is used.
    if (!m_portAccessor)
        return TMIDIPacing::din();
    QList<QUuid> ids;
    // Direction 1 lists the output UUIDs, and each one is matched to the port number through
    // portID, which loads that UUID's saved speeds.
    m_portAccessor->qUuids(1, ids);
    for (const QUuid& id : ids) {
        if (m_portAccessor->portID(id) == static_cast<int>(port))
            return TMIDIPortSpeeds::load(id);
    }
    return TMIDIPacing::din();
}

void ClientIUnknown::refreshOutputPacing()
{
    // Only this (GUI) thread adds or removes endpoints, so they stay valid here.
    QMap<std::uint32_t, TAppMIDIOut*> outputs;
    {
        std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
        // The map is copied under the lock, then iterated without it, so the accessor lookups in
        // outputPacing never hold the map lock.
        outputs = m_outputs;
    }
    for (auto it = outputs.cbegin(); it != outputs.cend(); ++it) {
        if (TMIDITransport* transport = it.value()->transport())
            transport->setOutputPacing(outputPacing(it.key()));
    }
}

void ClientIUnknown::releasePort(int direction, std::uint32_t port)
{
    if (direction == 0)
        releaseInputPort(port);
    else
        releaseOutputPort(port);
}

void ClientIUnknown::releaseInputPort(std::uint32_t port)
{
    TAppMIDIIn* endpoint = m_inputs.take(port);
    // take gives null for an unknown port, and deleting null does nothing.
    delete endpoint; // closes the input; no delivery runs afterwards
}

void ClientIUnknown::releaseOutputPort(std::uint32_t port)
{
    std::recursive_mutex* portLock = nullptr;
    TAppMIDIOut* endpoint = nullptr;
    {
        // Out of the map first, so no new send starts on it; a paced dump in progress is
        // cancelled, or it would hold the port lock for its whole wire time.
        std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
        endpoint = m_outputs.take(port);
        if (!endpoint)
            return;
        portLock = m_outputLocks.value(port, nullptr);
        // Cancelling under the map lock ends a paced dump before this call waits on the port lock.
        if (TMIDITransport* transport = endpoint->transport())
            transport->cancelOutput();
    }
    if (portLock) {
        // A send in progress (it found the endpoint before it left the map) ends first.
        std::lock_guard<std::recursive_mutex> sendLock(*portLock);
    }
    delete endpoint;
}

bool ClientIUnknown::isPortActive(int direction, std::uint32_t port) const
{
    // Only the output map is guarded by m_outputMapLock; the input map is read without a lock.
    if (direction == 0)
        return m_inputs.contains(port);
    std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
    return m_outputs.contains(port);
}

int ClientIUnknown::openPortCount(int direction) const
{
    if (direction == 0)
        return static_cast<int>(m_inputs.size());
    std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
    return static_cast<int>(m_outputs.size());
}

bool ClientIUnknown::hasOutputLock(std::uint32_t port) const
{
    std::lock_guard<std::recursive_mutex> mapLock(m_outputMapLock);
    return m_outputLocks.contains(port);
}

void ClientIUnknown::setEndpointFactory(TAppMIDITransportSource::EndpointFactory factory)
{
    m_endpointFactory = std::move(factory);
}

TMIDIPortAccessor* ClientIUnknown::createPortAccessor()
{
    return MIDIPortAccessor();
}

TAppMIDIIn* ClientIUnknown::createInputEndpoint()
{
    // With nothrow, an allocation failure gives null, which requestInputPort treats as a failed
    // request.
    return new (std::nothrow) TAppMIDIIn(m_endpointFactory);
}

TAppMIDIOut* ClientIUnknown::createOutputEndpoint()
{
    return new (std::nothrow) TAppMIDIOut(m_endpointFactory);
}

// --- event filters -----------------------------------------------------------------------

void ClientIUnknown::attachEventFilter(IMPEventFilter* filter)
{
    if (!filter)
        return;
    // This reaches only the inputs open now; ports opened later receive the owner's filters in
    // requestInputPort.
    for (TAppMIDIIn* endpoint : std::as_const(m_inputs))
        endpoint->attachEventFilter(filter);
}

void ClientIUnknown::detachEventFilter(IMPEventFilter* filter)
{
    if (!filter)
        return;
    for (TAppMIDIIn* endpoint : std::as_const(m_inputs))
        endpoint->detachEventFilter(filter);
}

// --- port lists ---------------------------------------------------------------------------

const tagMPPORTDATA& ClientIUnknown::MPPortData(int direction)
{
    // Any nonzero direction shares slot 1.
    tagMPPORTDATA& data = m_portData[direction == 0 ? 0 : 1];
    // Count 0 means the list was never built or has been freed. With no workspace accessor the
    // empty list is returned, and a direction with no ports is asked for again on each call.
    if (data.count == 0 && m_workspacePorts) {
        freePortData(data); // an empty list from an earlier build may still hold an array
        m_workspacePorts->MPGetPorts(direction == 0 ? 0 : 1, &data);
    }
    return data;
}

HRESULT ClientIUnknown::MPGetPorts(int direction, tagMPPORTDATA* out)
{
    if (!out)
        return E_POINTER;
    out->count = 0;
    out->ports = nullptr;
    // The lock spans building and copying, so a refresh cannot free the cache in the middle of a
    // copy.
    std::lock_guard<std::recursive_mutex> lock(m_portListLock);
    const tagMPPORTDATA& data = MPPortData(direction);
    if (data.count == 0 || !data.ports)
        return S_OK;
    // The caller gets its own malloc'd array, and below each name becomes a new OLE string, so no
    // pointer is shared with the cache.
    auto* ports = static_cast<tagMPPORT*>(std::malloc(sizeof(tagMPPORT) * data.count));
    // When allocation fails the caller sees an empty list with S_OK.
    if (!ports)
        return S_OK;
    for (std::uint32_t i = 0; i < data.count; ++i) {
        ports[i] = data.ports[i];
        ports[i].name = CreateOLEString(data.ports[i].name);
    }
    out->ports = ports;
    out->count = data.count;
    return S_OK;
}

void ClientIUnknown::freePortData(tagMPPORTDATA& data)
{
    if (data.ports) {
        // Each name is freed before the array that holds it.
        for (std::uint32_t i = 0; i < data.count; ++i)
            std::free(data.ports[i].name);
        std::free(data.ports);
    }
    data.ports = nullptr;
    // Resetting count to 0 marks the list for a rebuild by MPPortData.
    data.count = 0;
}

TSystemPortsChange ClientIUnknown::refreshSystemPorts()
{
    // Only a TUniMIDIPortAccessor can refresh; any other accessor reports an empty change.
    auto* registry = dynamic_cast<TUniMIDIPortAccessor*>(m_portAccessor);
    if (!registry)
        return {};
    TSystemPortsChange change = registry->refresh();
    // The caches are dropped only when something changed; the next MPGetPorts rebuilds them.
    if (!change.isEmpty())
        disposeMPPortData();
    return change;
}

void ClientIUnknown::disposeMPPortData()
{
    // This takes the same lock as MPGetPorts, so no copy is running while the lists are freed.
    std::lock_guard<std::recursive_mutex> lock(m_portListLock);
    freePortData(m_portData[0]);
    freePortData(m_portData[1]);
}

void ClientIUnknown::setWorkspacePorts(TMIDIPortAccessor* ports)
{
    std::lock_guard<std::recursive_mutex> lock(m_portListLock);
    // A new accessor invalidates both cached lists.
    m_workspacePorts = ports;
    freePortData(m_portData[0]);
    freePortData(m_portData[1]);
}

// --- owner and services ------------------------------------------------------------------

CKAVWrapper* ClientIUnknown::wrapperObject(IUnknown* component) const
{
    TContextOwner* window = owner();
    // Without an owner window these lookups give null or false.
    return window ? window->wrapperObject(component) : nullptr;
}

bool ClientIUnknown::wrapperComponentName(IUnknown* component, QString& name) const
{
    TContextOwner* window = owner();
    return window ? window->wrapperComponentName(component, name) : false;
}

bool ClientIUnknown::portInUse(const QUuid& port) const
{
    // Once the services part is released in the destructor, queries answer false or an empty name.
    return m_services ? m_services->portInUse(port) : false;
}

QString ClientIUnknown::nickNameForPortId(const QUuid& port) const
{
    return m_services ? m_services->nickNameForPortId(port) : QString();
}

void ClientIUnknown::advisePortFree(IUnknown* component)
{
    if (m_services)
        m_services->advisePortFree(component);
}

IMPAsyncOutput* ClientIUnknown::asyncOutput() const
{
    // The pointer is returned without a reference added.
    return m_output;
}
