#pragma once
// Collects the system-exclusive messages arriving on the librarian's input while capturing
// is on (the editor's Receive, or Ravuz Uzuvuv From Hardware), and tells a waiting thread
// when the device has fallen silent.
//
// Threads: add() runs on the host's MIDI delivery thread and never blocks for long (one
// short lock); start/stop/take on any thread; waitForSilence on the thread that runs the
// transfer (a worker or a timer of the page), woken by add() and by cancel.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class TSysExCapture
{
public:
    using Clock = std::chrono::steady_clock;
    // More than this in one capture is not kept (the device goes on talking).
    static constexpr qint64 kMaxBytes = 64LL * 1024 * 1024;

    void start();
    void stop();
    bool active() const;
    // A whole message F0 ... F7 arrived; kept only while capturing.
    void add(const QByteArray& message);
    // Takes what was collected so far (capturing goes on if it was on).
    QList<QByteArray> take();
    int count() const;
    qint64 bytes() const;
    bool overflowed() const;
    // Time since the last message arrived (zero when none did).
    std::chrono::milliseconds silentFor() const;

    // Waits while capturing until nothing has arrived for `silence` (counted from the last
    // message, or from the call when none came yet, then at least `firstWait`). Calls
    // `progress(messages, bytes)` as messages come. False when `cancel` became true or the
    // capture was stopped; true when the device fell silent.
    bool waitForSilence(std::chrono::milliseconds firstWait, std::chrono::milliseconds silence,
                        const std::atomic<bool>& cancel,
                        const std::function<void(int, qint64)>& progress = {});
    // Wakes a waitForSilence so that it looks at its cancel flag.
    void wake();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_active = false;
    QList<QByteArray> m_messages;
    qint64 m_bytes = 0;
    int m_total = 0; // messages in this capture, including those taken
    bool m_overflow = false;
    Clock::time_point m_last{};
};
