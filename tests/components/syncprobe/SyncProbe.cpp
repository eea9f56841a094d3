// The Ravuz Uzuvuv probe: a component that answers IMPInitialise and IMPTotalRecall only and
// whose transfer follows a per-instance script, so that one Workspace can hold components
// that succeed, fail, report from their own threads, ask to abort or ignore cancellation.
// Every call is logged as "<name> <call>". See ../README.md for the script keys.

#include <kav/KAVComObject.h>
#include <kav/KAVHelpers.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Script = std::map<std::string, std::string>;

// Everything shared between the host's threads and the tests' calls.
struct State
{
    // Guards every State field, as well as each probe's script, name, output and its
    // cancelRequested and released flags.
    std::mutex mutex;
    // Notified on every log line, cancel and release. waitUntil and SyncProbeWaitFor sleep on it.
    std::condition_variable changed;
    std::vector<std::string> log;
    // Copied into each new probe's script when it is constructed; later changes do not reach
    // existing probes.
    Script defaults;
    // Incremented for every probe, even a named one, because the fallback is built before the
    // lookup. So after a named first probe, the next unnamed probe is "P2".
    int counter = 0;
    // Raw pointers, added in the constructor and removed in the destructor; probeOf searches this
    // list.
    std::vector<class CompSyncProbe*> live;
    // Null until SyncProbeSetSender; while it is null, a dump transfer logs "send failed".
    int (*sender)(int port, const unsigned char* bytes, int count) = nullptr;
};

State& state()
{
    static State s;
    return s;
}

constexpr auto kBound = std::chrono::seconds(30); // a broken test never hangs for good

void parseInto(Script& script, const char* text)
{
    // Unlike the probe module's parser, an item such as "=x" sets the empty key. Items without '='
    // are skipped, and null text adds nothing.
    std::stringstream items(text ? text : "");
    std::string item;
    while (std::getline(items, item, ';')) {
        const auto eq = item.find('=');
        if (eq != std::string::npos)
            script[item.substr(0, eq)] = item.substr(eq + 1);
    }
}

char16_t* olestring(const std::string& text)
{
    std::u16string units(text.begin(), text.end());
    return CreateOLEString(std::u16string_view(units));
}

class CompSyncProbe;

// The IMPTotalRecall part of a CompSyncProbe. It holds its outer object without a reference; the
// outer object releases it in its own destructor.
class SyncProbeRecall : public TKAVComObject<SyncProbeRecall, IMPTotalRecall>
{
public:
    static constexpr char kClassName[] = "SyncProbeRecall";
    explicit SyncProbeRecall(CompSyncProbe* outer);
    HRESULT MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress, std::int32_t optionMask) override;
    HRESULT MPGetErrorText(std::int32_t code, char16_t** text) override;
    HRESULT MPCancelSynchronize() override;
    HRESULT MPGetIconURLs(char16_t** first, char16_t** second) override;
    HRESULT MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                             std::int32_t* offline, std::int32_t* optionMask) override;

private:
    CompSyncProbe* m_probe;
};

// Saved with an empty state, so that a Workspace document can hold the probe.
class SyncProbePersist : public TKAVComObject<SyncProbePersist, IPersistStream>
{
public:
    static constexpr char kClassName[] = "SyncProbePersist";
    SyncProbePersist(IUnknown* outer, const CFUUIDBytes& clsid)
        : TKAVComObject(outer, IID_IPersistStream, false)
        , m_clsid(clsid)
    {
    }
    HRESULT GetClassID(CFUUIDBytes* classID) override
    {
        // Reports the clsid the outer object was made with, so a saved document names the probe's
        // class.
        if (!classID)
            return E_POINTER;
        *classID = m_clsid;
        return S_OK;
    }
    // Never dirty. Load and Save touch no stream, and the size is reported as zero.
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return S_OK; }
    HRESULT Save(IStream*, bool) override { return S_OK; }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (size)
            *size = ULARGE_INTEGER{};
        return S_OK;
    }

private:
    CFUUIDBytes m_clsid;
};

class CompSyncProbe : public TKAVComObject<CompSyncProbe, IMPInitialise>
{
public:
    static constexpr char kClassName[] = "CompSyncProbe";
    explicit CompSyncProbe(const CFUUIDBytes& clsid)
        : TKAVComObject(nullptr, clsid, true)
        , m_clsid(clsid)
    {
        // Held across the whole setup, which is why the lock-free value() is used here: get()
        // would lock the non-recursive mutex a second time.
        std::lock_guard<std::mutex> lock(state().mutex);
        m_script = state().defaults;
        m_name = value("name", "P" + std::to_string(++state().counter));
        state().live.push_back(this);
    }
    ~CompSyncProbe() override
    {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            // Leaves the live list before anything is released, so probeOf can no longer return
            // this probe.
            std::erase(state().live, this);
        }
        if (m_recall)
            m_recall->Release();
        if (m_persist)
            m_persist->Release();
        if (m_output)
            m_output->Release();
    }
    HRESULT Init() override
    {
        // The parts are built here, not in the constructor, and get this object as their outer
        // object.
        m_recall = new SyncProbeRecall(this);
        m_persist = new SyncProbePersist(this, m_clsid);
        return S_OK;
    }
    HRESULT AggrQueryInterface(const CFUUIDBytes& riid, void** ppv) override
    {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IMPTotalRecall))
            return QueryPart(m_recall, riid, ppv);
        if (IsEqualIID(riid, IID_IPersistStream))
            return QueryPart(m_persist, riid, ppv);
        return E_NOINTERFACE;
    }
    HRESULT MPConnect(IUnknown*, IMPAsyncOutput* output, _MPINITIALISE_MODE, std::uint32_t, std::uint32_t*) override
    {
        // Referenced before the lock is taken. A second connect releases the earlier output and
        // keeps the new one.
        if (output)
            output->AddRef();
        std::lock_guard<std::mutex> lock(state().mutex);
        if (m_output)
            m_output->Release();
        m_output = output;
        return S_OK;
    }
    HRESULT MPDisconnect() override
    {
        IMPAsyncOutput* output;
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            // Taken out under the lock but released after it, so no call leaves the module while
            // the mutex is held.
            output = std::exchange(m_output, nullptr);
        }
        if (output)
            output->Release();
        return S_OK;
    }

    // Script access; callers hold no lock.
    std::string value(const std::string& key, const std::string& fallback = {})
    {
        // Does no locking; the caller must already hold the state mutex.
        const auto it = m_script.find(key);
        return it == m_script.end() ? fallback : it->second;
    }
    std::string get(const std::string& key, const std::string& fallback = {})
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        return value(key, fallback);
    }
    long number(const std::string& key, long fallback = 0)
    {
        const std::string text = get(key);
        // Empty text gives the fallback, but text that is not a number gives 0; "0x10" gives 16.
        return text.empty() ? fallback : std::strtol(text.c_str(), nullptr, 0);
    }
    void script(const char* text)
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        parseInto(m_script, text);
        // Reads the name again, so a "name=X" item renames the probe for later log lines.
        m_name = value("name", m_name);
    }
    void log(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        // Each line carries the probe's name, for example "P1 reported".
        state().log.push_back(m_name + " " + line);
        state().changed.notify_all();
    }
    // Waits (bounded) until `done()` holds; called with no lock held.
    template <class Pred>
    bool waitUntil(Pred done)
    {
        std::unique_lock<std::mutex> lock(state().mutex);
        // Returns the predicate's value, so it is false if 30 seconds pass without done() becoming
        // true.
        return state().changed.wait_for(lock, kBound, done);
    }
    // Flags set by the host and the tests, guarded by the state's mutex.
    bool cancelRequested = false;
    // Never reset, so once a probe is released, later release waits return at once.
    bool released = false;

private:
    CFUUIDBytes m_clsid;
    Script m_script;
    std::string m_name;
    SyncProbePersist* m_persist = nullptr;
    IMPAsyncOutput* m_output = nullptr;
    SyncProbeRecall* m_recall = nullptr;
};

SyncProbeRecall::SyncProbeRecall(CompSyncProbe* outer)
    : TKAVComObject(outer, IID_IMPTotalRecall, false)
    , m_probe(outer)
{
}

HRESULT SyncProbeRecall::MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress,
                                       std::int32_t optionMask)
{
    {
        // Before the log line: a test may cancel as soon as it sees that line.
        std::lock_guard<std::mutex> lock(state().mutex);
        // Reset before the log line, so a cancel sent by a test reacting to that line is not wiped
        // out.
        m_probe->cancelRequested = false;
    }
    m_probe->log("MPSynchronize(direction=" + std::to_string(direction) + ", mask=" + std::to_string(optionMask)
                 + ")");
    // "progress": empty means no report; "thread" reports from a separate thread; "null" also uses
    // a thread but passes null text; any other value reports on the caller's thread.
    const std::string how = m_probe->get("progress");
    if (progress && !how.empty()) {
        const bool nullText = how == "null";
        const std::string text = m_probe->get("text", "step");
        auto report = [&] {
            char16_t* unit = nullText ? nullptr : olestring(text);
            progress->MPProgress(m_probe, 1, 2, unit);
            std::free(unit);
        };
        if (how == "thread" || nullText) {
            std::thread reporter(report); // a thread of the component's own
            // Joined, so the report has finished before "reported" is logged.
            reporter.join();
        } else {
            report();
        }
        m_probe->log("reported");
    }
    // Only the raw text is tested, so "abort=0" still calls MPAbort, with code 0.
    if (progress && !m_probe->get("abort").empty()) {
        const long code = m_probe->number("abort");
        m_probe->log("MPAbort(" + std::to_string(code) + ")");
        progress->MPAbort(m_probe, code);
    }
    // "dump" is the payload length. dump=600 gives 603 bytes, sent in pieces of 256, 256 and 91,
    // with progress reported as 256/603, 512/603 and 603/603.
    const long dump = m_probe->number("dump");
    if (dump > 0) {
        // One system-exclusive dump, sent in pieces through the sender the test installed.
        int (*send)(int, const unsigned char*, int);
        {
            // Read once, so a sender installed during the transfer does not affect it.
            std::lock_guard<std::mutex> lock(state().mutex);
            send = state().sender;
        }
        const int port = static_cast<int>(m_probe->number("port"));
        std::vector<unsigned char> bytes(static_cast<std::size_t>(dump) + 3, 0x11);
        bytes[0] = 0xF0;
        bytes[1] = 0x7D;
        bytes.back() = 0xF7;
        const auto start = std::chrono::steady_clock::now();
        constexpr std::size_t kPiece = 256;
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            {
                std::lock_guard<std::mutex> lock(state().mutex);
                // Checked before each piece. Cancelling returns MP_SYNC_CANCELLED without logging
                // "sent" or "returns".
                if (m_probe->cancelRequested)
                    return MP_SYNC_CANCELLED;
            }
            const int count = static_cast<int>(std::min(kPiece, bytes.size() - at));
            // A missing sender, or a send that returns 0, ends the transfer with result 5.
            if (!send || !send(port, bytes.data() + at, count)) {
                m_probe->log("send failed");
                return 5;
            }
            if (progress) {
                char16_t* unit = olestring("Sending dump");
                progress->MPProgress(m_probe, static_cast<std::int32_t>(at + count),
                                     static_cast<std::int32_t>(bytes.size()), unit);
                std::free(unit);
            }
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        m_probe->log("sent " + std::to_string(bytes.size()) + " in " + std::to_string(ms.count()) + " ms");
    }
    const std::string wait = m_probe->get("wait");
    // The scripted "result", or 0; with wait=cancel it is replaced by "cancelResult".
    HRESULT result = static_cast<HRESULT>(m_probe->number("result", 0));
    // "cancel" blocks until MPCancelSynchronize, then until release if ignoreCancel=1. "release"
    // blocks until SyncProbeRelease. Any other value returns at once.
    if (wait == "cancel") {
        // Runs until asked to stop; with "ignoreCancel=1" it goes on until released.
        m_probe->waitUntil([this] { return m_probe->cancelRequested; });
        if (m_probe->get("ignoreCancel") == "1")
            m_probe->waitUntil([this] { return m_probe->released; });
        result = static_cast<HRESULT>(m_probe->number("cancelResult", MP_SYNC_CANCELLED));
    } else if (wait == "release") {
        m_probe->waitUntil([this] { return m_probe->released; });
    }
    m_probe->log("returns " + std::to_string(result));
    return result;
}

HRESULT SyncProbeRecall::MPGetErrorText(std::int32_t code, char16_t** text)
{
    if (!text)
        return E_POINTER;
    *text = olestring("Device " + std::to_string(code) + " did not answer");
    return S_OK;
}

HRESULT SyncProbeRecall::MPCancelSynchronize()
{
    m_probe->log("MPCancelSynchronize()");
    // Set under the lock and notified, which wakes a transfer blocked in waitUntil.
    std::lock_guard<std::mutex> lock(state().mutex);
    m_probe->cancelRequested = true;
    state().changed.notify_all();
    return S_OK;
}

HRESULT SyncProbeRecall::MPGetIconURLs(char16_t** first, char16_t** second)
{
    if (first)
        *first = nullptr;
    if (second)
        *second = nullptr;
    return S_OK;
}

HRESULT SyncProbeRecall::MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                                          std::int32_t* offline, std::int32_t* optionMask)
{
    // "options=fail" returns E_FAIL before any output is written.
    if (m_probe->get("options") == "fail")
        return E_FAIL;
    if (selectionMode)
        *selectionMode = static_cast<std::int32_t>(m_probe->number("selectionMode"));
    if (optionList) {
        std::string list = m_probe->get("optionList");
        // ';' already separates script items, so the list is written with '|'; "optionList=A|B"
        // yields "A;B". An empty list gives null.
        for (char& c : list)
            if (c == '|')
                c = ';';
        *optionList = list.empty() ? nullptr : olestring(list);
    }
    if (group)
        *group = static_cast<std::uint32_t>(m_probe->number("group"));
    if (offline)
        *offline = static_cast<std::int32_t>(m_probe->number("offline"));
    if (optionMask)
        *optionMask = static_cast<std::int32_t>(m_probe->number("optionMask"));
    return S_OK;
}

// The test hands in the component the host holds: our outer object's IUnknown.
CompSyncProbe* probeOf(IUnknown* component)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Matches only the IMPInitialise IUnknown; a pointer to a part, or to an unknown object, gives
    // null.
    for (CompSyncProbe* probe : state().live)
        if (static_cast<IUnknown*>(static_cast<IMPInitialise*>(probe)) == component)
            return probe;
    return nullptr;
}

} // namespace

KAV_EXPORT void* SyncProbeFactory(void*, const CFUUIDBytes* typeID)
{
    // Only requests for IMPInitialise create a component; any other type gives null.
    if (!typeID || !IsEqualIID(*typeID, IID_IMPInitialise))
        return nullptr;
    static constexpr CFUUIDBytes clsid = NS_KAV::uuid(SYNCPROBE_CLSID);
    IMPInitialise* component = KAVNewObject<CompSyncProbe>(clsid);
    return static_cast<IUnknown*>(component);
}

KAV_EXPORT_FACTORY_INSTANCE_HOOKS()

// Adds "key=value;..." to the script of the component `component` (the IUnknown the host
// holds); with a null component, to the script every later instance starts with.
KAV_EXPORT void SyncProbeScript(IUnknown* component, const char* items)
{
    if (!component) {
        std::lock_guard<std::mutex> lock(state().mutex);
        // With a null component, null or empty items clear the defaults; anything else is added on
        // top of them.
        if (!items || !*items)
            state().defaults.clear();
        parseInto(state().defaults, items);
        return;
    }
    // A component that is not a live probe is ignored.
    if (CompSyncProbe* probe = probeOf(component))
        probe->script(items);
}

// What "dump" transfers send through: bytes for port `port`; false when sending failed.
KAV_EXPORT void SyncProbeSetSender(int (*send)(int port, const unsigned char* bytes, int count))
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().sender = send;
}

// Lets a waiting transfer of `component` return.
KAV_EXPORT void SyncProbeRelease(IUnknown* component)
{
    if (CompSyncProbe* probe = probeOf(component)) {
        // An unknown component is ignored; otherwise every waiter is woken.
        std::lock_guard<std::mutex> lock(state().mutex);
        probe->released = true;
        state().changed.notify_all();
    }
}

// Waits (at most `milliseconds`) until the log holds `count` lines containing `text`.
KAV_EXPORT bool SyncProbeWaitFor(const char* text, int count, int milliseconds)
{
    const std::string wanted = text ? text : "";
    std::unique_lock<std::mutex> lock(state().mutex);
    // Counts lines containing the text anywhere. Empty text counts every line, and a count of 0 or
    // less is met at once.
    return state().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
        int found = 0;
        for (const std::string& line : state().log)
            if (line.find(wanted) != std::string::npos)
                ++found;
        return found >= count;
    });
}

// Copies the log ("line\n" per call) into `buffer`; returns the full length.
KAV_EXPORT std::size_t SyncProbeLogText(char* buffer, std::size_t size)
{
    std::string text;
    {
        // The text is built under the lock and copied out after it. With size 10 and a 25-char
        // log, 9 chars are copied and 25 is returned.
        std::lock_guard<std::mutex> lock(state().mutex);
        for (const std::string& line : state().log)
            text += line + "\n";
    }
    if (buffer && size) {
        const std::size_t n = std::min(size - 1, text.size());
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return text.size();
}

KAV_EXPORT void SyncProbeLogClear()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Clears only the log; defaults, probes and the sender are kept.
    state().log.clear();
}
