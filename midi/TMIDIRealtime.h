#pragma once
// Real-time scheduling for the pushers of MIDI input. Qt's "time-critical" thread priority
// does nothing on Linux (the thread stays SCHED_OTHER, nice 0), so each pusher thread asks
// for SCHED_FIFO itself, then SCHED_RR, and quietly keeps normal scheduling when the
// system does not allow either (no CAP_SYS_NICE and RLIMIT_RTPRIO 0). What the pushers got
// is logged once and shown in the About box's MIDI line.

#include <QString>

struct TRealtimeResult
{
    bool realtime = false;
    int policy = 0;   // SCHED_OTHER, SCHED_FIFO or SCHED_RR
    int priority = 0;
    int error = 0;    // errno of the last refused request

    // "real-time priority (SCHED_FIFO 40)" or "normal priority (real-time not permitted)".
    QString text() const;
};

// Priority asked for: below what JACK's and the audio threads commonly get (70 and up).
inline constexpr int kPusherRealtimePriority = 40;

// Raises the calling thread; never fails loudly. `priority` is lowered to RLIMIT_RTPRIO
// when that is smaller (and not 0).
TRealtimeResult raiseToRealtime(int priority = kPusherRealtimePriority);

// Pusher threads call this with their result (the first one is logged).
void notePusherPriority(const TRealtimeResult& result);
// What pushers get: the first pusher's result, or a probe on a short-lived thread when no
// pusher has run yet. For the About box ("MIDI input delivery at ...").
QString pusherPriorityDescription();
