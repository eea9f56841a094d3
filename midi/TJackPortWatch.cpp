/*
 * Keeps one shared listening JACK client whose registration, rename and shutdown callbacks each
 * make TSystemPortsWatch re-read the ports. acquire() hands out an instance that only a weak
 * pointer remembers, so it lives while some caller holds it. join() and leave() run under m_lock,
 * and the supervisor thread uses them to drop a client whose server went and to join again.
 * Callbacks get a heap TNotice, not this object, so a late notice never reaches a destroyed watch.
 */
#include "TJackPortWatch.h"

#if MW_HAVE_JACK

#include "TJackMIDI.h"
#include "TJackPorts.h"
#include "TSystemPortsWatch.h"

#include <chrono>

std::shared_ptr<TJackPortWatch> TJackPortWatch::acquire()
{
    // The mutex makes check-and-create one step, so callers racing on the first acquire share one
    // watch.
    static std::mutex lock;
    static std::weak_ptr<TJackPortWatch> current;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<TJackPortWatch> watch = current.lock();
    if (!watch) {
        watch.reset(new TJackPortWatch);
        current = watch;
    }
    return watch;
}

TJackPortWatch::TJackPortWatch()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        join();
    }
    // Started after the first join, so supervise() never sees a half-set client; a failed join is
    // retried on its first wake.
    m_supervisor = std::thread([this] { supervise(); });
}

TJackPortWatch::~TJackPortWatch()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    // m_stop is set under the lock before notifying, so the supervisor cannot miss it between its
    // check and its wait; the client is left only after the thread has joined.
    m_wake.notify_all();
    m_supervisor.join();
    std::lock_guard<std::mutex> guard(m_lock);
    leave();
}

bool TJackPortWatch::join()
{
    unsigned epoch = 0;
    jack_client_t* client = openJackClient("Mixwarden ports", &epoch);
    if (!client)
        return false;
    auto* notice = new TNotice;
    notice->epoch = epoch;
    bool ok = false;
    {
        std::shared_lock<std::shared_mutex> library(jackClientsLock());
        // Rechecking the epoch under the shared lock refuses a client whose server was declared
        // lost since it opened.
        ok = jackServerEpoch() == epoch
            && jack_set_port_registration_callback(client, &TJackPortWatch::portRegistered, notice) == 0
            && jack_set_port_rename_callback(client, &TJackPortWatch::portRenamed, notice) == 0;
        if (ok) {
            jack_on_info_shutdown(client, &TJackPortWatch::shutDown, notice);
            ok = jack_activate(client) == 0;
        }
    }
    if (!ok) {
        // With the server gone the library may still deliver a shutdown notice, so the notice is
        // retired and kept rather than freed.
        const bool serverThere = jackServerEpoch() == epoch;
        closeJackClient(client);
        if (serverThere)
            delete notice;
        else
            retireJackNotice(notice);
        return false;
    }
    m_client = client;
    m_notice = notice;
    return true;
}

void TJackPortWatch::leave()
{
    if (!m_client)
        return;
    // A client whose server went away is forgotten, not closed (TJackPorts.h); its notice
    // record stays for a late notice.
    const bool serverThere = jackServerEpoch() == m_notice->epoch;
    closeJackClient(m_client);
    if (serverThere)
        delete m_notice;
    else
        retireJackNotice(m_notice);
    m_client = nullptr;
    m_notice = nullptr;
}

bool TJackPortWatch::usable() const
{
    // Needs both: no shutdown notice for this client, and no other client having bumped the epoch
    // since this one joined.
    return m_client && !m_notice->gone.load() && jackServerEpoch() == m_notice->epoch;
}

bool TJackPortWatch::joined() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return usable();
}

void TJackPortWatch::supervise()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
        m_wake.wait_for(guard, std::chrono::milliseconds(TJackMIDI::kRejoinStepMs));
        if (m_stop)
            return;
        if (m_client && !usable()) {
            leave();
            TSystemPortsWatch::instance().notifyPortsChanged(); // every port went
        }
        if (!m_client && join())
            TSystemPortsWatch::instance().notifyPortsChanged(); // a server with its ports
    }
}

void TJackPortWatch::refreshDirectory()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    if (usable()) {
        refreshJackPortDirectory(m_client);
    } else {
        // One empty list per direction marks every port absent.
        const QList<TPortDirectory::TPort> none[2];
        jackPortDirectory().update(none);
    }
}

void TJackPortWatch::portRegistered(jack_port_id_t, int, void*)
{
    TSystemPortsWatch::instance().notifyPortsChanged();
}

void TJackPortWatch::portRenamed(jack_port_id_t, const char*, const char*, void*)
{
    TSystemPortsWatch::instance().notifyPortsChanged();
}

void TJackPortWatch::shutDown(jack_status_t code, const char*, void* arg)
{
    auto* notice = static_cast<TNotice*>(arg);
    // A zombie notice marks only this client gone; any other notice bumps the epoch it joined at,
    // which marks every client of that epoch gone.
    if (!(code & JackClientZombie))
        jackServerLost(notice->epoch);
    notice->gone.store(true);
    TSystemPortsWatch::instance().notifyPortsChanged();
}

#endif // MW_HAVE_JACK
