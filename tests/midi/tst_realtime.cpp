// Real-time scheduling of the pusher threads: asked for, granted or quietly refused, and
// the pusher runs as the About box says.

#include "TMIDIRealtime.h"
#include "TMidiTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

namespace {

// Both fields start at -1 so a schedule that was never read differs from any real one. They hold
// the policy and priority in the form pthread reports them.
struct TSchedule
{
    int policy = -1;
    int priority = -1;
};

// Reads the scheduling of the calling thread, so it describes whichever thread runs it. The
// pthread return code is not checked.
TSchedule currentSchedule()
{
    TSchedule schedule;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &schedule.policy, &param);
    schedule.priority = param.sched_priority;
    return schedule;
}

// Notes the scheduling of the thread that delivers.
class TScheduleReceiver : public TMIDIReaderRefConInterface
{
public:
    // Runs on the thread that delivers the event, so the schedule recorded here is the pusher's
    // and not the test thread's. The lock and notify_all pair with wait().
    void midiIn(tagMPEVENT*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen = currentSchedule();
        m_delivered = true;
        m_changed.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate catches a delivery that happened before wait() was entered, as well as
        // spurious wakeups. Returns false if nothing arrives within 10 seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_delivered; });
    }
    TSchedule seen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TSchedule m_seen;
    bool m_delivered = false;
};

// Raising the priority on a throwaway thread leaves the test's own thread unchanged. The result is
// then checked against what that same thread reads back right after the call.
TEST(Realtime, ResultSaysWhatTheThreadGot)
{
    TRealtimeResult result;
    TSchedule after;
    std::thread([&] {
        result = raiseToRealtime(kPusherRealtimePriority);
        after = currentSchedule();
    }).join();
    EXPECT_EQ(after.policy, result.policy);
    // Whether real-time is granted depends on the machine's permissions, so both branches are
    // accepted outcomes. Each branch checks that the text matches what was granted.
    if (result.realtime) {
        EXPECT_TRUE(result.policy == SCHED_FIFO || result.policy == SCHED_RR);
        EXPECT_EQ(after.priority, result.priority);
        EXPECT_TRUE(result.text().startsWith(QStringLiteral("real-time priority (SCHED_"))) << qPrintable(result.text());
    } else {
        EXPECT_EQ(after.policy, SCHED_OTHER);
        EXPECT_TRUE(result.text().startsWith(QStringLiteral("normal priority"))) << qPrintable(result.text());
    }
}

TEST(Realtime, PusherDeliversAtTheDescribedPriority)
{
    TTestTransport transport;
    TScheduleReceiver receiver;
    ASSERT_TRUE(transport.openInput(1, &receiver));
    transport.feed({0x90, 0x3C, 0x40});
    // Asserting here keeps seen() from being read before a delivery has recorded anything.
    ASSERT_TRUE(receiver.wait());
    transport.closeInput();
    const TSchedule seen = receiver.seen();
    const QString described = pusherPriorityDescription();
    if (seen.policy == SCHED_OTHER) {
        EXPECT_TRUE(described.startsWith(QStringLiteral("normal priority"))) << qPrintable(described);
    } else {
        EXPECT_TRUE(described.contains(seen.policy == SCHED_FIFO ? QStringLiteral("SCHED_FIFO")
                                                                 : QStringLiteral("SCHED_RR")))
            << qPrintable(described);
        // The description must end with the priority in parentheses. For example, priority 10
        // requires the ending " 10)".
        EXPECT_TRUE(described.endsWith(QStringLiteral(" %1)").arg(seen.priority))) << qPrintable(described);
    }
}

} // namespace
