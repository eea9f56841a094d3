/*
 * Holds the probe module's shared state: one mutex-guarded configuration map and call log, plus
 * atomics for the live object count and the last connect pointers. Configuration loads lazily: the
 * first config read or addConfig parses the compiled bundle defaults and then MW_PROBE_CONFIG into
 * the map. resetConfig only clears the map and marks it unloaded, so the next read loads both
 * again. Every typed reader goes through config(), which copies the value out under the lock.
 */
#include "ProbeState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace NS_Probe {
namespace {

// loaded records that the defaults have been parsed; mutex guards all three other fields.
struct TState {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> config;
    std::vector<std::string> log;
    bool loaded = false;
};

TState& state()
{
    static TState s;
    return s;
}

void parseInto(std::map<std::string, std::string, std::less<>>& map, std::string_view text)
{
    // Items are split on ';' and then at their first '=', so a value may itself contain '='. Items
    // with no '=' or an empty key are skipped, and a later item overrides an earlier one. For
    // example, "a=1;;=x;b;a=2" leaves only a=2, and "k=a=b" sets k to "a=b".
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view item = text.substr(0, end);
        // When no ';' is left this is the last item. A trailing ';' leaves an empty rest, which
        // ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        map[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
    }
}

// Called with the lock held.
void loadDefaults(TState& s)
{
    if (s.loaded)
        return;
    // Set before parsing, so a repeated call within the same load does nothing.
    s.loaded = true;
    parseInto(s.config, kProbeBundleConfig);
    // Parsed after the bundle defaults, so environment items override them.
    if (const char* env = std::getenv("MW_PROBE_CONFIG"))
        parseInto(s.config, env);
}

std::atomic<std::int32_t> g_live{0};

} // namespace

std::string config(std::string_view key, std::string_view fallback)
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    loadDefaults(s);
    auto it = s.config.find(key);
    // A key set to an empty value returns "", not the fallback.
    return it == s.config.end() ? std::string(fallback) : it->second;
}

HRESULT configResult(std::string_view key, HRESULT fallback)
{
    const std::string text = config(key);
    // An empty value counts as unset, so "activate=" yields the fallback.
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal; any trailing character falls back.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (!end || *end != 0)
        return fallback;
    // Keeping the low 32 bits makes "0x80004005" and "-2147467259" give the same code, since
    // 0x80004005 is 2147500037.
    return static_cast<HRESULT>(static_cast<std::uint32_t>(value));
}

bool configListHas(std::string_view key, std::string_view name, std::string_view fallback)
{
    const std::string list = config(key, fallback);
    // The literal list "all" matches any name.
    if (list == "all")
        return true;
    std::string_view rest = list;
    while (!rest.empty()) {
        const std::size_t end = rest.find(',');
        // Whole items are compared, so "ab,c" does not contain "a". An empty list matches nothing.
        if (rest.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        rest = rest.substr(end + 1);
    }
    return false;
}

CFUUIDBytes configUuid(std::string_view key)
{
    CFUUIDBytes id{};
    // The result of parseUuid is not checked; id starts zeroed.
    NS_KAV::parseUuid(config(key), id);
    return id;
}

void addConfig(std::string_view text)
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Loads the defaults first, so added items override them instead of being replaced by a later
    // lazy load.
    loadDefaults(s);
    parseInto(s.config, text);
}

void resetConfig()
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.config.clear();
    // The map is not parsed again here; the next read does that.
    s.loaded = false;
}

void log(const std::string& line)
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Lines are stored without '\n'; logText adds one after each line.
    s.log.push_back(line);
}

std::string logText()
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string text;
    for (const std::string& line : s.log) {
        text += line;
        text += '\n';
    }
    return text;
}

void clearLog()
{
    TState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.clear();
}

// Plain atomics with no mutex, so the counter can be read while other state is locked.
void objectCreated() { ++g_live; }
void objectDestroyed() { --g_live; }
std::int32_t liveObjects() { return g_live.load(); }

namespace {
std::atomic<const void*> g_connectHost{nullptr};
std::atomic<const void*> g_connectOutput{nullptr};
} // namespace

void recordConnect(const void* host, const void* output)
{
    // Each pointer is stored separately without the mutex.
    g_connectHost = host;
    g_connectOutput = output;
}

// Both out-pointers must be non-null.
void lastConnect(const void** host, const void** output)
{
    *host = g_connectHost.load();
    *output = g_connectOutput.load();
}

std::string hex(std::uint32_t value)
{
    char text[16];
    // Lowercase with no padding, for example 255 gives "0xff". The 16 bytes hold "0x", eight
    // digits and the terminator.
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace NS_Probe
