/*
 * Drives MIDI through the ALSA sequencer. Each TAlsaMIDI owns at most one port on the shared
 * TAlsaSeqClient, linked in one direction to a device found by its directory number. selectSource
 * or selectDestination creates the port and records the device; an output is subscribed at once,
 * an input later by connectSource. Sends run under m_sendLock and wait for room in the device
 * buffer. The client's receive thread calls receiveEvent, inputLost and checkLink; checkLink drops
 * the link when the device goes and restores it when the device returns.
 */
#include "TAlsaMIDI.h"

#if MW_HAVE_ALSA

#include "TAlsaSeqClient.h"
#include "TAlsaSeqPorts.h"
#include "TSystemPortsWatch.h"

#include <cerrno>

namespace {

int packAddress(const snd_seq_addr_t& addr)
{
    // Packs the address into one int for the atomic m_acceptFrom; client 20, port 0 gives 20 << 8
    // = 5120.
    return (addr.client << 8) | addr.port;
}

bool sameAddress(const snd_seq_addr_t& a, const snd_seq_addr_t& b)
{
    return a.client == b.client && a.port == b.port;
}

snd_seq_addr_t addressOf(const TAlsaPortRef& ref)
{
    snd_seq_addr_t addr;
    addr.client = static_cast<unsigned char>(ref.client);
    addr.port = static_cast<unsigned char>(ref.port);
    return addr;
}

} // namespace

TAlsaMIDI::TAlsaMIDI()
    : m_client(TAlsaSeqClient::acquire())
{
}

TAlsaMIDI::~TAlsaMIDI()
{
    closeInput();
    closeOutput();
    releaseDevice();
}

int TAlsaMIDI::clientId() const
{
    return m_client ? m_client->clientId() : -1;
}

bool TAlsaMIDI::ensureInputPort()
{
    // Only the client is checked; selectDevice creates the port once the device name is known.
    return m_client != nullptr; // the port is made once the device is known (its name)
}

bool TAlsaMIDI::ensureOutputPort()
{
    return m_client != nullptr;
}

bool TAlsaMIDI::selectSource(int index)
{
    // Direction 0 is input and 1 is output, as in m_direction.
    return selectDevice(0, index);
}

bool TAlsaMIDI::selectDestination(int index)
{
    if (!selectDevice(1, index))
        return false;
    // Sending needs the subscription: without it a hardware port's device stays closed.
    if (!subscribe(m_device)) {
        releaseDevice();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_room.attach(m_client->handle(), m_device.client, m_device.port);
    }
    // The link flag is set only after subscribing and attaching the room, so a send never finds a
    // linked port without buffer tracking.
    m_linked.store(true, std::memory_order_release);
    m_client->registerOutput(this);
    return true;
}

bool TAlsaMIDI::selectDevice(int direction, int index)
{
    // Any earlier device is released first, so the driver holds at most one port.
    releaseDevice();
    TAlsaPortRef ref;
    if (!m_client || !TAlsaPortDirectory::instance().resolve(m_client->handle(), direction, index, &ref))
        return false;
    const QString name = ref.displayName();
    const int port = m_client->createPort(
        (direction == 0 ? QStringLiteral("In from ") : QStringLiteral("Out to ")) + name, direction == 0);
    if (port < 0)
        return false;
    std::lock_guard<std::mutex> lock(m_sendLock);
    (direction == 0 ? m_inPort : m_outPort) = port;
    m_direction = direction;
    m_index = index;
    m_deviceName = name;
    m_device = addressOf(ref);
    m_lost = false;
    // A new device must not continue a half-encoded message from the previous one.
    m_outCodec.resetEncoder();
    return true;
}

bool TAlsaMIDI::subscribe(const snd_seq_addr_t& device)
{
    snd_seq_t* seq = m_client->handle();
    // An input links the device to our port; an output links our port to the device.
    const int result = m_direction == 0
        ? snd_seq_connect_from(seq, m_inPort, device.client, device.port)
        : snd_seq_connect_to(seq, m_outPort, device.client, device.port);
    return result >= 0 || result == -EBUSY; // EBUSY: the link is there already
}

void TAlsaMIDI::unsubscribe()
{
    snd_seq_t* seq = m_client->handle();
    if (m_direction == 0 && m_inPort >= 0)
        snd_seq_disconnect_from(seq, m_inPort, m_device.client, m_device.port);
    else if (m_direction == 1 && m_outPort >= 0)
        snd_seq_disconnect_to(seq, m_outPort, m_device.client, m_device.port);
}

bool TAlsaMIDI::connectSource()
{
    if (!subscribe(m_device))
        return false;
    m_acceptFrom.store(packAddress(m_device), std::memory_order_release);
    m_client->registerInput(m_inPort, this);
    m_linked.store(true, std::memory_order_release);
    return true;
}

void TAlsaMIDI::releaseSource()
{
    releaseDevice();
}

void TAlsaMIDI::releaseDestination()
{
    releaseDevice();
}

void TAlsaMIDI::releaseDevice()
{
    // With nothing open this returns at once, so repeated calls do nothing.
    if (!m_client || m_direction < 0)
        return;
    // After this no announcement or event reaches this driver.
    m_client->unregister(this);
    std::lock_guard<std::mutex> lock(m_sendLock);
    // A lost device has no subscription left to remove, so only a linked one is unsubscribed.
    if (m_linked.load(std::memory_order_acquire))
        unsubscribe();
    m_linked.store(false, std::memory_order_release);
    m_acceptFrom.store(-1, std::memory_order_release);
    m_client->deletePort(m_direction == 0 ? m_inPort : m_outPort);
    m_inPort = -1;
    m_outPort = -1;
    m_room.detach();
    m_direction = -1;
    m_index = -1;
    m_deviceName.clear();
    m_lost = false;
}

bool TAlsaMIDI::sendPacket(const unsigned char* bytes, int count)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (!m_client || m_outPort < 0 || !m_linked.load(std::memory_order_acquire))
        return false; // the device went away: fail at once
    // One deadline covers the whole packet, so a system-exclusive message split into several
    // events waits at most kSendTimeout in total.
    const auto deadline = std::chrono::steady_clock::now() + TAlsaSeqClient::kSendTimeout;
    const bool ok = m_outCodec.encodePacket(
        bytes, count, [this, deadline](snd_seq_event_t& event) { return writeEvent(event, deadline); });
    if (!ok)
        m_outCodec.resetEncoder(); // the message is broken off; the next starts afresh
    return ok;
}

bool TAlsaMIDI::writeEvent(snd_seq_event_t& event, std::chrono::steady_clock::time_point deadline)
{
    snd_seq_ev_set_source(&event, m_outPort);
    snd_seq_ev_set_dest(&event, m_device.client, m_device.port);
    snd_seq_ev_set_direct(&event);
    // A hardware port drops what does not fit its buffer: wait for room first.
    const long size = snd_seq_ev_is_variable(&event) ? long(event.data.ext.len) : 3;
    if (!m_room.waitForRoom(size, deadline))
        return false;
    return m_client->send(event, deadline);
}

void TAlsaMIDI::receiveEvent(const snd_seq_event_t& event)
{
    // Only events for this driver's input port that come from the linked device's address are
    // used.
    if (event.dest.port != m_inPort
        || packAddress(event.source) != m_acceptFrom.load(std::memory_order_acquire))
        return;
    unsigned char buffer[TAlsaMIDICodec::kDecodeBufferSize];
    const unsigned char* bytes = nullptr;
    const int n = m_inCodec.decodeEvent(event, buffer, &bytes);
    if (n <= 0)
        return;
    if (m_discardSysEx && event.type == SND_SEQ_EVENT_SYSEX) {
        // 0xF0 starts a system-exclusive message and 0xF7 ends it.
        if (bytes[0] != 0xF0) {
            // A piece of the damaged message; its last piece ends the discarding.
            if (bytes[n - 1] == 0xF7)
                m_discardSysEx = false;
            return;
        }
        m_discardSysEx = false; // a new message begins
    }
    dispatchPacket(n, bytes);
}

void TAlsaMIDI::inputLost()
{
    m_discardSysEx = true;
    abandonInput(); // the packetiser and the parser forget the open message
}

void TAlsaMIDI::checkLink()
{
    if (m_direction < 0 || (!m_linked.load(std::memory_order_acquire) && !m_lost))
        return; // not open, or still being opened
    TAlsaPortRef ref;
    const bool present =
        TAlsaPortDirectory::instance().resolve(m_client->handle(), m_direction, m_index, &ref);
    if (!present) {
        // The exchange lets only the call that turns the link off report the loss, so the loss is
        // reported once.
        if (m_linked.exchange(false, std::memory_order_acq_rel)) {
            m_lost = true;
            if (m_direction == 0)
                inputLost();
            TSystemPortsWatch::instance().notifyDeviceInUse(m_deviceName, false);
        }
        return;
    }
    const snd_seq_addr_t device = addressOf(ref);
    snd_seq_addr_t own;
    own.client = static_cast<unsigned char>(m_client->clientId());
    own.port = static_cast<unsigned char>(m_direction == 0 ? m_inPort : m_outPort);
    const bool linkedNow = m_direction == 0 ? m_client->subscribed(device, own)
                                            : m_client->subscribed(own, device);
    // Still subscribed at the same address: nothing to do.
    if (linkedNow && m_linked.load(std::memory_order_acquire) && sameAddress(device, m_device))
        return;
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_device = device;
    // The device may be back at a new address, so a missing subscription is made again; if that
    // fails, the link counts as lost.
    if (!linkedNow && !subscribe(device)) {
        if (m_linked.exchange(false, std::memory_order_acq_rel)) {
            m_lost = true;
            TSystemPortsWatch::instance().notifyDeviceInUse(m_deviceName, false);
        }
        return;
    }
    if (m_direction == 0) {
        inputLost(); // whatever was being received before the gap is incomplete
        m_acceptFrom.store(packAddress(device), std::memory_order_release);
    } else {
        m_outCodec.resetEncoder();
        m_room.attach(m_client->handle(), device.client, device.port); // maybe another card now
    }
    m_linked.store(true, std::memory_order_release);
    // The status bar hears of the return only after a loss was reported.
    if (m_lost) {
        m_lost = false;
        TSystemPortsWatch::instance().notifyDeviceInUse(m_deviceName, true);
    }
}

#endif // MW_HAVE_ALSA
