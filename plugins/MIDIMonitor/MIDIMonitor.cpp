/*
 * The MIDI Monitor component logs the events the host passes to it and keeps the settings its view
 * edits. Init creates the parts that answer the host's interfaces, and AggrQueryInterface hands
 * out each one. MPConnect connects to the host, lists its ports and advises their use. Settings
 * and the port list sit behind m_mutex with a dirty flag that the persist stream reads and clears.
 * The factories at the end create the component and its Qt page.
 */
#include "MIDIMonitor.h"

#include "MonitorView.h"
#include "TQtPropertyPage.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

constexpr CFUUIDBytes kClsid = NS_KAV::uuid(MIDI_MONITOR_CLSID);
constexpr CFUUIDBytes kPageClsid = NS_KAV::uuid(MIDI_MONITOR_PAGE);

} // namespace

// --- the component ------------------------------------------------------------------------------

CompMIDIMonitor::CompMIDIMonitor(const CFUUIDBytes& clsid)
    : TKAVComObject(nullptr, clsid, true)
    , m_clsid(clsid)
{
}

CompMIDIMonitor::~CompMIDIMonitor()
{
    // Init may stop partway, so each part is released only if it was created.
    for (IUnknown* part : std::initializer_list<IUnknown*>{m_setup, m_filter, m_pages, m_persist, m_sink})
        if (part)
            part->Release();
}

HRESULT CompMIDIMonitor::Init()
{
    // nothrow allocation yields null on failure instead of throwing; any null part makes Init
    // report E_OUTOFMEMORY.
    m_setup = new (std::nothrow) TInstanceSetupPart(this, kClsid);
    m_filter = new (std::nothrow) TEventFilterPart<CompMIDIMonitor>(this, MPEVENT_MASK_ALL);
    m_pages = new (std::nothrow) TOnePagePart(this, kPageClsid);
    m_persist = new (std::nothrow) CompMonitorPersistStream(this);
    m_sink = new (std::nothrow) TPortsChangedSinkPart<CompMIDIMonitor>(this);
    return m_setup && m_filter && m_pages && m_persist && m_sink ? S_OK : E_OUTOFMEMORY;
}

HRESULT CompMIDIMonitor::AggrQueryInterface(const CFUUIDBytes& riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMPInstanceSetup))
        return QueryPart(m_setup, riid, ppv);
    if (IsEqualIID(riid, IID_IMPEventFilter))
        return QueryPart(m_filter, riid, ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return QueryPart(m_pages, riid, ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return QueryPart(m_persist, riid, ppv);
    if (IsEqualIID(riid, IID_IMPNotificationSink))
        return QueryPart(m_sink, riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CompMIDIMonitor::MPConnect(IUnknown* host, IMPAsyncOutput*, _MPINITIALISE_MODE, std::uint32_t, std::uint32_t*)
{
    // Connecting with m_sink lets the host's notifications reach this component; the async output
    // is not used.
    m_host.connect(host, m_sink);
    refreshPorts();
    return S_OK;
}

HRESULT CompMIDIMonitor::MPDisconnect()
{
    m_host.disconnect();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Clearing the list and bumping m_portsGeneration makes a view that compares the counter
        // show no ports.
        m_ports.clear();
    }
    ++m_portsGeneration;
    return S_OK;
}

void CompMIDIMonitor::refreshPorts()
{
    std::vector<TMonitorPort> ports = m_host.ports(false);
    std::vector<CFUUIDBytes> used;
    // Identities are copied before the list is moved into m_ports.
    for (const TMonitorPort& port : ports)
        used.push_back(port.identity);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ports = std::move(ports);
    }
    ++m_portsGeneration;
    // Advised outside the lock, with every listed port marked as used under kUsageName.
    m_host.adviseUsages(static_cast<IMPInitialise*>(this), used, kUsageName);
}

std::vector<TMonitorPort> CompMIDIMonitor::ports()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports;
}

std::string CompMIDIMonitor::portName(std::uint32_t number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const TMonitorPort& port : m_ports)
        if (port.number == number)
            return port.name;
    // An unknown number gives an empty name.
    return std::string();
}

void CompMIDIMonitor::receive(const tagMPEVENT& event)
{
    // While paused, events are only counted, so the number not logged stays known.
    if (m_paused) {
        ++m_missed;
        return;
    }
    // Timestamps are microseconds since m_start.
    const auto now = std::chrono::steady_clock::now() - m_start;
    m_log.append(event, std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void CompMIDIMonitor::clear()
{
    m_log.clear();
    m_missed = 0;
}

TMonitorSettings CompMIDIMonitor::settings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void CompMIDIMonitor::setSettings(const TMonitorSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    // A user's change marks the settings unsaved; loadSettings below leaves them clean because
    // they match the stored document.
    m_dirty = true;
}

void CompMIDIMonitor::loadSettings(const TMonitorSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    m_dirty = false;
}

bool CompMIDIMonitor::dirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty;
}

void CompMIDIMonitor::clearDirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = false;
}

// --- IPersistStream -------------------------------------------------------------------------------

CompMonitorPersistStream::CompMonitorPersistStream(CompMIDIMonitor* outer)
    : TKAVComObject(outer, IID_IPersistStream, false)
    , m_monitor(outer)
{
}

HRESULT CompMonitorPersistStream::GetClassID(CFUUIDBytes* classID)
{
    if (!classID)
        return E_POINTER;
    *classID = m_monitor->clsid();
    return S_OK;
}

HRESULT CompMonitorPersistStream::IsDirty() { return m_monitor->dirty() ? S_OK : S_FALSE; }

HRESULT CompMonitorPersistStream::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    // The header says how much follows; read no further than that.
    std::vector<std::uint8_t> bytes(TMonitorSettings::headerSize());
    std::uint32_t done = 0, kinds = 0, count = 0;
    if (FAILED(stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done)) || done != bytes.size()
        || !TMonitorSettings::parseHeader(bytes.data(), kinds, count))
        return E_FAIL;
    // Each counted entry takes 16 bytes after the header; e.g. a count of 3 reads 48 more bytes.
    bytes.resize(bytes.size() + 16u * count);
    const std::uint32_t rest = 16u * count;
    done = 0;
    // With a count of 0 the second read is skipped.
    if (rest && (FAILED(stream->Read(bytes.data() + TMonitorSettings::headerSize(), rest, &done)) || done != rest))
        return E_FAIL;
    TMonitorSettings settings;
    // The settings are replaced only after the whole buffer has parsed, so a failed load keeps the
    // current ones.
    if (!settings.load(bytes.data(), bytes.size()))
        return E_FAIL;
    m_monitor->loadSettings(settings);
    return S_OK;
}

HRESULT CompMonitorPersistStream::Save(IStream* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    const std::vector<std::uint8_t> bytes = m_monitor->settings().save();
    std::uint32_t done = 0;
    const HRESULT hr = stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done);
    if (FAILED(hr))
        return hr;
    // A short write is a failure even when the stream reported success.
    if (done != bytes.size())
        return E_FAIL;
    // The dirty flag is cleared only on request and only after every byte has been written.
    if (clearDirty)
        m_monitor->clearDirty();
    return S_OK;
}

HRESULT CompMonitorPersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    *size = TMonitorSettings::headerSize() + 16u * TMonitorSettings::kMaxHiddenPorts;
    return S_OK;
}

// --- entry points ---------------------------------------------------------------------------------

KAV_EXPORT void* MIDIMonitorFactory(void*, const CFUUIDBytes* typeID)
{
    // Any type other than IMPInitialise gets null.
    if (!typeID || !IsEqualIID(*typeID, IID_IMPInitialise))
        return nullptr;
    IMPInitialise* component = KAVNewObject<CompMIDIMonitor>(kClsid);
    return static_cast<IUnknown*>(component);
}

KAV_EXPORT void* MIDIMonitorPageFactory(void*, const CFUUIDBytes* typeID)
{
    if (!typeID || !IsEqualIID(*typeID, IID_IPropertyPage))
        return nullptr;
    static constexpr TQtPageInfo kInfo{u"MIDI Monitor", u"The events on the Workspace's input ports", 720, 480};
    // The page is the generic Qt page showing MonitorView for this component, at 720 by 480.
    IPropertyPage* page = KAVNewObject<TQtPropertyPage<CompMIDIMonitor, MonitorView>>(kPageClsid, kInfo);
    return static_cast<IUnknown*>(page);
}

KAV_EXPORT_FACTORY_INSTANCE_HOOKS()
