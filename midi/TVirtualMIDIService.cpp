/*
 * An in-process MIDI service. Every port lives in m_ports under an id that is never reused, and
 * each direction keeps two id lists: m_order, which closes gaps on removal, and m_slots, which
 * leaves -1 in place. send logs the packet at the destination and then, by port kind, queues it
 * for the paired source, feeds the simulated device's system-exclusive matcher, or queues it for a
 * peer. The thread started in the constructor delivers queued lists one at a time. m_mutex guards
 * all state, and m_deliveryLock is held around each delivery so that disconnect and removePeer can
 * wait for a call in progress.
 */
#include "TVirtualMIDIService.h"

#include <algorithm>

namespace {
// Replies are cut into packets of this size: a 10000-byte reply goes out as 4096, 4096 and 1808
// bytes.
constexpr int kMaxPacket = 4096;
} // namespace

const char* const TVirtualMIDIService::kLoopbackName = "Virtual Loopback";
const char* const TVirtualMIDIService::kDeviceName = "Simulated Device";

const QByteArray& TVirtualMIDIService::defaultDumpRequest()
{
    static const QByteArray request = QByteArray::fromHex("f07d0110f7");
    return request;
}

QByteArray TVirtualMIDIService::defaultDumpReply()
{
    QByteArray reply = QByteArray::fromHex("f07d0111");
    for (int i = 0; i < kDeviceDumpSize; ++i)
        reply.append(static_cast<char>(i & 0x7F));
    reply.append(static_cast<char>(0xF7));
    return reply;
}

TVirtualMIDIService& TVirtualMIDIService::instance()
{
    // A function-local static, destroyed at program exit, when its destructor stops the delivery
    // thread.
    static TVirtualMIDIService service;
    return service;
}

TVirtualMIDIService::TVirtualMIDIService()
    : m_thread([this] { run(); })
{
}

TVirtualMIDIService::~TVirtualMIDIService()
{
    {
        // m_stop is set under the mutex so the thread's wait predicate sees it. run returns at its
        // next wake without delivering lists still queued.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // The join waits for a delivery in progress to finish.
    m_thread.join();
}

void TVirtualMIDIService::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing the slots restarts port numbering. m_nextId and m_dropped are kept, so ids are
    // still never reused.
    m_ports.clear();
    m_order[0].clear();
    m_order[1].clear();
    m_slots[0].clear();
    m_slots[1].clear();
    // If the delivery thread was woken for this queue, its re-check under the lock finds it empty.
    m_queue.clear();
    m_queuedBytes = 0;
}

void TVirtualMIDIService::ensureDefaultPorts()
{
    bool loopback = false;
    bool device = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The scan holds the lock, but the adds happen after it is released, because each add
        // method takes m_mutex itself and std::mutex is not recursive.
        for (const auto& [id, port] : m_ports) {
            loopback = loopback || (port.kind == Kind::Loopback && port.name == kLoopbackName);
            device = device || (port.kind == Kind::Device && port.name == kDeviceName);
        }
    }
    if (!loopback)
        addLoopback(QString::fromLatin1(kLoopbackName));
    if (!device)
        addSimulatedDevice(QString::fromLatin1(kDeviceName), defaultDumpRequest(),
                           defaultDumpReply());
}

int TVirtualMIDIService::addPort(int direction, const QString& name)
{
    // Callers hold m_mutex. The new port is Plain and is appended to both lists, so its number in
    // each is the list's old size.
    const int id = m_nextId++;
    Port& port = m_ports[id];
    port.id = id;
    port.direction = direction;
    port.name = name;
    m_order[direction].push_back(id);
    m_slots[direction].push_back(id);
    return id;
}

int TVirtualMIDIService::addSource(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return addPort(0, name);
}

int TVirtualMIDIService::addDestination(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return addPort(1, name);
}

int TVirtualMIDIService::addLoopback(const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int source = addPort(0, name);
    const int destination = addPort(1, name);
    // Only the destination records the pairing; the source's peer stays -1, so sourceOf answers
    // only for destinations.
    Port& port = m_ports[destination];
    port.kind = Kind::Loopback;
    port.peer = source;
    m_ports[source].kind = Kind::Loopback;
    return destination;
}

int TVirtualMIDIService::addSimulatedDevice(const QString& name, const QByteArray& request,
                                            const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int source = addPort(0, name);
    const int destination = addPort(1, name);
    Port& port = m_ports[destination];
    port.kind = Kind::Device;
    port.peer = source;
    port.request = request;
    port.reply = reply;
    m_ports[source].kind = Kind::Device;
    return destination;
}

int TVirtualMIDIService::addPeer(const QString& name, TVirtualMIDIPeer* peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int source = addPort(0, name);
    const int destination = addPort(1, name);
    Port& port = m_ports[destination];
    port.kind = Kind::Peer;
    port.peer = source;
    // The peer is stored on the destination. Peer packets are queued under the destination's id,
    // and run looks the peer up by that id.
    port.peerDevice = peer;
    m_ports[source].kind = Kind::Peer;
    return destination;
}

void TVirtualMIDIService::removePeer(int destinationId)
{
    // The source is looked up first because sourceOf fails once the destination is gone.
    const int source = sourceOf(destinationId);
    removePort(destinationId);
    removePort(source);
    // A delivery that picked the peer up before it was removed ends first.
    std::lock_guard<std::mutex> wait(m_deliveryLock);
}

void TVirtualMIDIService::removePort(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(id);
    if (it == m_ports.end())
        return;
    auto& order = m_order[it->second.direction];
    // Order [4,7,9] minus 7 becomes [4,9], so port 9 moves from number 2 to number 1. Slots become
    // [4,-1,9], so port 9 keeps number 2.
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    auto& taken = m_slots[it->second.direction];
    std::replace(taken.begin(), taken.end(), id, -1);
    m_ports.erase(it);
}

void TVirtualMIDIService::renamePort(int id, const QString& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Port* port = find(id))
        port->name = name;
}

int TVirtualMIDIService::listSize(const std::vector<int> (&lists)[2], int direction) const
{
    // An invalid direction yields 0 without taking the lock.
    if (direction != 0 && direction != 1)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(lists[direction].size());
}

int TVirtualMIDIService::listEntry(const std::vector<int> (&lists)[2], int direction, int index) const
{
    if (direction != 0 && direction != 1)
        return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto& list = lists[direction];
    // Yields -1 both for an out-of-range index and for an empty slot.
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : -1;
}

int TVirtualMIDIService::numPorts(int direction) const
{
    return listSize(m_order, direction);
}

int TVirtualMIDIService::portAt(int direction, int index) const
{
    return listEntry(m_order, direction, index);
}

int TVirtualMIDIService::numSlots(int direction) const
{
    return listSize(m_slots, direction);
}

int TVirtualMIDIService::portInSlot(int direction, int slot) const
{
    return listEntry(m_slots, direction, slot);
}

QString TVirtualMIDIService::portName(int id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(id);
    return port ? port->name : QString();
}

int TVirtualMIDIService::sourceOf(int destinationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(destinationId);
    // Yields -1 for an unknown id, for a source, and for a plain destination, whose peer is -1.
    return port && port->direction == 1 ? port->peer : -1;
}

TVirtualMIDIService::Port* TVirtualMIDIService::find(int id)
{
    const auto it = m_ports.find(id);
    return it == m_ports.end() ? nullptr : &it->second;
}

const TVirtualMIDIService::Port* TVirtualMIDIService::find(int id) const
{
    const auto it = m_ports.find(id);
    return it == m_ports.end() ? nullptr : &it->second;
}

bool TVirtualMIDIService::connect(int sourceId, TVirtualMIDIListener* listener)
{
    if (!listener)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Port* port = find(sourceId);
    if (!port || port->direction != 0)
        return false;
    // Connecting the same listener twice adds it once and still returns true.
    if (std::find(port->listeners.begin(), port->listeners.end(), listener)
        == port->listeners.end())
        port->listeners.push_back(listener);
    return true;
}

void TVirtualMIDIService::disconnect(int sourceId, TVirtualMIDIListener* listener)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Port* port = find(sourceId)) {
            auto& list = port->listeners;
            list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        }
    }
    // A delivery that picked the listener up before it was removed ends first.
    std::lock_guard<std::mutex> wait(m_deliveryLock);
}

bool TVirtualMIDIService::send(int destinationId, const unsigned char* bytes, int count)
{
    // A null or empty packet is rejected before the lock is taken, and nothing is logged.
    if (count <= 0 || !bytes)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    Port* port = find(destinationId);
    if (!port || port->direction != 1)
        return false;
    const QByteArray packet(reinterpret_cast<const char*>(bytes), count);
    // Every kind is logged; for a plain destination logging is all that happens.
    log(*port, packet);
    if (port->kind == Kind::Loopback)
        enqueue(port->peer, {packet});
    else if (port->kind == Kind::Device)
        deviceReceives(*port, bytes, count);
    else if (port->kind == Kind::Peer)
        enqueue(destinationId, {packet}, Clock::now());
    return true;
}

void TVirtualMIDIService::log(Port& destination, const QByteArray& packet)
{
    // The totals keep counting past the log's limits.
    ++destination.sentCount;
    destination.sentBytes += packet.size();
    destination.sent.push_back({packet, Clock::now()});
    destination.loggedBytes += packet.size();
    // The oldest packets go first. One packet is always kept, so a single 2 MiB packet stays
    // logged alone with loggedBytes at 2 MiB.
    while (destination.sent.size() > static_cast<size_t>(kLogPackets)
           || (destination.loggedBytes > kLogBytes && destination.sent.size() > 1)) {
        destination.loggedBytes -= destination.sent.front().bytes.size();
        destination.sent.pop_front();
    }
}

void TVirtualMIDIService::deviceReceives(Port& device, const unsigned char* bytes, int count)
{
    // Collects system-exclusive bytes across packets; other bytes are ignored.
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        // Real-time bytes (0xF8 and up) may occur inside a system-exclusive message and are
        // skipped without ending it.
        if (b >= 0xF8)
            continue;
        // A new start byte discards whatever was partly collected and begins again.
        if (b == 0xF0) {
            device.collecting = QByteArray(1, static_cast<char>(b));
            device.inSysEx = true;
            continue;
        }
        if (!device.inSysEx)
            continue;
        // Any other status byte ends the message unmatched.
        if ((b & 0x80) && b != 0xF7) {
            device.inSysEx = false;
            device.collecting.clear();
            continue;
        }
        // Longer than the request: it cannot match; stop collecting until the next one.
        if (device.collecting.size() >= device.request.size()) {
            device.inSysEx = false;
            device.collecting.clear();
            continue;
        }
        device.collecting.append(static_cast<char>(b));
        if (b == 0xF7) {
            device.inSysEx = false;
            // The comparison covers the whole message, start and end bytes included.
            if (device.collecting == device.request) {
                QList<QByteArray> reply;
                for (qsizetype at = 0; at < device.reply.size(); at += kMaxPacket)
                    reply.append(device.reply.mid(at, kMaxPacket));
                // The reply queues for the paired source while m_mutex is still held, as enqueue
                // requires.
                enqueue(device.peer, reply);
            }
            device.collecting.clear();
        }
    }
}

bool TVirtualMIDIService::inject(int sourceId, const QList<QByteArray>& packets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(sourceId);
    if (!port || port->direction != 0)
        return false;
    // The caller's list is queued as one delivery, so its packets reach listeners together.
    enqueue(sourceId, packets);
    return true;
}

void TVirtualMIDIService::enqueue(int sourceId, const QList<QByteArray>& packets,
                                  Clock::time_point sentAt)
{
    qsizetype bytes = 0;
    for (const QByteArray& packet : packets)
        bytes += packet.size();
    // The list is accepted or dropped whole. With 4 MiB minus 100 bytes queued, a 200-byte list of
    // three packets adds 3 to m_dropped.
    if (m_queuedBytes + bytes > kQueueBytes) {
        m_dropped += packets.size();
        return;
    }
    m_queuedBytes += bytes;
    m_queue.push_back({sourceId, packets, bytes, sentAt});
    // Wakes the delivery thread and any waitIdle caller.
    m_changed.notify_all();
}

QList<TVirtualMIDIService::TSentPacket> TVirtualMIDIService::sentPackets(int destinationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(destinationId);
    QList<TSentPacket> packets;
    if (port)
        packets = QList<TSentPacket>(port->sent.begin(), port->sent.end());
    return packets;
}

qint64 TVirtualMIDIService::sentCount(int destinationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(destinationId);
    return port ? port->sentCount : 0;
}

qint64 TVirtualMIDIService::sentBytes(int destinationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(destinationId);
    return port ? port->sentBytes : 0;
}

qsizetype TVirtualMIDIService::loggedBytes(int destinationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Port* port = find(destinationId);
    return port ? port->loggedBytes : 0;
}

qint64 TVirtualMIDIService::droppedPackets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

bool TVirtualMIDIService::waitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false on timeout. m_delivering covers a list already popped but still being handed
    // out.
    return m_changed.wait_for(lock, timeout,
                              [this] { return m_queue.empty() && !m_delivering; });
}

void TVirtualMIDIService::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Sleeps until there is work or a stop request.
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
        }
        // Lock order: delivery lock, then the service lock.
        std::lock_guard<std::mutex> deliveryLock(m_deliveryLock);
        std::vector<TVirtualMIDIListener*> listeners;
        TVirtualMIDIPeer* peer = nullptr;
        Delivery delivery;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The queue is re-checked here, after the delivery lock is taken, because the wait
            // above released m_mutex.
            if (m_queue.empty())
                continue; // reset() emptied it meanwhile
            delivery = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= delivery.bytes;
            // A source removed since queueing gets nothing delivered, but its list is still
            // consumed.
            if (const Port* port = find(delivery.sourceId)) {
                // The listeners and peer are copied so the calls below run without m_mutex,
                // letting a listener call service methods such as inject.
                listeners = port->listeners;
                peer = port->peerDevice;
            }
            m_delivering = true;
        }
        for (TVirtualMIDIListener* listener : listeners)
            listener->virtualPackets(delivery.packets);
        if (peer)
            for (const QByteArray& packet : delivery.packets)
                peer->peerReceives(packet, delivery.sentAt);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_delivering is cleared and waiters are notified so that waitIdle re-checks its
            // condition.
            m_delivering = false;
        }
        m_changed.notify_all();
    }
}
