#pragma once
// The MIDI Monitor's log: a bounded ring of the latest events.
//
// Events are appended on the host's pusher threads (several input ports may append at the same
// time) and read on the GUI thread; one mutex guards the ring and is held only for a copy, so a
// pusher never waits for the view. Memory is bounded: at most `capacity` events, and at most
// `sysExBudget` bytes of system exclusive data in all (an event that does not fit keeps only
// its length; at most kSysExBytesPerEvent of one message are kept). Every event is counted,
// kept or not, so that the count shows whether anything was missed.

#include "MonitorDecoder.h"

#include <kav/KAVRecords.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct TMonitorEvent {
    std::uint64_t sequence = 0; // 0, 1, 2, ... in arrival order since the log was made
    std::int64_t timeUs = 0;    // microseconds since the log was made
    std::uint32_t port = 0;     // the Workspace port number the event came from
    std::uint32_t type = 0;     // tagMPEVENT kind
    std::uint32_t channel = 0;
    std::uint8_t data[4] = {0, 0, 0, 0};
    std::uint32_t length = 0;        // system kinds: bytes received after the status byte
    std::vector<std::uint8_t> bytes; // system kinds: the bytes kept (a prefix of `length`)

    TMonitorEventView view() const;
};

class TMonitorLog {
public:
    static constexpr std::size_t kCapacity = 100000;
    static constexpr std::size_t kSysExBytesPerEvent = 4096;
    static constexpr std::size_t kSysExBudget = 16u << 20;

    explicit TMonitorLog(std::size_t capacity = kCapacity, std::size_t sysExBudget = kSysExBudget);

    // [any thread] Appends a copy of the event (its system exclusive bytes up to the bounds)
    // stamped with `timeUs`.
    void append(const tagMPEVENT& event, std::int64_t timeUs);
    // [any thread] Forgets every kept event; the sequence numbers go on.
    void clear();

    // Sequence numbers: kept events are [firstKept(), next()); events received since the
    // last clear are counted by received().
    std::uint64_t firstKept() const;
    std::uint64_t next() const;
    std::uint64_t received() const;
    std::size_t kept() const;
    std::size_t capacity() const { return m_capacity; }
    std::size_t sysExBytesKept() const;

    // Copies one kept event; false when it is no longer (or not yet) kept.
    bool get(std::uint64_t sequence, TMonitorEvent& out) const;
    // Calls f(const TMonitorEvent&) for every kept event with from <= sequence < to, oldest
    // first, under the log's lock: f must be quick and must not call the log.
    template <class F>
    void forEach(std::uint64_t from, std::uint64_t to, F f) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (from < m_first)
            from = m_first;
        if (to > m_next)
            to = m_next;
        for (std::uint64_t s = from; s < to; ++s)
            f(m_slots[slotOf(s)]);
    }

private:
    // Slots are filled in order from the last clear.
    std::size_t slotOf(std::uint64_t sequence) const { return (sequence - m_clearedAt) % m_capacity; }

    const std::size_t m_capacity;
    const std::size_t m_sysExBudget;
    mutable std::mutex m_mutex;
    std::vector<TMonitorEvent> m_slots; // grows to m_capacity, then is reused as a ring
    std::uint64_t m_first = 0;
    std::uint64_t m_next = 0;
    std::uint64_t m_clearedAt = 0;
    std::size_t m_sysExBytes = 0;
};
