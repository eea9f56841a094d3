/*
 * Paces output by booking each admitted piece on a modelled wire: m_busyUntil is when everything
 * booked has left, and each piece pushes it on by its wire time. admit() lets a piece go once the
 * wire will be idle within one full piece's time, otherwise it sleeps through the clock on m_wake.
 * setPacing() and cancel() bump m_serial to wake it; cancel() also bumps m_generation, which makes
 * an older sender fail.
 */
#include "TMIDIPacer.h"

#include <algorithm>

namespace {

class TSteadyPaceClock final : public TMIDIPaceClock
{
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                   TimePoint until, const std::function<bool()>& interrupted) override
    {
        // The predicate form returns at the deadline or as soon as interrupted() is true, with the
        // lock released while asleep.
        wake.wait_until(lock, until, interrupted);
    }
};

} // namespace

TMIDIPaceClock& TMIDIPaceClock::steady()
{
    // One shared clock, created once on first use.
    static TSteadyPaceClock clock;
    return clock;
}

TMIDIPacer::TMIDIPacer(TMIDIPaceClock* clock)
    : m_clock(clock ? clock : &TMIDIPaceClock::steady())
{
}

void TMIDIPacer::setClock(TMIDIPaceClock* clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = clock ? clock : &TMIDIPaceClock::steady();
    // Time points of the old clock mean nothing to the new one, so the wire model restarts idle.
    m_busyUntil = TimePoint{};
}

void TMIDIPacer::setPacing(const TMIDIPacing& pacing)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pacing = pacing;
        ++m_serial;
    }
    m_wake.notify_all();
}

TMIDIPacing TMIDIPacer::pacing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pacing;
}

std::uint64_t TMIDIPacer::generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

void TMIDIPacer::cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
        ++m_serial;
    }
    m_wake.notify_all();
}

TMIDIPacer::TimePoint TMIDIPacer::busyUntil() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_busyUntil;
}

std::chrono::nanoseconds TMIDIPacer::wireTime(int bytes, const TMIDIPacing& pacing)
{
    if (!pacing.limited() || bytes <= 0)
        return std::chrono::nanoseconds(0);
    // Example: 256 bytes at 3125 bytes/s is 256e9 / 3125 = 81,920,000 ns, about 82 ms; the 64-bit
    // product keeps large counts from overflowing.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * 1000000000LL
                                    / pacing.bytesPerSecond);
}

bool TMIDIPacer::admit(int bytes, std::uint64_t generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_generation != generation)
            return false;
        const TimePoint now = m_clock->now();
        if (!m_pacing.limited()) {
            // Nothing accumulates while unlimited, so a later limit starts from an idle wire.
            m_busyUntil = now;
            return true;
        }
        // One piece may still be on the wire when the next is handed over.
        const TimePoint due = m_busyUntil - wireTime(TMIDIPacing::kPieceSize, m_pacing);
        if (due <= now) {
            // max() restarts from now once the wire went idle, so idle time is never banked as
            // credit for a burst.
            m_busyUntil = std::max(now, m_busyUntil) + wireTime(bytes, m_pacing);
            return true;
        }
        // A pacing change or cancel() wakes the wait early; the loop then rechecks the generation
        // and recomputes due.
        const std::uint64_t serial = m_serial;
        m_clock->waitUntil(lock, m_wake, due, [this, serial] { return m_serial != serial; });
    }
}
