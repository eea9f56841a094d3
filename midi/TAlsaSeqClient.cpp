/*
 * Owns the process-wide ALSA sequencer client. acquire hands out one shared instance, tracked
 * through a weak pointer, so the client opens on first use and closes with its last holder. open
 * creates the client, an announcement port and a receive thread. The destructor wakes that thread
 * through an eventfd and joins it before closing the handle. The thread routes each event to the
 * input driver registered for its destination port, or to handleAnnouncement for system notices,
 * and reports overflows and stuck queues as input loss. Registration and delivery both run under
 * m_driversLock.
 */
#include "TAlsaSeqClient.h"

#if MW_HAVE_ALSA

#include "TAlsaMIDI.h"
#include "TAlsaSeqPorts.h"
#include "TSystemPortsWatch.h"

#include <QCoreApplication>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

std::mutex g_instanceLock;
std::weak_ptr<TAlsaSeqClient> g_instance;

} // namespace

std::shared_ptr<TAlsaSeqClient> TAlsaSeqClient::acquire()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    // The lock keeps two first callers from opening two clients.
    std::shared_ptr<TAlsaSeqClient> client = g_instance.lock();
    if (client)
        return client;
    if (access("/dev/snd/seq", F_OK) != 0)
        return nullptr; // no sequencer: quietly none
    client.reset(new TAlsaSeqClient);
    // On failure the new object is destroyed here, and its destructor closes whatever open had
    // already set up.
    if (!client->open())
        return nullptr;
    g_instance = client;
    return client;
}

bool TAlsaSeqClient::open()
{
    if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
        m_seq = nullptr;
        return false;
    }
    snd_seq_set_client_name(m_seq, kClientName);
    m_clientId = snd_seq_client_id(m_seq);
    // Published so that port listings leave this client's ports out; the destructor clears it only
    // while it still holds this id.
    g_alsaOwnClient.store(m_clientId, std::memory_order_release);

    // Incoming events are copied into this pool and read through this buffer; the largest
    // event must fit both, or it is lost (pool) or blocks the queue for good (buffer).
    snd_seq_set_client_pool_input(m_seq, kInputPool);
    snd_seq_set_input_buffer_size(m_seq, kInputBuffer);

    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return false;
    // A writable, unexported port that only receives the system announcements; alsaSeqPorts also
    // hides ports marked NO_EXPORT.
    m_announcePort = snd_seq_create_simple_port(
        m_seq, "Announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
        SND_SEQ_PORT_TYPE_APPLICATION);
    if (m_announcePort >= 0)
        snd_seq_connect_from(m_seq, m_announcePort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    // Fills the port directory once before the receive thread can handle any announcement.
    TAlsaPortDirectory::instance().refresh(m_seq);
    m_receiver = std::thread([this] { receiveLoop(); });
    return true;
}

TAlsaSeqClient::~TAlsaSeqClient()
{
    if (m_receiver.joinable()) {
        // Any nonzero write makes the eventfd readable, which receiveLoop treats as the signal to
        // return.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
        m_receiver.join();
    }
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    if (m_seq) {
        int expected = m_clientId;
        // Resets the global only if no newer client has replaced it.
        g_alsaOwnClient.compare_exchange_strong(expected, -1);
        snd_seq_close(m_seq);
    }
}

int TAlsaSeqClient::createPort(const QString& name, bool input)
{
    // The sequencer keeps 63 bytes of a port name.
    QByteArray bytes = name.toLocal8Bit();
    if (bytes.size() > 63)
        bytes.truncate(63);
    // An input port is writable by others, who send to it; an output port is readable, so others
    // subscribe to receive from it.
    const unsigned int caps = input ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                    : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    return snd_seq_create_simple_port(m_seq, bytes.constData(), caps,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
}

void TAlsaSeqClient::deletePort(int port)
{
    if (port >= 0)
        snd_seq_delete_simple_port(m_seq, port);
}

void TAlsaSeqClient::registerInput(int port, TAlsaMIDI* driver)
{
    std::lock_guard<std::mutex> lock(m_driversLock);
    m_inputs[port] = driver;
}

void TAlsaSeqClient::registerOutput(TAlsaMIDI* driver)
{
    std::lock_guard<std::mutex> lock(m_driversLock);
    m_outputs.insert(driver);
}

void TAlsaSeqClient::unregister(TAlsaMIDI* driver)
{
    std::lock_guard<std::mutex> lock(m_driversLock);
    m_outputs.erase(driver);
    // Removes every input port this driver holds. Because this runs under the lock, it returns
    // only after any delivery to the driver has finished.
    for (auto it = m_inputs.begin(); it != m_inputs.end();)
        it = it->second == driver ? m_inputs.erase(it) : std::next(it);
}

bool TAlsaSeqClient::send(snd_seq_event_t& event, std::chrono::steady_clock::time_point deadline)
{
    // The timed mutex counts the wait for the lock against the same deadline.
    std::unique_lock<std::timed_mutex> lock(m_sendLock, deadline);
    if (!lock.owns_lock())
        return false;
    for (;;) {
        const int result = snd_seq_event_output_direct(m_seq, &event);
        if (result >= 0)
            return true;
        // EAGAIN/ENOMEM: the receiver's pool is full for now. Anything else is final.
        if ((result != -EAGAIN && result != -ENOMEM) || std::chrono::steady_clock::now() >= deadline)
            return false;
        // Releases the lock during the pause so that other senders can try in between.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!lock.try_lock_until(deadline))
            return false;
    }
}

bool TAlsaSeqClient::subscribed(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) const
{
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    return snd_seq_get_port_subscription(m_seq, subscription) >= 0;
}

void TAlsaSeqClient::receiveLoop()
{
    const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
    // The extra last slot holds the wake eventfd.
    std::vector<pollfd> fds(static_cast<size_t>(count > 0 ? count : 0) + 1);
    if (count > 0)
        snd_seq_poll_descriptors(m_seq, fds.data(), static_cast<unsigned int>(count), POLLIN);
    pollfd& wake = fds.back();
    wake.fd = m_wakeFd;
    wake.events = POLLIN;
    int emptyRounds = 0;
    for (;;) {
        for (pollfd& fd : fds)
            fd.revents = 0;
        // Infinite timeout: only sequencer input or the wake fd ends a wait.
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Shutdown takes precedence over pending input; events still queued are left unread.
        if (wake.revents)
            return;
        bool gotEvent = false;
        bool overflow = false;
        // Drains everything readable now; the handle is non-blocking, and one poll wakeup can
        // cover many events.
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int result = snd_seq_event_input(m_seq, &event);
            if (result == -EAGAIN)
                break;
            if (result == -ENOSPC) {
                overflow = true; // the kernel dropped our queue; what follows is new
                continue;
            }
            if (result < 0 || !event)
                break;
            gotEvent = true;
            if (event->source.client == SND_SEQ_CLIENT_SYSTEM
                && event->source.port == SND_SEQ_PORT_SYSTEM_ANNOUNCE) {
                handleAnnouncement(*event);
                continue;
            }
            // Taking the lock per event lets unregister finish between deliveries.
            std::lock_guard<std::mutex> lock(m_driversLock);
            const auto it = m_inputs.find(event->dest.port);
            if (it != m_inputs.end())
                it->second->receiveEvent(*event);
        }
        if (overflow)
            reportInputLoss("input overflow");
        // Readable, yet nothing can be read: an event larger than the input buffer sits at
        // the head of the queue and never will be.
        emptyRounds = gotEvent || overflow ? 0 : emptyRounds + 1;
        if (emptyRounds >= kBlockedRounds) {
            emptyRounds = 0;
            snd_seq_drop_input(m_seq);
            reportInputLoss("input queue blocked");
        }
    }
}

void TAlsaSeqClient::reportInputLoss(const char* why)
{
    ++m_incidents;
    {
        std::lock_guard<std::mutex> lock(m_driversLock);
        for (const auto& [port, driver] : m_inputs)
            driver->inputLost();
    }
    TSystemPortsWatch::instance().reportProblem(
        QCoreApplication::translate("TAlsaMIDI",
                                    "MIDI %1: incoming data was lost; a system-exclusive message "
                                    "being received was discarded")
            .arg(QString::fromLatin1(why)));
}

void TAlsaSeqClient::handleAnnouncement(const snd_seq_event_t& event)
{
    switch (event.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
        // Announcements about this client itself, such as ports it creates, do not trigger a
        // refresh.
        if (event.data.addr.client == m_clientId)
            return;
        break;
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE:
        if (event.data.addr.client == m_clientId)
            return;
        break;
    case SND_SEQ_EVENT_PORT_SUBSCRIBED:
    case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
        // A link of ours that the kernel removed (its device went away) is checked below.
        if (event.data.connect.sender.client != m_clientId && event.data.connect.dest.client != m_clientId)
            return;
        break;
    default:
        return;
    }
    // Listeners are notified only when the directory changed, but every driver rechecks its link
    // on each relevant announcement.
    if (TAlsaPortDirectory::instance().refresh(m_seq))
        TSystemPortsWatch::instance().notifyPortsChanged();
    std::lock_guard<std::mutex> lock(m_driversLock);
    for (const auto& [port, driver] : m_inputs)
        driver->checkLink();
    for (TAlsaMIDI* driver : m_outputs)
        driver->checkLink();
}

#endif // MW_HAVE_ALSA
