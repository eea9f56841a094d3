/*
 * Holds one capture at a time under a single mutex. start clears the capture and turns it on, add
 * appends messages while it is on, and take hands over the list collected so far. add, stop and
 * wake signal a condition variable, which is how waitForSilence notices a new message, a stop or a
 * cancel. The message and byte totals keep counting from start even after take.
 */
#include "TSysExCapture.h"

void TSysExCapture::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = true;
    m_messages.clear();
    m_bytes = 0;
    m_total = 0;
    m_overflow = false;
    // waitForSilence uses m_total, not this value, to tell that no message has come yet.
    m_last = Clock::time_point{};
}

void TSysExCapture::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_active = false;
    }
    // Notified after the lock is released; a waiter then sees m_active false and returns.
    m_arrived.notify_all();
}

bool TSysExCapture::active() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

void TSysExCapture::add(const QByteArray& message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_active)
            return;
        // Set even for a message that is then dropped, so a device that keeps sending keeps
        // postponing the silence.
        m_last = Clock::now();
        // Past kMaxBytes a message is dropped whole and only the flag records it. For example,
        // with 63.9 MiB kept, a 0.2 MiB message is refused, while a later small one may still fit.
        if (m_bytes + message.size() > kMaxBytes) {
            m_overflow = true;
        } else {
            m_messages.append(message);
            m_bytes += message.size();
            ++m_total;
        }
    }
    m_arrived.notify_all();
}

QList<QByteArray> TSysExCapture::take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Leaves an empty list; m_total and m_bytes are not reset.
    return std::exchange(m_messages, {});
}

int TSysExCapture::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

qint64 TSysExCapture::bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

bool TSysExCapture::overflowed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_overflow;
}

std::chrono::milliseconds TSysExCapture::silentFor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_total == 0)
        return std::chrono::milliseconds(0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_last);
}

void TSysExCapture::wake() { m_arrived.notify_all(); }

bool TSysExCapture::waitForSilence(std::chrono::milliseconds firstWait, std::chrono::milliseconds silence,
                                   const std::atomic<bool>& cancel, const std::function<void(int, qint64)>& progress)
{
    const Clock::time_point began = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    int reported = -1;
    for (;;) {
        // Checked first on every pass, including after each wake.
        if (cancel || !m_active)
            return false;
        // The callback runs with the lock released, so it may call count() or bytes(). The loop
        // then starts over, because values may have changed meanwhile.
        if (progress && m_total != reported) {
            reported = m_total;
            const int total = m_total;
            const qint64 bytes = m_bytes;
            lock.unlock();
            progress(total, bytes);
            lock.lock();
            continue;
        }
        const Clock::time_point end
            = m_total == 0 ? began + std::max(firstWait, silence) : std::max(m_last, began) + silence;
        if (Clock::now() >= end)
            return true;
        // Woken by a message, a stop or a cancel; at most 100 ms between looks at `cancel`.
        m_arrived.wait_until(lock, std::min(end, Clock::now() + std::chrono::milliseconds(100)));
    }
}
