/*
 * Implements the platform-independent half of a MIDI driver: it opens and closes one input and one
 * output by 1-based index, paces outgoing messages and passes received packets through the
 * packetiser. Opening an input resets the packetiser and sets m_feeding under m_readLock before
 * the source is connected, so the first packet meets fresh state. Sending asks m_pacer to admit
 * each piece before outputData2() builds it on the stack and hands it to sendPacket(). The receive
 * thread calls dispatchPacket(), whose finished messages reach read() through emitPacket().
 */
#include "TMIDIDriver.h"

#include "MIDIAssert.h"

#include <cstring>

namespace {
// Unit name in the driver's precondition reports.
constexpr const char* kSource = "MIDIMacTransport";
} // namespace

TMIDIDriver::TMIDIDriver(QObject* parent)
    : TMIDITransport(parent)
{
}

TMIDIDriver::~TMIDIDriver() = default;

bool TMIDIDriver::openInput(int port, TMIDIReaderRefConInterface* receiver)
{
    // A second open while connected breaks the precondition; feeding stops under the lock first,
    // so the receive thread drops packets before the old source is released.
    if (m_sourceConnected) {
        MW_MIDI_ASSERT(false, "NULL == m_iPortEndPointRef", kSource);
        // Drop the old connection rather than leave it feeding this parser unseen.
        {
            std::lock_guard<std::mutex> lock(m_readLock);
            m_feeding = false;
        }
        releaseSource();
        m_sourceConnected = false;
    }
    if (!hasClient())
        return false;
    if (!ensureInputPort())
        return false;
    // Indices are 1-based here: 0 or below fails without asking the platform, and 1 selects source
    // 0.
    if (port < 1 || !selectSource(port - 1))
        return false;

    setReceiver(receiver);
    // A running pusher is reused; if none can start, the selected source is released so nothing
    // stays remembered.
    if (!pusherThread() && !startPusherThread()) {
        releaseSource();
        return false;
    }
    {
        // Resetting before connecting keeps partial state from an earlier input out of the first
        // new packet.
        std::lock_guard<std::mutex> lock(m_readLock);
        m_packetiser.reset();
        m_feeding = true;
    }
    // closeInput() clears m_feeding and stops the pusher started above; it skips releaseSource()
    // because m_sourceConnected is still false, hence the explicit call.
    if (!connectSource()) {
        releaseSource();
        closeInput();
        return false;
    }
    m_sourceConnected = true;
    return true;
}

void TMIDIDriver::closeInput()
{
    {
        // Any dispatchPacket() already inside the lock finishes before the source is released and
        // the pusher stops.
        std::lock_guard<std::mutex> lock(m_readLock);
        m_feeding = false;
    }
    if (m_sourceConnected) {
        releaseSource();
        m_sourceConnected = false;
    }
    stopPusherThread();
}

bool TMIDIDriver::openOutput(int port)
{
    if (m_destinationSet) {
        MW_MIDI_ASSERT(false, "NULL == m_oPortEndPointRef", kSource);
        releaseDestination();
        m_destinationSet = false;
    }
    if (!hasClient())
        return false;
    if (!ensureOutputPort())
        return false;
    m_destinationSet = port >= 1 && selectDestination(port - 1);
    return m_destinationSet;
}

void TMIDIDriver::closeOutput()
{
    if (m_destinationSet) {
        releaseDestination();
        m_destinationSet = false;
    }
}

bool TMIDIDriver::outputData(int len, unsigned char* data, unsigned long status)
{
    if (!m_destinationSet)
        return false;
    // total counts the status byte too: status 0x90 with len 2 gives 3.
    int total = len + (status != 0 ? 1 : 0);
    if (total <= 0 || len < 0 || (len > 0 && !data))
        return false;
    // Taken once, so a cancelOutput() during any piece makes every later admit() of this send
    // fail.
    const std::uint64_t generation = m_pacer.generation();
    for (;;) {
        const int piece = total < TMIDIPacing::kPieceSize ? total : TMIDIPacing::kPieceSize;
        if (!m_pacer.admit(piece, generation))
            return false; // cancelled: the port is being released
        const bool ok = outputData2(piece, data, status);
        total -= piece;
        if (total == 0 || !ok)
            return ok;
        // The status byte travels in the first piece only.
        if (status != 0) {
            // Example: status plus 300 data bytes is 301; the first piece of 256 holds the status
            // and 255 data bytes, so data moves by 255 and the second piece carries 45.
            data += piece - 1;
            status = 0;
        } else {
            data += piece;
        }
    }
}

bool TMIDIDriver::outputData2(int count, const unsigned char* data, unsigned long status)
{
    // Built on the stack: no allocation per send.
    unsigned char packet[kMaxPacketSize];
    if (count <= 0 || count > kMaxPacketSize)
        return false;
    const int body = status != 0 ? count - 1 : count;
    if (body > 0 && !data)
        return false;
    unsigned char* p = packet;
    if (status != 0)
        *p++ = static_cast<unsigned char>(status);
    if (body > 0)
        std::memcpy(p, data, static_cast<size_t>(body));
    return sendPacket(packet, count);
}

// Callback for the packetiser; self is the driver passed to feed().
void TMIDIDriver::emitPacket(void* self, const unsigned char* bytes, int count)
{
    static_cast<TMIDIDriver*>(self)->read(count, bytes);
}

void TMIDIDriver::dispatchPacket(int count, const unsigned char* bytes)
{
    if (count <= 0 || !bytes)
        return;
    std::lock_guard<std::mutex> lock(m_readLock);
    if (m_feeding)
        m_packetiser.feed(bytes, count, &TMIDIDriver::emitPacket, this);
}

void TMIDIDriver::abandonInput()
{
    std::lock_guard<std::mutex> lock(m_readLock);
    // Both resets run under m_readLock so no feed() can interleave with them.
    m_packetiser.reset();
    abandonSysEx();
}

void TMIDIDriver::setPacketMode(TMIDIPacketiser::Mode mode)
{
    std::lock_guard<std::mutex> lock(m_readLock);
    m_packetiser.setMode(mode);
    // State built under one mode's rules does not hold under the other, so it is dropped.
    m_packetiser.reset();
}
