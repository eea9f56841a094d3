/*
 * Process-wide bookkeeping for every JACK client Mixwarden opens: a map of own clients with their
 * names and the server epoch each joined at, an epoch counter that rises each time a server is
 * lost, a message when the server stops or returns, and hushed errors while probing for a server.
 * Opening and closing hold jackClientsLock() exclusively, and the epoch decides whether a client
 * is closed or left to the library. It also lists other clients' MIDI ports, with aliases and
 * stable names, into the port directory.
 */
#include "TJackPorts.h"

#if MW_HAVE_JACK

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::mutex& namesLock()
{
    static std::mutex lock;
    return lock;
}

// Client -> its name (a client whose server went away can no longer be asked) and the
// server count it was opened at.
struct TOwnClient
{
    std::string name;
    unsigned epoch = 0;
};
// Guarded by namesLock(); used to skip the process's own ports when listing and to recall a
// client's epoch when closing it.
std::map<jack_client_t*, TOwnClient>& ownClients()
{
    static std::map<jack_client_t*, TOwnClient> clients;
    return clients;
}

// Looking for a server that is not running is expected, not worth a message.
thread_local bool t_quiet = false;

void jackError(const char* text)
{
    // t_quiet is per thread, so only errors raised during this thread's own open are hushed.
    if (!t_quiet)
        qDebug("JACK: %s", text);
}

void jackInfo(const char*)
{
}

} // namespace

namespace {
// Only rises; a client counts as serverless once this differs from the value recorded at its open.
std::atomic<unsigned> s_serverEpoch{1};
std::atomic<bool> s_serverUp{true};
std::atomic<TJackNewsHandler> s_newsHandler{nullptr};
} // namespace

unsigned jackServerEpoch()
{
    return s_serverEpoch.load(std::memory_order_acquire);
}

void jackServerLost(unsigned joinedAt)
{
    // Bumps only if the epoch still equals joinedAt, so several clients reporting the same loss
    // make one step: two notices with joinedAt 3 leave it at 4, and a stale notice with 2 changes
    // nothing.
    s_serverEpoch.compare_exchange_strong(joinedAt, joinedAt + 1, std::memory_order_acq_rel);
}

void setJackNewsHandler(TJackNewsHandler handler)
{
    s_newsHandler.store(handler);
}

void reportJackServer(bool up)
{
    // Starts true, so a first report of up stays silent; only a change of state is announced.
    if (s_serverUp.exchange(up) == up)
        return; // another driver said it already
    const QString text = up ? QStringLiteral("JACK server is back: MIDI ports reconnected")
                            : QStringLiteral("JACK server stopped: MIDI waits for it to return");
    qWarning("%s", qPrintable(text));
    if (TJackNewsHandler handler = s_newsHandler.load())
        handler(text);
}

void installJackMessageHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        jack_set_error_function(jackError);
        jack_set_info_function(jackInfo);
    });
}

std::shared_mutex& jackClientsLock()
{
    static std::shared_mutex lock;
    return lock;
}

jack_client_t* openJackClient(const char* name, unsigned* epoch)
{
    installJackMessageHandlers();
    jack_status_t status{};
    // Held exclusively so the epoch read, the open and the map entry cannot interleave with a
    // close or with users holding the shared lock.
    std::unique_lock<std::shared_mutex> library(jackClientsLock());
    const unsigned before = jackServerEpoch();
    t_quiet = true;
    jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
    t_quiet = false;
    if (!client) {
        // No server: whatever clients of ours are open belong to one that went away (and
        // the library has just freed them).
        if (status & (JackServerFailed | JackServerError))
            jackServerLost(before);
        return nullptr;
    }
    // The epoch handed back is the one read before opening, so a server lost during the open
    // already makes the client count as gone.
    if (epoch)
        *epoch = before;
    std::lock_guard<std::mutex> lock(namesLock());
    ownClients()[client] = {jack_get_client_name(client), before};
    return client;
}

void closeJackClient(jack_client_t* client)
{
    if (!client)
        return;
    std::unique_lock<std::shared_mutex> library(jackClientsLock());
    unsigned epoch = 0;
    {
        std::lock_guard<std::mutex> lock(namesLock());
        const auto it = ownClients().find(client);
        // An unknown client is ignored, so closing twice does nothing.
        if (it == ownClients().end())
            return;
        epoch = it->second.epoch;
        ownClients().erase(it);
    }
    // A client whose server went away is the library's to free.
    if (epoch == jackServerEpoch())
        jack_client_close(client);
}

void forgetJackClient(jack_client_t* client)
{
    std::lock_guard<std::mutex> lock(namesLock());
    ownClients().erase(client);
}

void retireJackNotice(const void* notice)
{
    if (!notice)
        return;
    // Never destroyed: a late notice may come while the process ends.
    static auto* retired = new std::vector<const void*>;
    std::lock_guard<std::mutex> lock(namesLock());
    retired->push_back(notice);
}

QStringList jackMidiPorts(jack_client_t* client, int direction)
{
    QStringList result;
    if (!client || (direction != 0 && direction != 1))
        return result;
    // Direction 0 asks for JACK output ports (MIDI sources), 1 for input ports (destinations).
    const unsigned long flags = direction == 0 ? JackPortIsOutput : JackPortIsInput;
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
    if (!ports)
        return result;
    std::set<std::string> own;
    {
        std::lock_guard<std::mutex> lock(namesLock());
        for (const auto& entry : ownClients())
            own.insert(entry.second.name);
    }
    for (const char** p = ports; *p; ++p) {
        const std::string name(*p);
        const std::string::size_type colon = name.find(':');
        // A port whose client name, before the first colon, belongs to this process is left out.
        if (colon != std::string::npos && own.count(name.substr(0, colon)))
            continue;
        result.append(QString::fromLocal8Bit(*p));
    }
    jack_free(ports);
    return result;
}

QList<TPortDirectory::TPort> jackMidiPortNames(jack_client_t* client, int direction)
{
    QList<TPortDirectory::TPort> result;
    for (const QString& full : jackMidiPorts(client, direction)) {
        QStringList aliases;
        if (jack_port_t* port = jack_port_by_name(client, full.toLocal8Bit().constData())) {
            const int size = jack_port_name_size();
            std::vector<char> first(size + 1, 0);
            std::vector<char> second(size + 1, 0);
            char* names[2] = {first.data(), second.data()};
            const int count = jack_port_get_aliases(port, names);
            // Up to two aliases are read, each into a buffer sized to a full port name.
            for (int i = 0; i < count && i < 2; ++i)
                aliases << QString::fromLocal8Bit(names[i]);
        }
        result.append({full, jackStableName(full, aliases)});
    }
    return result;
}

bool refreshJackPortDirectory(jack_client_t* client)
{
    // Index 0 holds sources and 1 destinations, matching the direction numbers.
    const QList<TPortDirectory::TPort> ports[2] = {jackMidiPortNames(client, 0), jackMidiPortNames(client, 1)};
    return jackPortDirectory().update(ports);
}
#endif // MW_HAVE_JACK
