/*
 * Implements the probe component: CompProbe answers IMPInitialise and, once Init has run, hands
 * out one aggregated part object per further interface, each part reaching the outer object
 * through m_probe. The part methods, MPConnect, MPDisconnect and QueryInterface log their calls
 * through log, and settings read with config and configResult choose which interfaces are answered
 * and what calls return. The outer object keeps the connected host and output, the persistent data
 * and the dirty flag under one mutex, which Load, Save, IsDirty and MPOnEvents read and change.
 * Save writes a 32-bit length and the data bytes, optionally in the parameter encoding, and Load
 * reads the same layout back; with "keepStream=1" a stream outlives its call in module-wide state
 * shared by every probe.
 */
#include <algorithm>
#include "ProbeComponent.h"

#include "ProbeState.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

using NS_Probe::config;
using NS_Probe::configResult;
using NS_Probe::hex;
using NS_Probe::log;

namespace {

// Interfaces a probe answers unless its "answer" list says otherwise.
constexpr std::string_view kAllInterfaces = "all";

// Every branch of AggrQueryInterface and the "setup=null" case in NonDelegatingQueryInterface goes
// through this, so the configured "answer" list can hide an interface the probe implements.
bool answers(std::string_view name) { return NS_Probe::configListHas("answer", name, kAllInterfaces); }

std::string resultText(HRESULT hr) { return hex(static_cast<std::uint32_t>(hr)); }

// Returns a string made by CreateOLEString; MPSynchronize frees it with std::free after its call,
// while the other callers hand it out through an out parameter.
char16_t* olestring(const std::string& text)
{
    std::u16string units(text.begin(), text.end()); // configuration texts are ASCII
    return CreateOLEString(std::u16string_view(units));
}

// "format=parameters": the data stands for an editor's parameter model, one 7-bit value per
// byte, saved and loaded one parameter at a time as the Generic Synth Editor does with its
// controllers: the count, the values, then one bit per parameter that holds a value.
std::string encodeParameters(const std::string& data)
{
    const auto count = static_cast<std::uint32_t>(data.size());
    // Layout: a 4-byte count, one byte per value, then one bitmap bit per value rounded up to
    // whole bytes; e.g. 9 values take 4 + 9 + 2 = 15 bytes.
    std::string bytes(4 + count + (count + 7) / 8, '\0');
    std::memcpy(bytes.data(), &count, 4);
    char* values = bytes.data() + 4;
    char* known = values + count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint8_t>(data[i]);
        // Only the low 7 bits are kept while the bitmap bit is set for any non-zero byte; e.g.
        // input bytes 0x05, 0x00, 0x81 store values 05 00 01 and bitmap 0x05.
        values[i] = static_cast<char>(value & 0x7F);
        if (value != 0)
            known[i / 8] = static_cast<char>(known[i / 8] | (1u << (i % 8)));
    }
    return bytes;
}

// The inverse; false for a count that does not fit the bytes or a value beyond 7 bits.
bool decodeParameters(const std::string& bytes, std::string& data)
{
    std::uint32_t count = 0;
    if (bytes.size() < 4)
        return false;
    std::memcpy(&count, bytes.data(), 4);
    // The total must match the count exactly; the sum is done in size_t so a count near 2^32
    // cannot wrap to a small total, and the size check above keeps the subtraction from going
    // below zero.
    if (bytes.size() - 4 != std::size_t(count) + (std::size_t(count) + 7) / 8)
        return false;
    const char* values = bytes.data() + 4;
    const char* known = values + count;
    // Zero-filled first, so a value whose bitmap bit is clear decodes as 0 whatever byte was
    // stored.
    data.assign(count, '\0');
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::uint8_t>(values[i]);
        // A high bit rejects the whole input even when that value's bitmap bit is clear.
        if (value > 0x7F)
            return false;
        if ((static_cast<std::uint8_t>(known[i / 8]) >> (i % 8)) & 1)
            data[i] = static_cast<char>(value);
    }
    return true;
}

// Read on each call, so configuring the probe at run time changes the format for the next Save,
// Load or GetSizeMax.
bool parameterFormat() { return config("format") == "parameters"; }

} // namespace

std::string NS_Probe::interfaceName(const CFUUIDBytes& iid)
{
    static const struct {
        const CFUUIDBytes* iid;
        const char* name;
    } known[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_IMPInitialise, "IMPInitialise"},
        {&IID_IMPEventFilter, "IMPEventFilter"},
        {&IID_IMPNotificationSink, "IMPNotificationSink"},
        {&IID_IPersistStream, "IPersistStream"},
        {&IID_ISpecifyPropertyPages, "ISpecifyPropertyPages"},
        {&IID_IPropertyPage, "IPropertyPage"},
        {&IID_IMPTotalRecall, "IMPTotalRecall"},
        {&IID_IMPTotalRecallEarlier, "IMPTotalRecallEarlier"},
        {&IID_IMPInstanceSetup, "IMPInstanceSetup"},
        {&IID_IMPEventQueue, "IMPEventQueue"},
        {&IID_IMPAsyncOutput, "IMPAsyncOutput"},
        {&IID_IMPClientServices, "IMPClientServices"},
        {&IID_IMPClientServices2, "IMPClientServices2"},
        {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
        {&IID_IMPTimeInfo, "IMPTimeInfo"},
        {&IID_IMPQTBasedHost, "IMPQTBasedHost"},
        {&IID_IStream, "IStream"},
    };
    for (const auto& entry : known)
        if (*entry.iid == iid)
            return entry.name;
    return NS_KAV::uuidToText(iid);
}

// --- CompProbe ----------------------------------------------------------------------------

CompProbe::CompProbe(const CFUUIDBytes& clsid)
    : TKAVComObject(nullptr, clsid, true)
    , m_clsid(clsid)
    , m_data(config("data", "probe data"))
{
    // Paired with objectDestroyed at the end of the destructor.
    NS_Probe::objectCreated();
}

CompProbe::~CompProbe()
{
    // Our count is 0 now, so each part's Release destroys the part.
    for (IUnknown* part : std::initializer_list<IUnknown*>{m_setup, m_persist, m_filter, m_pages, m_recall, m_sink})
        if (part)
            part->Release();
    // The host and output references released here are the ones MPConnect took and MPDisconnect
    // did not drop; they go after the parts.
    if (m_output)
        m_output->Release();
    if (m_host)
        m_host->Release();
    log("CompProbe::~CompProbe()");
    NS_Probe::objectDestroyed();
}

// Each part gets this object as its outer; until Init runs all six pointers stay null and the
// destructor skips them.
HRESULT CompProbe::Init()
{
    m_setup = new ProbeInstanceSetup(this);
    m_persist = new ProbePersistStream(this);
    m_filter = new ProbeEventFilter(this);
    m_pages = new ProbeSpecifyPropertyPages(this);
    m_recall = new ProbeTotalRecall(this);
    m_sink = new ProbeNotificationSink(this);
    return S_OK;
}

HRESULT CompProbe::QueryInterface(CFUUIDBytes riid, void** ppv)
{
    // Every query is logged with its result, failures included; TProbeAccess::calls drops these
    // lines by their IUnknown::QueryInterface prefix.
    const HRESULT hr = TKAVComObject::QueryInterface(riid, ppv);
    log("IUnknown::QueryInterface(" + NS_Probe::interfaceName(riid) + ") -> " + resultText(hr));
    return hr;
}

// The null answer needs a non-null ppv and the set-up interface still answered; every other
// request goes to the base class.
HRESULT CompProbe::NonDelegatingQueryInterface(IUnknown* self, CFUUIDBytes riid, void** ppv)
{
    // "setup=null": answer the set-up interface without an object.
    if (ppv && IsEqualIID(riid, IID_IMPInstanceSetup) && answers("IMPInstanceSetup")
        && config("setup") == "null") {
        *ppv = nullptr;
        return S_OK;
    }
    return TKAVComObject::NonDelegatingQueryInterface(self, riid, ppv);
}

// *ppv is nulled first, so falling through to E_NOINTERFACE leaves it null; each identifier maps
// to one part, and one the answer list excludes falls through as well.
HRESULT CompProbe::AggrQueryInterface(const CFUUIDBytes& riid, void** ppv)
{
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IMPInstanceSetup) && answers("IMPInstanceSetup"))
        return QueryPart(m_setup, riid, ppv);
    if (IsEqualIID(riid, IID_IPersistStream) && answers("IPersistStream"))
        return QueryPart(m_persist, riid, ppv);
    if (IsEqualIID(riid, IID_IMPEventFilter) && answers("IMPEventFilter"))
        return QueryPart(m_filter, riid, ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages) && answers("ISpecifyPropertyPages"))
        return QueryPart(m_pages, riid, ppv);
    if (IsEqualIID(riid, IID_IMPTotalRecall) && answers("IMPTotalRecall"))
        return QueryPart(m_recall, riid, ppv);
    if (IsEqualIID(riid, IID_IMPTotalRecallEarlier) && answers("IMPTotalRecallEarlier"))
        return QueryPart(m_recall, IID_IMPTotalRecall, ppv); // same table under the older name
    if (IsEqualIID(riid, IID_IMPNotificationSink) && answers("IMPNotificationSink"))
        return QueryPart(m_sink, riid, ppv);
    return E_NOINTERFACE;
}

HRESULT CompProbe::MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE mode,
                             std::uint32_t value, std::uint32_t* flags)
{
    // The call is logged and recorded for lastConnect before the configured result is applied, so
    // a refused connect still shows what it was handed.
    log("IMPInitialise::MPConnect(host=" + std::string(host ? "set" : "null") + ", output="
        + (output ? "set" : "null") + ", mode=" + std::to_string(mode) + ", value=" + std::to_string(value)
        + ", flags=" + (flags ? hex(*flags) : std::string("null")) + ")");
    NS_Probe::recordConnect(host, output);
    const HRESULT hr = configResult("connect", S_OK);
    // On a configured failure the stored host and output stay as they were.
    if (FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new pointers are AddRef'ed before the old ones are released, so reconnecting with the
    // same host or output never drops its count to zero in between.
    if (host)
        host->AddRef();
    if (output)
        output->AddRef();
    if (m_host)
        m_host->Release();
    if (m_output)
        m_output->Release();
    m_host = host;
    m_output = output;
    return hr;
}

HRESULT CompProbe::MPDisconnect()
{
    log("IMPInitialise::MPDisconnect()");
    IUnknown* host;
    IMPAsyncOutput* output;
    {
        // The pointers are taken out under the lock and released after it is dropped, so a Release
        // that calls back into the probe does not find m_mutex held.
        std::lock_guard<std::mutex> lock(m_mutex);
        host = std::exchange(m_host, nullptr);
        output = std::exchange(m_output, nullptr);
    }
    if (output)
        output->Release();
    if (host)
        host->Release();
    // The configured result comes only after the references are gone, so a failing disconnect
    // still disconnects.
    return configResult("disconnect", S_OK);
}

IMPAsyncOutput* CompProbe::output()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The caller owns the added reference and gives it back through releaseOutput; the lock keeps
    // MPDisconnect from releasing m_output between the check and the AddRef.
    if (m_output)
        m_output->AddRef();
    return m_output;
}

void CompProbe::releaseOutput(IMPAsyncOutput* output)
{
    if (output)
        output->Release();
}

std::string CompProbe::data()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

void CompProbe::setData(std::string data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_data = std::move(data);
}

bool CompProbe::dirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // "dirty=1" forces true even after Save or Load has cleared m_dirty.
    return m_dirty || NS_Probe::config("dirty") == "1";
}

void CompProbe::setDirty(bool dirty)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = dirty;
}

// --- IMPInstanceSetup -----------------------------------------------------------------------

ProbeInstanceSetup::ProbeInstanceSetup(CompProbe* outer)
    : TKAVComObject(outer, IID_IMPInstanceSetup, false)
{
}

HRESULT ProbeInstanceSetup::MPInstanceSetup(const CFUUIDBytes& factoryID, const CFUUIDBytes& typeID)
{
    log("IMPInstanceSetup::MPInstanceSetup(factory=" + NS_KAV::uuidToText(factoryID)
        + ", type=" + NS_Probe::interfaceName(typeID) + ")");
    // "setup=fail" returns the "setupResult" value, E_FAIL unless configured; any other setting
    // succeeds.
    if (config("setup") == "fail")
        return configResult("setupResult", E_FAIL);
    return S_OK;
}

// --- IPersistStream -------------------------------------------------------------------------
// Stream format: u32 length, then the data bytes.

ProbePersistStream::ProbePersistStream(CompProbe* outer)
    : TKAVComObject(outer, IID_IPersistStream, false)
    , m_probe(outer)
{
}

namespace {
// The stream a "keepStream=1" Save or Load of this module kept, and which part kept it.
std::mutex s_keptMutex;
// Shared by every probe instance in the module; s_keeper records which part kept the stream so
// only that part's destructor releases it.
IStream* s_kept = nullptr;
const ProbePersistStream* s_keeper = nullptr;
} // namespace

ProbePersistStream::~ProbePersistStream()
{
    std::lock_guard<std::mutex> lock(s_keptMutex);
    if (s_keeper == this && s_kept) {
        s_kept->Release();
        s_kept = nullptr;
        s_keeper = nullptr;
    }
}

// As a careless component does: it holds on to the stream it was given and uses it in its
// next call, which may be another component's turn.
void ProbePersistStream::useKeptStream(IStream* current, bool writing)
{
    if (config("keepStream") != "1" || !current)
        return;
    std::lock_guard<std::mutex> lock(s_keptMutex);
    // The first call has nothing kept yet; later calls write or read one byte through the previous
    // call's stream, log the result and drop that stream, then keep the current one with its own
    // reference.
    if (s_kept) {
        char byte = 'k';
        std::uint32_t done = 0;
        const HRESULT hr = writing ? s_kept->Write(&byte, 1, &done) : s_kept->Read(&byte, 1, &done);
        log(std::string("kept stream ") + (writing ? "Write" : "Read") + " -> " + resultText(hr)
            + ", done=" + std::to_string(done));
        s_kept->Release();
    }
    current->AddRef();
    s_kept = current;
    s_keeper = this;
}

// Answers the class identifier the factory passed to CompProbe.
HRESULT ProbePersistStream::GetClassID(CFUUIDBytes* classID)
{
    log("IPersistStream::GetClassID()");
    if (!classID)
        return E_POINTER;
    *classID = m_probe->clsid();
    return S_OK;
}

HRESULT ProbePersistStream::IsDirty()
{
    const bool dirty = m_probe->dirty();
    log(std::string("IPersistStream::IsDirty() -> ") + (dirty ? "S_OK" : "S_FALSE"));
    return dirty ? S_OK : S_FALSE;
}

HRESULT ProbePersistStream::Load(IStream* stream)
{
    if (!stream) {
        log("IPersistStream::Load(null)");
        return E_POINTER;
    }
    useKeptStream(stream, false);
    std::uint32_t length = 0, done = 0;
    HRESULT hr = stream->Read(&length, sizeof length, &done);
    // The header must be exactly 4 bytes and name at most 1 << 20 = 1,048,576 bytes of data.
    if (FAILED(hr) || done != sizeof length || length > (1u << 20)) {
        log("IPersistStream::Load() -> bad header");
        return E_FAIL;
    }
    std::string data(length, '\0');
    // A zero length skips the read, so an empty record loads as empty data.
    hr = length ? stream->Read(data.data(), length, &done) : S_OK;
    if (FAILED(hr) || (length && done != length)) {
        log("IPersistStream::Load() -> short data");
        return E_FAIL;
    }
    // In parameter format the body must decode, else the load fails with the held data unchanged.
    if (parameterFormat()) {
        std::string values;
        if (!decodeParameters(data, values)) {
            log("IPersistStream::Load() -> bad parameters");
            return E_FAIL;
        }
        data = std::move(values);
    }
    log("IPersistStream::Load(\"" + data + "\")");
    // Data and clean state are set before the configured result, so a configured failure still
    // leaves the loaded data in place.
    m_probe->setData(std::move(data));
    m_probe->setDirty(false);
    return configResult("load", S_OK);
}

HRESULT ProbePersistStream::Save(IStream* stream, bool clearDirty)
{
    std::string data = m_probe->data();
    // Logged before the null check, so a Save with no stream still shows the data it would have
    // written; encoding comes after, so the log shows plain data.
    log("IPersistStream::Save(\"" + data + "\", clearDirty=" + (clearDirty ? "true" : "false") + ")");
    if (!stream)
        return E_POINTER;
    useKeptStream(stream, true);
    if (parameterFormat())
        data = encodeParameters(data);
    const auto length = static_cast<std::uint32_t>(data.size());
    std::uint32_t done = 0;
    HRESULT hr = stream->Write(&length, sizeof length, &done);
    // The data write is skipped for empty data, so an empty record is just the length field.
    if (SUCCEEDED(hr) && length)
        hr = stream->Write(data.data(), length, &done);
    if (FAILED(hr))
        return hr;
    // The dirty flag is cleared only when asked and only after the writes succeeded.
    if (clearDirty)
        m_probe->setDirty(false);
    return configResult("save", S_OK);
}

HRESULT ProbePersistStream::GetSizeMax(ULARGE_INTEGER* size)
{
    log("IPersistStream::GetSizeMax()");
    if (!size)
        return E_POINTER;
    // Matches what Save writes: e.g. 10 bytes of data take 4 + 10 = 14 plain, or 4 + (4 + 10 + 2)
    // = 20 in parameter format.
    const std::size_t data = m_probe->data().size();
    *size = sizeof(std::uint32_t) + (parameterFormat() ? 4 + data + (data + 7) / 8 : data);
    return S_OK;
}

// --- IMPEventFilter -------------------------------------------------------------------------

ProbeEventFilter::ProbeEventFilter(CompProbe* outer)
    : TKAVComObject(outer, IID_IMPEventFilter, false)
    , m_probe(outer)
{
}

HRESULT ProbeEventFilter::MPOnEvents(IMPEventQueue* queue, const tagMPQSTATUS& status)
{
    std::string line = "IMPEventFilter::MPOnEvents(first=" + std::to_string(status.firstEventNumber)
        + ", end=" + std::to_string(status.endEventNumber) + ", count=" + std::to_string(status.eventCount)
        + ", flags=" + hex(status.flags) + ")";
    // Without a queue or a valid status only the status line is logged.
    if (!queue || !(status.flags & MPQSTATUS_FLAG_VALID)) {
        log(line);
        return S_OK;
    }
    tagMPEVENT event{};
    std::uint32_t count = 0, more = 0;
    // Only the first queued event is read; its fields are appended to the same log line.
    const HRESULT hr = queue->MPQGetFirstEvent(&count, &event, &more, MPEVENT_MASK_ALL);
    line += " event(hr=" + resultText(hr) + ", type=" + hex(event.type) + ", port=" + std::to_string(event.port)
        + ", channel=" + std::to_string(event.channel) + ", length=" + std::to_string(event.length) + ")";
    log(line);
    // "echo=1" sends the event straight back through the connected output, if any, holding a
    // reference for the call.
    if (SUCCEEDED(hr) && config("echo") == "1") {
        if (IMPAsyncOutput* output = m_probe->output()) {
            output->MPOutput(event, MPASYNC_SENDNOW);
            m_probe->releaseOutput(output);
        }
    }
    // System event bytes belong to the reader.
    if (SUCCEEDED(hr) && MPEventIsSystem(event.type))
        std::free(event.data.ptr);
    return S_OK;
}

HRESULT ProbeEventFilter::MPGetSupportedTimeFormats(_MPTIME_FORMAT* first, _MPTIME_FORMAT* second,
                                                    std::uint32_t* count)
{
    log("IMPEventFilter::MPGetSupportedTimeFormats()");
    if (first)
        *first = MPTF_FORMAT1;
    if (second)
        *second = MPTF_FORMAT2;
    if (count)
        *count = 2;
    return S_OK;
}

HRESULT ProbeEventFilter::MPSetTimeFormat(_MPTIME_FORMAT format)
{
    log("IMPEventFilter::MPSetTimeFormat(" + std::to_string(format) + ")");
    return S_OK;
}

// --- ISpecifyPropertyPages ------------------------------------------------------------------

ProbeSpecifyPropertyPages::ProbeSpecifyPropertyPages(CompProbe* outer)
    : TKAVComObject(outer, IID_ISpecifyPropertyPages, false)
{
}

HRESULT ProbeSpecifyPropertyPages::GetPages(tagCAUUID* pages)
{
    log("ISpecifyPropertyPages::GetPages()");
    if (!pages)
        return E_POINTER;
    // Reset first so every early return, including the out-of-memory one, leaves an empty list.
    pages->count = 0;
    pages->elems = nullptr;
    // "pages": comma-separated page identifiers.
    std::vector<CFUUIDBytes> ids;
    std::string_view rest;
    const std::string list = config("pages");
    rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find(',');
        CFUUIDBytes id{};
        // Entries that do not parse are skipped without notice, such as an empty entry between two
        // commas; a trailing comma leaves an empty rest and ends the loop.
        if (NS_KAV::parseUuid(rest.substr(0, end), id))
            ids.push_back(id);
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    if (!ids.empty()) {
        // The array is allocated with std::malloc and handed to the caller through pages.
        pages->elems = static_cast<CFUUIDBytes*>(std::malloc(ids.size() * sizeof(CFUUIDBytes)));
        if (!pages->elems)
            return E_OUTOFMEMORY;
        std::memcpy(pages->elems, ids.data(), ids.size() * sizeof(CFUUIDBytes));
        pages->count = static_cast<std::uint32_t>(ids.size());
    }
    return configResult("getPages", S_OK);
}

// --- IMPTotalRecall -------------------------------------------------------------------------

ProbeTotalRecall::ProbeTotalRecall(CompProbe* outer)
    : TKAVComObject(outer, IID_IMPTotalRecall, false)
    , m_probe(outer)
{
}

HRESULT ProbeTotalRecall::MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress,
                                        std::int32_t optionMask)
{
    log("IMPTotalRecall::MPSynchronize(direction=" + std::to_string(direction) + ", progress="
        + (progress ? "set" : "null") + ", optionMask=" + hex(static_cast<std::uint32_t>(optionMask)) + ")");
    // "progress=1" reports step 1 of 2 with a text freed right after the call.
    if (progress && config("progress") == "1") {
        char16_t* text = olestring("probe step");
        progress->MPProgress(m_probe, 1, 2, text);
        std::free(text);
    }
    // "syncWaitCancel=1": run until MPCancelSynchronize (at most 30 s), then report cancelled.
    if (config("syncWaitCancel") == "1") {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Waits until MPCancelSynchronize sets the flag or 30 s pass; the flag is cleared either
        // way, so one cancel ends one wait, and a cancel sent before this call ends it at once. A
        // timed-out wait falls through to the configured result.
        const bool cancelled = m_cancelled.wait_for(lock, std::chrono::seconds(30), [this] { return m_cancelRequested; });
        m_cancelRequested = false;
        if (cancelled)
            return MP_SYNC_CANCELLED;
    }
    return configResult("sync", S_OK);
}

HRESULT ProbeTotalRecall::MPGetErrorText(std::int32_t code, char16_t** text)
{
    log("IMPTotalRecall::MPGetErrorText(" + std::to_string(code) + ")");
    if (!text)
        return E_POINTER;
    *text = olestring("Probe error " + std::to_string(code));
    return S_OK;
}

HRESULT ProbeTotalRecall::MPCancelSynchronize()
{
    log("IMPTotalRecall::MPCancelSynchronize()");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock and notified after it is released, so the waiting MPSynchronize sees
        // the flag when it wakes.
        m_cancelRequested = true;
    }
    m_cancelled.notify_all();
    return S_OK;
}

HRESULT ProbeTotalRecall::MPGetIconURLs(char16_t** first, char16_t** second)
{
    log("IMPTotalRecall::MPGetIconURLs()");
    const std::string icon1 = config("icon1"), icon2 = config("icon2");
    // An empty icon setting yields a null pointer instead of an empty string.
    if (first)
        *first = icon1.empty() ? nullptr : olestring(icon1);
    if (second)
        *second = icon2.empty() ? nullptr : olestring(icon2);
    return configResult("iconURLs", S_OK);
}

HRESULT ProbeTotalRecall::MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList,
                                           std::uint32_t* group, std::int32_t* offline, std::int32_t* optionMask)
{
    log("IMPTotalRecall::MPGetSyncOptions()");
    if (selectionMode)
        *selectionMode = std::atoi(config("selectionMode", "0").c_str());
    // The result is taken before the option list so a configured failure decides what is left in
    // optionList.
    const HRESULT result = configResult("syncOptions", S_OK);
    if (optionList && FAILED(result)) {
        // A failing component may leave anything behind; a sound host does not touch it.
        *optionList = reinterpret_cast<char16_t*>(static_cast<std::uintptr_t>(0x10));
    } else if (optionList) {
        // Configuration items are separated by ';', so the list is configured with '|'.
        std::string list = config("optionList");
        // e.g. "a|b" is handed out as "a;b"; an empty list gives a null pointer.
        std::replace(list.begin(), list.end(), '|', ';');
        *optionList = list.empty() ? nullptr : olestring(list);
    }
    if (group)
        *group = static_cast<std::uint32_t>(std::atoi(config("group", "0").c_str()));
    if (offline)
        *offline = std::atoi(config("offline", "0").c_str());
    if (optionMask)
        *optionMask = std::atoi(config("optionMask", "0").c_str());
    return result;
}

// --- IMPNotificationSink --------------------------------------------------------------------

ProbeNotificationSink::ProbeNotificationSink(CompProbe* outer)
    : TKAVComObject(outer, IID_IMPNotificationSink, false)
{
}

HRESULT ProbeNotificationSink::MPNotify(const tagMPMSG& message)
{
    log("IMPNotificationSink::MPNotify(" + NS_KAV::uuidToText(message.id) + ")");
    return S_OK;
}
