/*
 * Models the device's input buffer. Each arrival first drains the buffer by the time elapsed since
 * the last arrival, at one byte per 1/rate seconds. It then takes only as many bytes as the free
 * room allows, counting overruns and lost bytes.
 */
#include "TSimSynthInput.h"

TSimSynthInput::TSimSynthInput(std::size_t capacity, std::uint32_t bytesPerSecond)
    : m_capacity(capacity)
    , m_rate(bytesPerSecond ? bytesPerSecond : 1)
{
}

void TSimSynthInput::drainUntil(Clock::time_point when)
{
    if (!m_started) {
        m_started = true;
        m_last = when;
        return;
    }
    if (when <= m_last)
        return;
    m_carry += when - m_last;
    m_last = when;
    // At 3125 bytes/s a byte takes 320 µs, so 1 ms drains 3 bytes and leaves 40 µs in m_carry.
    // Emptying the buffer discards the carry, so idle time banks no credit.
    const std::chrono::nanoseconds perByte(1000000000LL / m_rate);
    const auto bytes = static_cast<std::size_t>(m_carry / perByte);
    if (bytes >= m_level) {
        m_level = 0;
        m_carry = std::chrono::nanoseconds(0);
    } else {
        m_level -= bytes;
        m_carry -= perByte * static_cast<long long>(bytes);
    }
}

std::size_t TSimSynthInput::arrive(std::size_t count, Clock::time_point when)
{
    drainUntil(when);
    const std::size_t room = m_capacity - m_level;
    const std::size_t taken = count < room ? count : room;
    if (taken < count) {
        ++m_overruns;
        m_lost += count - taken;
    }
    m_level += taken;
    if (m_level > m_highWater)
        m_highWater = m_level;
    return taken;
}

void TSimSynthInput::resetCounters()
{
    m_overruns = 0;
    m_lost = 0;
    m_highWater = m_level;
}
