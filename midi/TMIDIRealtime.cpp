/*
 * Moves the calling thread to SCHED_FIFO or else SCHED_RR, and keeps the first pusher's outcome in
 * one process-wide slot guarded by a mutex. The outcome can be read back as text. When no pusher
 * has reported yet, the description comes from a short-lived thread that tries the raise itself.
 */
#include "TMIDIRealtime.h"

#include <QtGlobal>

#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace {

const char* policyName(int policy)
{
    switch (policy) {
    case SCHED_FIFO:
        return "SCHED_FIFO";
    case SCHED_RR:
        return "SCHED_RR";
    default:
        return "SCHED_OTHER";
    }
}

std::mutex& noteLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<TRealtimeResult>& noted()
{
    static std::optional<TRealtimeResult> result;
    return result;
}

} // namespace

QString TRealtimeResult::text() const
{
    if (realtime)
        return QStringLiteral("real-time priority (%1 %2)").arg(QLatin1String(policyName(policy))).arg(priority);
    return error == EPERM ? QStringLiteral("normal priority (real-time not permitted)")
                          : QStringLiteral("normal priority (real-time not available)");
}

TRealtimeResult raiseToRealtime(int priority)
{
    TRealtimeResult result;
    rlimit limit{};
    // Clamp example: asking for 40 under an RLIMIT_RTPRIO of 20 asks for 20. A soft limit of 0 or
    // infinity leaves the request as it is.
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0
        && static_cast<rlim_t>(priority) > limit.rlim_cur)
        priority = static_cast<int>(limit.rlim_cur);
    for (int policy : {SCHED_FIFO, SCHED_RR}) {
        sched_param param{};
        // qBound keeps the request inside each policy's own priority range.
        param.sched_priority = qBound(sched_get_priority_min(policy), priority, sched_get_priority_max(policy));
        const int error = pthread_setschedparam(pthread_self(), policy, &param);
        if (error == 0) {
            result.realtime = true;
            result.policy = policy;
            result.priority = param.sched_priority;
            result.error = 0;
            return result;
        }
        // Each refusal overwrites error, so when both are refused, text() reports SCHED_RR's
        // error.
        result.error = error;
    }
    result.policy = SCHED_OTHER;
    return result;
}

void notePusherPriority(const TRealtimeResult& result)
{
    std::lock_guard<std::mutex> lock(noteLock());
    // Only the first result is kept and logged; later results are ignored.
    if (noted())
        return;
    noted() = result;
    qInfo("MIDI input delivery at %s", qPrintable(result.text()));
}

QString pusherPriorityDescription()
{
    {
        std::lock_guard<std::mutex> lock(noteLock());
        if (noted())
            return noted()->text();
    }
    TRealtimeResult probe;
    // The probe runs on its own joined thread, so the caller's scheduling never changes. The note
    // lock was released above, so a pusher noting its result is not held up.
    std::thread([&probe] { probe = raiseToRealtime(); }).join();
    return probe.text();
}
