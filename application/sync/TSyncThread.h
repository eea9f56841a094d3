#pragma once
// The worker of one component's Ravuz Uzuvuv transfer. Created, started, waited for and
// deleted on the GUI thread (the wrapper owns it through associate()); run() calls the
// component's MPSynchronize on the worker's own thread.

#include "CKAVWrapper.h"

#include <mutex>

class TSyncReporter;

class TSyncThread : public TSyncWorker
{
public:
    // `progress` is not owned; it must outlive the thread. Both are required.
    TSyncThread(CKAVWrapper* wrapper, bool toHardware, TSyncReporter* progress);
    ~TSyncThread() override;

    // Asks the running transfer to stop and keeps `code` as its result. Any thread (GUI:
    // cancel buttons and the end of a group; a component's thread: its abort request).
    // Only the first call while the transfer runs has an effect.
    void terminateSync(long code) override;

    // The transfer's result once the thread has finished (0 before).
    long result() const;

    // Row status for a result code: Done, Canceled or Failed.
    static int statusFor(long code);

protected:
    void run() override;

private:
    CKAVWrapper* const m_wrapper;
    const bool m_toHardware;
    TSyncReporter* const m_progress;

    mutable std::mutex m_lock; // guards the three fields below
    long m_result = 0;
    bool m_terminating = false;
    bool m_ended = false; // MPSynchronize has returned and the result is fixed
};
