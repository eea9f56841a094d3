#pragma once
// The input of a real MIDI device: a buffer of fixed size that the device empties at the
// wire rate. Bytes that arrive while it is full are lost and counted as an overrun, which
// is what happens when a host sends faster than the DIN rate to hardware that cannot keep
// up. Time is given by the caller, so the model is exact under test.
//
// Not thread-safe on its own: TSimSynth calls it under its lock.

#include <chrono>
#include <cstddef>
#include <cstdint>

class TSimSynthInput
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t kCapacity = 4096;
    static constexpr std::uint32_t kDINBytesPerSecond = 3125;

    explicit TSimSynthInput(std::size_t capacity = kCapacity,
                            std::uint32_t bytesPerSecond = kDINBytesPerSecond);

    // `count` bytes arrive at `when`; returns how many of them fit (the first ones). A
    // shortfall counts one overrun. Times earlier than the last one count as the last one.
    std::size_t arrive(std::size_t count, Clock::time_point when);

    std::size_t level() const { return m_level; }
    std::size_t highWater() const { return m_highWater; }
    std::uint64_t overruns() const { return m_overruns; }
    std::uint64_t lostBytes() const { return m_lost; }
    void resetCounters();

private:
    void drainUntil(Clock::time_point when);

    std::size_t m_capacity;
    std::uint32_t m_rate;
    std::size_t m_level = 0;
    std::size_t m_highWater = 0;
    std::uint64_t m_overruns = 0;
    std::uint64_t m_lost = 0;
    Clock::time_point m_last{};
    bool m_started = false;
    // Drained bytes not yet taken off m_level (less than one byte's time).
    std::chrono::nanoseconds m_carry{0};
};
