#pragma once
// A clock for pacing tests: waiting moves time forward at once, so rates are computed
// from the clock's readings with no real waiting. An optional hook runs inside a wait,
// with the pacer's lock released as a real wait would.

#include "TMIDIPacer.h"

#include <algorithm>
#include <functional>

class TPaceTestClock : public TMIDIPaceClock
{
public:
    TimePoint now() override { return m_now; }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable&, TimePoint until,
                   const std::function<bool()>& interrupted) override
    {
        ++m_waits;
        if (m_onWait) {
            lock.unlock();
            m_onWait(m_waits);
            lock.lock();
        }
        if (!interrupted())
            m_now = std::max(m_now, until);
    }

    // Called with the number of waits so far.
    void onWait(std::function<void(int)> hook) { m_onWait = std::move(hook); }
    int waits() const { return m_waits; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }

private:
    TimePoint m_now = TimePoint{} + std::chrono::hours(1);
    int m_waits = 0;
    std::function<void(int)> m_onWait;
};
