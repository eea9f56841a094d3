/*
 * Implements the Generic Synth Editor component, an aggregate that hands each host interface to a
 * separately allocated part object. The shared state (the TControlPanel, chosen port number and
 * identity, host port list, output interface and dirty flag) lives in CompGenericSynth under
 * m_mutex. Each accessor takes the lock for only as long as it needs it and releases it before
 * calling into the host or the output. m_generation counts visible panel changes and
 * m_portsGeneration counts port list changes. The persist-stream part saves and loads the panel
 * bytes, and the total-recall part sends every control value to the output.
 */
#include "GenericSynthEditor.h"

#include "GenericSynthEditorView.h"
#include "TQtPropertyPage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

// kClsid is handed to the setup part and to the component factory; kPageClsid names the property
// page and its factory.
constexpr CFUUIDBytes kClsid = NS_KAV::uuid(GENERIC_SYNTH_EDITOR_CLSID);
constexpr CFUUIDBytes kPageClsid = NS_KAV::uuid(GENERIC_SYNTH_EDITOR_PAGE);

// The largest saved panel: the header, four groups and 32 controls with names of 32 bytes.
constexpr std::uint32_t kSavedSizeMax = 24 + 1 + 4 * 33 + 1 + 32 * (33 + 12);

// Synchronization results other than success and cancel.
constexpr HRESULT kErrCannotFetch = 1;
// These codes are returned by MPSynchronize and turned into text by MPGetErrorText.
constexpr HRESULT kErrNotConnected = 2;
constexpr HRESULT kErrSendFailed = 3;

// Returns text from CreateOLEString; MPSynchronize hands its result to std::free after use.
char16_t* olestring(std::u16string_view text) { return CreateOLEString(text); }

} // namespace

// --- the component ------------------------------------------------------------------------------

CompGenericSynth::CompGenericSynth(const CFUUIDBytes& clsid)
    : TKAVComObject(nullptr, clsid, true)
    , m_clsid(clsid)
{
}

// Skips parts that are null, which happens when Init failed partway, and releases the output
// reference taken in MPConnect.
CompGenericSynth::~CompGenericSynth()
{
    for (IUnknown* part : std::initializer_list<IUnknown*>{m_setup, m_persist, m_filter, m_pages, m_recall, m_sink})
        if (part)
            part->Release();
    if (m_output)
        m_output->Release();
}

// nothrow allocation: if any part fails the result is E_OUTOFMEMORY, and the parts already made
// are released by the destructor.
HRESULT CompGenericSynth::Init()
{
    m_setup = new (std::nothrow) TInstanceSetupPart(this, kClsid);
    m_persist = new (std::nothrow) CompGSEPersistStream(this);
    m_filter = new (std::nothrow) TEventFilterPart<CompGenericSynth>(this, MPEVENT_CONTROL);
    m_pages = new (std::nothrow) TOnePagePart(this, kPageClsid);
    m_recall = new (std::nothrow) CompGSETotalRecall(this);
    m_sink = new (std::nothrow) TPortsChangedSinkPart<CompGenericSynth>(this);
    return m_setup && m_persist && m_filter && m_pages && m_recall && m_sink ? S_OK : E_OUTOFMEMORY;
}

// Each supported interface goes to the part that implements it; anything else clears *ppv and
// returns E_NOINTERFACE.
HRESULT CompGenericSynth::AggrQueryInterface(const CFUUIDBytes& riid, void** ppv)
{
    if (IsEqualIID(riid, IID_IMPInstanceSetup))
        return QueryPart(m_setup, riid, ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return QueryPart(m_persist, riid, ppv);
    if (IsEqualIID(riid, IID_IMPEventFilter))
        return QueryPart(m_filter, riid, ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return QueryPart(m_pages, riid, ppv);
    if (IsEqualIID(riid, IID_IMPTotalRecall))
        return QueryPart(m_recall, riid, ppv);
    if (IsEqualIID(riid, IID_IMPNotificationSink))
        return QueryPart(m_sink, riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The new output is AddRef'd before it is swapped in, and the old one is released after the lock
// is dropped. The host connection must exist before refreshPorts asks it for ports.
HRESULT CompGenericSynth::MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE, std::uint32_t,
                                    std::uint32_t*)
{
    if (output)
        output->AddRef();
    IMPAsyncOutput* old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::exchange(m_output, output);
    }
    if (old)
        old->Release();
    m_host.connect(host, m_sink);
    refreshPorts();
    return S_OK;
}

// Disconnects the host first, then drops the output and the port list so that no later send finds
// them.
HRESULT CompGenericSynth::MPDisconnect()
{
    m_host.disconnect();
    IMPAsyncOutput* output;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        output = std::exchange(m_output, nullptr);
        m_ports.clear();
    }
    if (output)
        output->Release();
    ++m_portsGeneration;
    return S_OK;
}

// Called with m_mutex held by every caller here. m_dirty answers IsDirty, while m_generation
// counts every change.
void CompGenericSynth::changed()
{
    m_dirty = true;
    ++m_generation;
}

TControlPanel CompGenericSynth::panel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_panel;
}

// A learned assignment counts as a change even when no value moved.
void CompGenericSynth::receive(const tagMPEVENT& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const TControlPanel::TReceived received = m_panel.receive(event);
    if (!received.changed.empty() || received.learned >= 0)
        changed();
}

// The lock is released before sendControl, which takes m_mutex itself; holding it across the call
// would deadlock on a std::mutex.
void CompGenericSynth::setValue(std::size_t index, int value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_panel.setValue(index, value))
            return;
        changed();
    }
    sendControl(index);
}

void CompGenericSynth::setAssignment(std::size_t index, const TControlAssignment& assignment)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_panel.setAssignment(index, assignment))
        changed();
}

void CompGenericSynth::startLearn(std::size_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Learn state is not saved, so it bumps only m_generation and never marks the panel dirty.
    m_panel.startLearn(index);
    ++m_generation;
}

void CompGenericSynth::cancelLearn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_panel.cancelLearn();
    ++m_generation;
}

// The event is built under the lock and sent without it. output() returns an AddRef'd pointer,
// which is released after the send.
bool CompGenericSynth::sendControl(std::size_t index)
{
    tagMPEVENT event;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index >= m_panel.controls.size())
            return false;
        event = m_panel.eventFor(index, m_port);
    }
    IMPAsyncOutput* out = output();
    if (!out)
        return false;
    const HRESULT hr = out->MPOutput(event, MPASYNC_SENDNOW);
    out->Release();
    return SUCCEEDED(hr);
}

// Called with m_mutex held. An empty port list leaves m_port as is. Otherwise the port whose
// identity equals the stored one wins. A default-constructed identity never matches, so it falls
// to the first listed port.
void CompGenericSynth::resolvePort()
{
    if (m_ports.empty())
        return; // a host that lists nothing: keep the number we have
    const CFUUIDBytes none{};
    for (const TComponentPort& port : m_ports)
        if (!IsEqualIID(m_portIdentity, none) && IsEqualIID(port.identity, m_portIdentity)) {
            m_port = port.number;
            return;
        }
    m_port = m_ports.front().number;
}

// Ports are fetched before taking the lock, and adviseUsages runs after releasing it. Only the
// identities of ports whose number equals the resolved m_port are reported.
void CompGenericSynth::refreshPorts()
{
    std::vector<TComponentPort> ports = m_host.ports(true);
    std::vector<CFUUIDBytes> used;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ports = std::move(ports);
        resolvePort();
        for (const TComponentPort& port : m_ports)
            if (port.number == m_port)
                used.push_back(port.identity);
    }
    ++m_portsGeneration;
    m_host.adviseUsages(static_cast<IMPInitialise*>(this), used, kUsageName);
}

std::vector<TComponentPort> CompGenericSynth::outputPorts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ports;
}

// The identity is stored (and marked dirty) first, so that refreshPorts resolves m_port from it.
void CompGenericSynth::setOutputPort(const CFUUIDBytes& identity)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_portIdentity = identity;
        changed();
    }
    refreshPorts();
}

std::uint32_t CompGenericSynth::outputPortNumber()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_port;
}

CFUUIDBytes CompGenericSynth::outputPortIdentity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_portIdentity;
}

std::vector<std::uint8_t> CompGenericSynth::save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_panel.save(m_port, m_portIdentity);
}

// Loads into a separate panel so a damaged stream leaves the current one as it was. Dirty is
// cleared because the state now equals what was stored.
bool CompGenericSynth::load(const TControlReader& read)
{
    TControlPanel panel = TControlPanel::defaults();
    std::uint32_t port = 0;
    CFUUIDBytes identity{};
    if (!panel.load(read, port, identity))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_panel = std::move(panel);
    m_port = port;
    m_portIdentity = identity;
    resolvePort();
    m_dirty = false;
    ++m_generation;
    return true;
}

// The identity is reset, so when the host lists ports, resolvePort replaces the loaded port number
// with the first listed port.
bool CompGenericSynth::loadEarlier(const std::uint8_t* bytes, std::size_t size)
{
    TControlPanel panel;
    std::uint32_t port = 0;
    if (!panel.loadEarlier(bytes, size, port))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_panel = std::move(panel);
    m_port = port;
    m_portIdentity = CFUUIDBytes{};
    resolvePort();
    m_dirty = false;
    ++m_generation;
    return true;
}

bool CompGenericSynth::dirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty;
}

void CompGenericSynth::clearDirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = false;
}

// The caller owns the returned reference and must Release it; null when not connected.
IMPAsyncOutput* CompGenericSynth::output()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_output)
        m_output->AddRef();
    return m_output;
}

// --- IPersistStream -------------------------------------------------------------------------------

CompGSEPersistStream::CompGSEPersistStream(CompGenericSynth* outer)
    : TKAVComObject(outer, IID_IPersistStream, false)
    , m_synth(outer)
{
}

HRESULT CompGSEPersistStream::GetClassID(CFUUIDBytes* classID)
{
    if (!classID)
        return E_POINTER;
    *classID = m_synth->clsid();
    return S_OK;
}

HRESULT CompGSEPersistStream::IsDirty() { return m_synth->dirty() ? S_OK : S_FALSE; }

HRESULT CompGSEPersistStream::Load(IStream* stream)
{
    if (!stream)
        return E_POINTER;
    // Read piece by piece, exactly what the saved form says: the stream goes on with what
    // the host stored after us. The first four bytes tell this form from the earlier one.
    std::uint8_t magic[4];
    std::size_t used = 0;
    // Example: load first asks for 24 bytes. The 4 magic bytes come from the buffer and the other
    // 20 from the stream, and a short stream read fails the request.
    auto read = [&](std::uint8_t* into, std::size_t count) {
        if (used < sizeof magic) { // the magic was read already: hand it out first
            const std::size_t n = std::min(count, sizeof magic - used);
            std::memcpy(into, magic + used, n);
            used += n;
            into += n;
            count -= n;
        }
        std::uint32_t done = 0;
        return count == 0
            || (SUCCEEDED(stream->Read(into, static_cast<std::uint32_t>(count), &done)) && done == count);
    };
    std::uint32_t done = 0;
    if (FAILED(stream->Read(magic, sizeof magic, &done)) || done != sizeof magic)
        return E_FAIL;
    // The earlier form has a fixed size of 153 bytes, so the remaining 149 are read in one go.
    if (std::memcmp(magic, "GSE1", 4) == 0) {
        std::uint8_t earlier[TControlPanel::kEarlierSize];
        std::memcpy(earlier, magic, sizeof magic);
        done = 0;
        const auto rest = static_cast<std::uint32_t>(sizeof earlier - sizeof magic);
        if (FAILED(stream->Read(earlier + sizeof magic, rest, &done)) || done != rest)
            return E_FAIL;
        return m_synth->loadEarlier(earlier, sizeof earlier) ? S_OK : E_FAIL;
    }
    return m_synth->load(read) ? S_OK : E_FAIL; // damaged: keep what we have
}

// Dirty is cleared only when the caller asks and every byte was written; a short write returns
// E_FAIL with the flag untouched.
HRESULT CompGSEPersistStream::Save(IStream* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    const std::vector<std::uint8_t> bytes = m_synth->save();
    std::uint32_t done = 0;
    const HRESULT hr = stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done);
    if (FAILED(hr))
        return hr;
    if (done != bytes.size())
        return E_FAIL;
    if (clearDirty)
        m_synth->clearDirty();
    return S_OK;
}

// 24 + 1 + 4 * 33 + 1 + 32 * 45 = 1598 bytes, with 45 being a name length byte, 32 name bytes and
// 12 bytes of fields.
HRESULT CompGSEPersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    if (!size)
        return E_POINTER;
    *size = kSavedSizeMax;
    return S_OK;
}

// --- IMPTotalRecall -------------------------------------------------------------------------------

CompGSETotalRecall::CompGSETotalRecall(CompGenericSynth* outer)
    : TKAVComObject(outer, IID_IMPTotalRecall, false)
    , m_synth(outer)
{
}

// m_cancel is reset at each start and checked before each send. Only direction 1 is served. The
// panel and port are snapshots, so no lock is held while sending. Progress reports i + 1 of the
// control count after each event.
HRESULT CompGSETotalRecall::MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress, std::int32_t)
{
    m_cancel = false;
    if (direction != 1)
        return kErrCannotFetch; // a generic editor has no dump request to ask the device with
    IMPAsyncOutput* output = m_synth->output();
    if (!output)
        return kErrNotConnected;

    // Every value, in panel order; the host paces what it sends to the port.
    const TControlPanel panel = m_synth->panel();
    const std::uint32_t port = m_synth->outputPortNumber();
    const auto total = static_cast<std::int32_t>(panel.controls.size());
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        if (m_cancel) {
            result = MP_SYNC_CANCELLED;
            break;
        }
        if (FAILED(output->MPOutput(panel.eventFor(i, port), MPASYNC_SENDNOW))) {
            result = kErrSendFailed;
            break;
        }
        if (progress) {
            char16_t* text = olestring(u"Sending controls");
            progress->MPProgress(m_synth, static_cast<std::int32_t>(i + 1), total, text);
            std::free(text);
        }
    }
    output->Release();
    return result;
}

// Every case allocates its text; a null allocation is reported as E_OUTOFMEMORY.
HRESULT CompGSETotalRecall::MPGetErrorText(std::int32_t code, char16_t** text)
{
    if (!text)
        return E_POINTER;
    switch (code) {
    case kErrCannotFetch:
        *text = olestring(u"The Generic Synth Editor cannot read data from the device.");
        break;
    case kErrNotConnected:
        *text = olestring(u"The Generic Synth Editor is not connected to a MIDI output.");
        break;
    case kErrSendFailed:
        *text = olestring(u"The Generic Synth Editor could not send to its MIDI output port. "
                          u"Choose a port in its editor.");
        break;
    default:
        *text = olestring(u"Unknown error.");
        break;
    }
    return *text ? S_OK : E_OUTOFMEMORY;
}

// Sets the flag that MPSynchronize checks before sending the next control.
HRESULT CompGSETotalRecall::MPCancelSynchronize()
{
    m_cancel = true;
    return S_OK;
}

HRESULT CompGSETotalRecall::MPGetIconURLs(char16_t** first, char16_t** second)
{
    // No icons of our own: the host uses the bundle's.
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    return S_OK;
}

// Every output pointer is optional; each one given is set to zero or null.
HRESULT CompGSETotalRecall::MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                                             std::int32_t* offline, std::int32_t* optionMask)
{
    if (selectionMode)
        *selectionMode = 0;
    if (optionList)
        *optionList = nullptr;
    if (group)
        *group = 0;
    if (offline)
        *offline = 0;
    if (optionMask)
        *optionMask = 0;
    return S_OK;
}

// --- entry points ---------------------------------------------------------------------------------

KAV_EXPORT void* GenericSynthEditorFactory(void*, const CFUUIDBytes* typeID)
{
    // Serves only IMPInitialise requests; anything else returns null.
    if (!typeID || !IsEqualIID(*typeID, IID_IMPInitialise))
        return nullptr;
    IMPInitialise* component = KAVNewObject<CompGenericSynth>(kClsid);
    return static_cast<IUnknown*>(component);
}

KAV_EXPORT void* GenericSynthEditorPageFactory(void*, const CFUUIDBytes* typeID)
{
    if (!typeID || !IsEqualIID(*typeID, IID_IPropertyPage))
        return nullptr;
    // Page title, description and size (680 by 560) for the Qt page that shows the component
    // through GenericSynthEditorView.
    static constexpr TQtPageInfo kInfo{u"Generic Synth Editor", u"A controller panel for any synthesizer", 680, 560};
    IPropertyPage* page = KAVNewObject<TQtPropertyPage<CompGenericSynth, GenericSynthEditorView>>(kPageClsid, kInfo);
    return static_cast<IUnknown*>(page);
}

// Lets the host count our instances per factory.
KAV_EXPORT_FACTORY_INSTANCE_HOOKS()
