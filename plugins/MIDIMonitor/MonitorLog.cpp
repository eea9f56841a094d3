/*
 * A fixed-capacity ring of events under one mutex, each event numbered by a rising sequence.
 * append fills new slots until the capacity is reached, then overwrites the oldest slot and moves
 * m_first on. System bytes are kept up to kSysExBytesPerEvent per event and up to m_sysExBudget
 * over all events, with m_sysExBytes as the running total. Readers ask by sequence in the range
 * [firstKept, next), and received counts from the last clear.
 */
#include "MonitorLog.h"

#include <algorithm>

TMonitorEventView TMonitorEvent::view() const
{
    TMonitorEventView v;
    v.type = type;
    v.channel = channel;
    std::copy(std::begin(data), std::end(data), v.data);
    v.length = length;
    v.bytes = bytes.empty() ? nullptr : bytes.data();
    v.kept = static_cast<std::uint32_t>(bytes.size());
    return v;
}

TMonitorLog::TMonitorLog(std::size_t capacity, std::size_t sysExBudget)
    : m_capacity(std::max<std::size_t>(capacity, 1))
    , m_sysExBudget(sysExBudget)
{
}

void TMonitorLog::append(const tagMPEVENT& event, std::int64_t timeUs)
{
    const bool system = MPEventIsSystem(event.type);
    // A host hands us its bytes only for system kinds; a length without bytes keeps nothing.
    const std::uint32_t length = system ? event.length : 0;
    const std::uint8_t* source = system && event.data.ptr ? event.data.ptr : nullptr;

    std::lock_guard<std::mutex> lock(m_mutex);
    TMonitorEvent* slot;
    if (m_slots.size() < m_capacity) {
        if (m_slots.capacity() == 0)
            m_slots.reserve(m_capacity); // once: growing would move every event under the lock
        slot = &m_slots.emplace_back();
    } else {
        // Once the ring is full, the oldest event's slot is reused, and its bytes are taken off
        // the budget total first.
        slot = &m_slots[slotOf(m_next)];
        m_sysExBytes -= slot->bytes.size();
        ++m_first;
    }
    slot->sequence = m_next++;
    slot->timeUs = timeUs;
    slot->port = event.port;
    slot->type = event.type;
    slot->channel = event.channel & 0x0F;
    std::copy(std::begin(event.data.bytes), std::end(event.data.bytes), slot->data);
    if (system)
        std::fill(std::begin(slot->data), std::end(slot->data), 0);
    slot->length = length;
    std::size_t keep = source ? std::min<std::size_t>(length, kSysExBytesPerEvent) : 0;
    // If this event's bytes would exceed the overall budget, none are kept; the recorded length
    // still lets the decoder show that bytes are missing.
    if (m_sysExBytes + keep > m_sysExBudget)
        keep = 0;
    if (keep) {
        slot->bytes.assign(source, source + keep);
    } else if (!slot->bytes.empty()) {
        slot->bytes.clear();
        slot->bytes.shrink_to_fit(); // what an overwritten event held goes back
    }
    m_sysExBytes += keep;
}

void TMonitorLog::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
    m_slots.shrink_to_fit();
    // Sequence numbers go on rising after a clear and are never reused; m_clearedAt makes received
    // start again from zero.
    m_first = m_next;
    m_clearedAt = m_next;
    m_sysExBytes = 0;
}

std::uint64_t TMonitorLog::firstKept() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first;
}

std::uint64_t TMonitorLog::next() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_next;
}

std::uint64_t TMonitorLog::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_next - m_clearedAt;
}

std::size_t TMonitorLog::kept() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(m_next - m_first);
}

std::size_t TMonitorLog::sysExBytesKept() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sysExBytes;
}

bool TMonitorLog::get(std::uint64_t sequence, TMonitorEvent& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A sequence outside the kept range returns false and leaves `out` unchanged.
    if (sequence < m_first || sequence >= m_next)
        return false;
    out = m_slots[slotOf(sequence)];
    return true;
}
