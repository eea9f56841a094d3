/*
 * Bridges MIDI between program threads and a JACK client through two ring buffers of
 * length-prefixed packets. The process callback copies incoming port events into the input ring
 * and posts a semaphore; a reader thread then hands each packet to dispatchPacket. The callback
 * also drains the output ring into the output port, splitting system-exclusive data that does not
 * fit a cycle. A supervisor thread watches for the server or client going away, rejoins under the
 * same port names, and reconnects the remembered source and destination. m_clientLock serialises
 * client state with the supervisor, and the shared JACK lock is held around calls on the client.
 */
#include "TJackMIDI.h"

#if MW_HAVE_JACK

#include "TJackPorts.h"

#include <jack/midiport.h>

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <ctime>

namespace {
// Each ring entry is a 4-byte length followed by that many bytes; a 3-byte note-on therefore takes
// 7 bytes of ring space.
constexpr size_t kHeader = sizeof(std::uint32_t);
constexpr int kReaderWakeMs = 200;
constexpr int kConnectWaitMs = 2000;

// The server switches to a new graph at the start of a cycle. Until the connection shows
// in the client's view of the graph, data written to the port would go nowhere.
bool waitUntilConnected(jack_port_t* own, const char* other)
{
    QElapsedTimer clock;
    clock.start();
    // Polls once per millisecond for up to 2 seconds.
    while (!jack_port_connected_to(own, other)) {
        if (clock.elapsed() >= kConnectWaitMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}
} // namespace

TJackMIDI::TJackMIDI()
{
    m_inRing = jack_ringbuffer_create(kRingSize);
    m_outRing = jack_ringbuffer_create(kRingSize);
    // The semaphore is destroyed later only if it was created here.
    m_semaphoreReady = sem_init(&m_inSignal, 0, 0) == 0;
    // Without both rings and the semaphore, no client is opened and the driver stays unusable.
    if (!m_inRing || !m_outRing || !m_semaphoreReady)
        return;
    // Locked into memory so the process callback does not wait on page faults when it touches the
    // rings.
    jack_ringbuffer_mlock(m_inRing);
    jack_ringbuffer_mlock(m_outRing);
    // joinServer runs under m_clientLock here, just as it does from the supervisor.
    std::lock_guard<std::mutex> lock(m_clientLock);
    if (!joinServer())
        return;
    m_supervisor = std::thread([this] { superviseServer(); });
}

bool TJackMIDI::joinServer()
{
    unsigned epoch = 0;
    jack_client_t* client = openJackClient("MIDI Client", &epoch);
    if (!client)
        return false;
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    // A changed epoch means this server was already reported lost between opening and now, so the
    // new client is dropped.
    if (jackServerEpoch() != epoch) {
        forgetJackClient(client); // its server went away already
        return false;
    }
    // Ports this driver had before a server went away come back under the same names.
    jack_port_t* in = nullptr;
    jack_port_t* out = nullptr;
    if (m_wantInput)
        in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (m_wantOutput)
        out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    // Any packet half-sent to the old server is abandoned; the callback is not yet installed, so
    // it cannot race these resets.
    m_rtLength = 0; // no process callback runs for this driver now
    m_rtOffset = 0;
    m_inPort.store(in, std::memory_order_release);
    m_outPort.store(out, std::memory_order_release);
    // The notice is a separate heap record, so a late shutdown callback can still write to it
    // after the driver has dropped the client.
    auto* notice = new TClientNotice;
    notice->epoch = epoch;
    jack_set_process_callback(client, &TJackMIDI::processCallback, this);
    jack_on_info_shutdown(client, &TJackMIDI::shutdownCallback, notice);
    // If a wanted port or activation fails, everything is undone and the server is marked gone, so
    // the supervisor retries.
    if ((m_wantInput && !in) || (m_wantOutput && !out) || jack_activate(client) != 0) {
        m_inPort.store(nullptr);
        m_outPort.store(nullptr);
        library.unlock();
        const bool serverThere = jackServerEpoch() == epoch;
        closeJackClient(client);
        if (serverThere)
            delete notice; // no notice can come any more
        else
            retireJackNotice(notice);
        m_serverGone.store(true);
        return false;
    }
    m_notice = notice;
    m_epoch.store(epoch);
    m_serverGone.store(false);
    m_client = client;
    m_clientName = QString::fromLocal8Bit(jack_get_client_name(client));
    return true;
}

void TJackMIDI::leaveServer()
{
    m_inPort.store(nullptr);
    m_outPort.store(nullptr);
    if (m_client) {
        // A client whose server went away is not closed (the library frees such clients
        // itself when a later open fails); its notice record stays, in case a late notice
        // still comes.
        const bool serverThere = m_epoch.load() == jackServerEpoch();
        closeJackClient(m_client);
        if (serverThere)
            delete m_notice;
        else
            retireJackNotice(m_notice);
    }
    m_notice = nullptr;
    m_client = nullptr;
}

bool TJackMIDI::clientGone() const
{
    // The client counts as gone when its own notice fired or when the process-wide epoch has moved
    // on.
    return (m_notice && m_notice->gone.load()) || m_epoch.load() != jackServerEpoch();
}

bool TJackMIDI::serverGone() const
{
    // m_serverGone covers failed joins; the epoch check covers a loss reported through any client
    // of the process.
    return m_serverGone.load() || m_epoch.load() != jackServerEpoch();
}

bool TJackMIDI::usable() const
{
    return m_client && !serverGone();
}

QByteArray TJackMIDI::ownPortName(jack_port_t* port) const
{
    if (!port || !usable())
        return QByteArray();
    const char* name = jack_port_name(port);
    return name ? QByteArray(name) : QByteArray();
}

bool TJackMIDI::relink()
{
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    if (!usable())
        return false;
    jack_port_t* in = m_inPort.load();
    jack_port_t* out = m_outPort.load();
    bool linked = true;
    // Reconnects only a link the driver had made that is now missing; EEXIST counts as linked.
    if (m_connected && in && !m_source.isEmpty() && !jack_port_connected_to(in, m_source.constData())) {
        const QByteArray own = ownPortName(in);
        const int result = own.isEmpty() ? -1 : jack_connect(m_client, m_source.constData(), own.constData());
        linked = linked && (result == 0 || result == EEXIST);
    }
    if (m_destConnected && out && !m_destination.isEmpty()
        && !jack_port_connected_to(out, m_destination.constData())) {
        const QByteArray own = ownPortName(out);
        const int result = own.isEmpty() ? -1 : jack_connect(m_client, own.constData(), m_destination.constData());
        linked = linked && (result == 0 || result == EEXIST);
    }
    return linked;
}

void TJackMIDI::superviseServer()
{
    std::unique_lock<std::mutex> lock(m_clientLock);
    bool relinked = true;
    for (;;) {
        // Wakes every kRejoinStepMs, or at once when stopping or when the client is seen gone.
        m_supervise.wait_for(lock, std::chrono::milliseconds(kRejoinStepMs),
                             [this] { return m_stopSupervisor || (m_client && clientGone()); });
        if (m_stopSupervisor)
            return;
        // Also reached with no client at all after a failed join, so joining is retried at every
        // step.
        if (!m_client || clientGone()) {
            m_serverGone.store(true);
            if (m_client) {
                leaveServer();
                reportJackServer(false);
            }
            if (!joinServer())
                continue; // try again at the next step
            m_rejoins.fetch_add(1);
            reportJackServer(true);
            // A fresh client has no connections, so relinking is retried at each step until both
            // links are back.
            relinked = false;
        }
        // The ports this driver was linked to may come back after the server.
        if (!relinked && m_client)
            relinked = relink();
        m_linked.store(relinked);
    }
}

TJackMIDI::~TJackMIDI()
{
    closeInput();
    closeOutput();
    {
        std::lock_guard<std::mutex> lock(m_clientLock);
        // Set under m_clientLock so the supervisor's wait predicate cannot miss it between its
        // check and its sleep.
        m_stopSupervisor = true;
    }
    m_supervise.notify_all();
    if (m_supervisor.joinable())
        m_supervisor.join();
    if (m_client) {
        {
            std::shared_lock<std::shared_mutex> library(jackClientsLock());
            // Deactivating stops the process callback before the client is closed and the rings
            // are freed below.
            if (usable())
                jack_deactivate(m_client);
        }
        leaveServer();
    }
    if (m_reader.joinable()) {
        m_stopReader.store(true);
        // Posting the semaphore ends the reader's timed wait at once instead of after up to 200
        // ms.
        sem_post(&m_inSignal);
        m_reader.join();
    }
    if (m_semaphoreReady)
        sem_destroy(&m_inSignal);
    if (m_inRing)
        jack_ringbuffer_free(m_inRing);
    if (m_outRing)
        jack_ringbuffer_free(m_outRing);
}

QString TJackMIDI::clientName() const
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    return m_client && !serverGone() ? m_clientName : QString();
}

QString TJackMIDI::inputPortName() const
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    return QString::fromLocal8Bit(ownPortName(m_inPort.load()));
}

QString TJackMIDI::outputPortName() const
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    return QString::fromLocal8Bit(ownPortName(m_outPort.load()));
}

bool TJackMIDI::ensureInputPort()
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    if (!usable())
        return false;
    if (m_inPort.load())
        return true;
    jack_port_t* port =
        jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!port)
        return false;
    // Remembered so joinServer registers the port again after a server restart.
    m_wantInput = true;
    m_inPort.store(port, std::memory_order_release);
    // The reader thread starts with the first input port and runs until destruction.
    if (!m_reader.joinable())
        m_reader = std::thread([this] { readerLoop(); });
    return true;
}

bool TJackMIDI::ensureOutputPort()
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    if (!usable())
        return false;
    if (m_outPort.load())
        return true;
    jack_port_t* port =
        jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!port)
        return false;
    m_wantOutput = true;
    m_outPort.store(port, std::memory_order_release);
    return true;
}

bool TJackMIDI::hasClient() const
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    return m_client != nullptr && !serverGone();
}

bool TJackMIDI::selectSource(int index)
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    if (!usable())
        return false;
    // By number in the port directory, then by name: never a port that took another's place.
    const QString name = jackPortDirectory().name(0, index);
    // Fails when the directory has no name for the index or no current JACK MIDI source carries
    // it.
    if (name.isEmpty() || !jackMidiPorts(m_client, 0).contains(name))
        return false;
    m_source = name.toLocal8Bit();
    return true;
}

bool TJackMIDI::selectDestination(int index)
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    jack_port_t* own = m_outPort.load();
    const QByteArray ownName = ownPortName(own);
    if (ownName.isEmpty())
        return false;
    const QString name = jackPortDirectory().name(1, index);
    if (name.isEmpty() || !jackMidiPorts(m_client, 1).contains(name))
        return false;
    m_destination = name.toLocal8Bit();
    // Unlike the source, the destination is connected at once instead of waiting for a separate
    // connect call.
    const int result = jack_connect(m_client, ownName.constData(), m_destination.constData());
    m_destConnected = result == 0 || result == EEXIST;
    // A connection that never appears in the graph within the wait is undone, so m_destConnected
    // stays true only for a link that carries data.
    if (m_destConnected && !waitUntilConnected(own, m_destination.constData())) {
        jack_disconnect(m_client, ownName.constData(), m_destination.constData());
        m_destConnected = false;
    }
    if (!m_destConnected)
        m_destination.clear();
    return m_destConnected;
}

bool TJackMIDI::connectSource()
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    jack_port_t* own = m_inPort.load();
    const QByteArray ownName = ownPortName(own);
    if (ownName.isEmpty() || m_source.isEmpty())
        return false;
    const int result = jack_connect(m_client, m_source.constData(), ownName.constData());
    m_connected = result == 0 || result == EEXIST;
    if (m_connected && !waitUntilConnected(own, m_source.constData())) {
        jack_disconnect(m_client, m_source.constData(), ownName.constData());
        m_connected = false;
    }
    return m_connected;
}

void TJackMIDI::releaseSource()
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    // Port handles are re-read here: after a server went away they are null or belong
    // to a client that is closed.
    const QByteArray own = m_connected ? ownPortName(m_inPort.load()) : QByteArray();
    if (!own.isEmpty())
        jack_disconnect(m_client, m_source.constData(), own.constData());
    // Cleared even when disconnecting was impossible, so relink will not restore this link.
    m_connected = false;
    m_source.clear();
}

void TJackMIDI::releaseDestination()
{
    std::lock_guard<std::mutex> lock(m_clientLock);
    std::shared_lock<std::shared_mutex> library(jackClientsLock());
    const QByteArray own = m_destConnected ? ownPortName(m_outPort.load()) : QByteArray();
    if (!own.isEmpty())
        jack_disconnect(m_client, own.constData(), m_destination.constData());
    m_destConnected = false;
    m_destination.clear();
}

bool TJackMIDI::sendPacket(const unsigned char* bytes, int count)
{
    if (serverGone() || !m_outPort.load() || !m_outRing || count <= 0 || count > kMaxPacketSize)
        return false;
    const std::uint32_t length = static_cast<std::uint32_t>(count);
    // m_sendLock keeps the header and body from concurrent senders from interleaving in the ring.
    std::lock_guard<std::mutex> lock(m_sendLock);
    QElapsedTimer clock;
    clock.start();
    // The process callback drains the ring every cycle; wait a little for room.
    while (jack_ringbuffer_write_space(m_outRing) < kHeader + length) {
        // Waits up to kSendWaitMs in 1 ms steps, giving up early if the server goes away while the
        // ring stays full.
        if (serverGone() || clock.elapsed() >= kSendWaitMs)
            return false;
        QThread::msleep(1);
    }
    // The consumer checks for a whole header plus body before reading, so the callback never takes
    // half a packet.
    jack_ringbuffer_write(m_outRing, reinterpret_cast<const char*>(&length), kHeader);
    jack_ringbuffer_write(m_outRing, reinterpret_cast<const char*>(bytes), length);
    return true;
}

int TJackMIDI::processCallback(jack_nframes_t frames, void* self)
{
    static_cast<TJackMIDI*>(self)->process(frames);
    return 0;
}

void TJackMIDI::shutdownCallback(jack_status_t code, const char*, void* arg)
{
    // On a thread of the JACK library, possibly while another thread uses the client or
    // after the driver let go of it: only the client's own notice record is touched, no
    // JACK call, no lock; the supervisor sees it at its next step. A server that went away
    // is gone for every client of the process; a client the server threw out (too slow)
    // is only this one.
    auto* notice = static_cast<TClientNotice*>(arg);
    // JackClientZombie marks this client alone as thrown out; any other code reports the server
    // lost for every client via jackServerLost.
    if (!(code & JackClientZombie))
        jackServerLost(notice->epoch);
    notice->gone.store(true);
}

void TJackMIDI::process(jack_nframes_t frames)
{
    receiveIncoming(frames);
    sendQueued(frames);
}

void TJackMIDI::receiveIncoming(jack_nframes_t frames)
{
    // Ports are loaded atomically each cycle because the supervisor may null them between cycles.
    jack_port_t* port = m_inPort.load(std::memory_order_acquire);
    if (!port)
        return;
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool wrote = false;
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        const std::uint32_t length = static_cast<std::uint32_t>(event.size);
        // A packet that does not fit is dropped whole and counted, never written in part.
        if (jack_ringbuffer_write_space(m_inRing) < kHeader + length) {
            m_inDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        jack_ringbuffer_write(m_inRing, reinterpret_cast<const char*>(&length), kHeader);
        jack_ringbuffer_write(m_inRing, reinterpret_cast<const char*>(event.buffer), length);
        wrote = true;
    }
    // One post per cycle wakes the reader, however many packets arrived.
    if (wrote)
        sem_post(&m_inSignal);
}

void TJackMIDI::sendQueued(jack_nframes_t frames)
{
    jack_port_t* port = m_outPort.load(std::memory_order_acquire);
    if (!port)
        return;
    void* buffer = jack_port_get_buffer(port, frames);
    // JACK requires the output buffer to be cleared every cycle before events are written to it.
    jack_midi_clear_buffer(buffer);
    bool wrote = false;
    for (;;) {
        // m_rtLength and m_rtOffset carry a packet across cycles when it does not fit; a length of
        // zero means none is pending.
        if (m_rtLength == 0) {
            std::uint32_t length = 0;
            // Stops when the ring does not yet hold a whole packet, leaving it for a later cycle.
            if (jack_ringbuffer_peek(m_outRing, reinterpret_cast<char*>(&length), kHeader) < kHeader
                || jack_ringbuffer_read_space(m_outRing) < kHeader + length)
                return;
            jack_ringbuffer_read_advance(m_outRing, kHeader);
            if (length > sizeof m_rtPacket) {
                jack_ringbuffer_read_advance(m_outRing, length); // never queued; be safe
                continue;
            }
            jack_ringbuffer_read(m_outRing, reinterpret_cast<char*>(m_rtPacket), length);
            m_rtLength = length;
            m_rtOffset = 0;
        }
        const size_t remaining = m_rtLength - m_rtOffset;
        const size_t room = jack_midi_max_event_size(buffer);
        // Only system-exclusive data may be split: a piece never starts with a channel
        // status byte that would need its data bytes in the same event.
        const unsigned char first = m_rtPacket[0];
        const bool splittable = first == 0xF0 || first < 0x80 || first == 0xF7;
        // For example, 300 system-exclusive bytes with 256 bytes of room write 256 now and the
        // remaining 44 once room allows. A 3-byte note-on with 2 bytes of room waits whole for the
        // next cycle.
        size_t piece = remaining <= room ? remaining : (splittable ? room : 0);
        // A packet that does not fit even an empty buffer goes in pieces all the same,
        // rather than block every later one.
        if (piece == 0 && !wrote)
            piece = room;
        if (piece == 0)
            return; // next cycle
        // Every event is placed at frame 0 of the cycle.
        if (jack_midi_event_write(buffer, 0, m_rtPacket + m_rtOffset, piece) != 0)
            return;
        wrote = true;
        m_rtOffset += static_cast<std::uint32_t>(piece);
        if (m_rtOffset >= m_rtLength)
            m_rtLength = 0;
    }
}

void TJackMIDI::readerLoop()
{
    // Sized to the whole ring, so any packet the ring could hold fits here.
    std::vector<unsigned char> packet(kRingSize);
    while (!m_stopReader.load()) {
        timespec until{};
        // sem_timedwait takes an absolute CLOCK_REALTIME time, so overflowing nanoseconds are
        // normalised: 900,000,000 + 200,000,000 becomes one more second and 100,000,000.
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += kReaderWakeMs * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        // A timeout and a post both lead to draining the ring, so m_stopReader is checked at least
        // every 200 ms.
        sem_timedwait(&m_inSignal, &until);
        for (;;) {
            std::uint32_t length = 0;
            if (jack_ringbuffer_peek(m_inRing, reinterpret_cast<char*>(&length), kHeader) < kHeader
                || jack_ringbuffer_read_space(m_inRing) < kHeader + length)
                break;
            jack_ringbuffer_read_advance(m_inRing, kHeader);
            jack_ringbuffer_read(m_inRing, reinterpret_cast<char*>(packet.data()), length);
            dispatchPacket(static_cast<int>(length), packet.data());
        }
    }
}

#endif // MW_HAVE_JACK
