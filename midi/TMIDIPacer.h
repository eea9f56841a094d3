#pragma once
// Pacing of one output port: bytes are handed to the platform no faster than the port's
// rate (TMIDIPacing). The pacer keeps a model of the wire: the time at which everything
// handed over so far has left. A piece may go when the wire will be idle within one
// piece's time, so at most about two pieces wait in the platform's buffer (a hardware
// port's kernel buffer holds 4 KiB) and the wire never runs dry between pieces.
//
// Threads: admit() runs on the sending thread, one sender at a time per pacer (the host
// serialises sends per port). It sleeps only until the next piece is due and holds no lock
// of the pacer while sleeping. setPacing() and cancel() may run on any thread; cancel()
// wakes a sleeping admit(), which then fails, so closing a port never waits for a dump.
// The clock is injectable so that tests compute rates without real waiting.

#include "TMIDIPacing.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class TMIDIPaceClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~TMIDIPaceClock() = default;
    virtual TimePoint now() = 0;
    // Blocks on `wake` (the caller holds `lock`) until `until`, or earlier when woken with
    // `interrupted()` true.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           TimePoint until, const std::function<bool()>& interrupted) = 0;

    // The real clock (std::chrono::steady_clock).
    static TMIDIPaceClock& steady();
};

class TMIDIPacer
{
public:
    using TimePoint = TMIDIPaceClock::TimePoint;

    // `clock` is not owned; null means the steady clock.
    explicit TMIDIPacer(TMIDIPaceClock* clock = nullptr);

    // Set before the first send (tests and benchmarks).
    void setClock(TMIDIPaceClock* clock);

    void setPacing(const TMIDIPacing& pacing);
    TMIDIPacing pacing() const;

    // Taken by a sender before its first piece; cancel() changes it.
    std::uint64_t generation() const;
    // Waits until `bytes` may be handed over, then books them on the wire. False, with
    // nothing booked, once cancel() has run since `generation` was taken.
    bool admit(int bytes, std::uint64_t generation);
    // Makes every admit() of an earlier generation fail at once.
    void cancel();

    // When the wire will have sent everything booked so far.
    TimePoint busyUntil() const;
    // Wire time of `bytes` at `pacing` (zero without a limit).
    static std::chrono::nanoseconds wireTime(int bytes, const TMIDIPacing& pacing);

private:
    TMIDIPaceClock* m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    TMIDIPacing m_pacing;
    TimePoint m_busyUntil{};
    std::uint64_t m_generation = 0; // bumped by cancel()
    std::uint64_t m_serial = 0;     // bumped by every change a waiting admit must see
};
