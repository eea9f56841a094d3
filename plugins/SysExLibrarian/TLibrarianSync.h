#pragma once
// The two Ravuz Uzuvuv transfers of the librarian, apart from the component's interfaces so
// that they can be driven by anything that sends messages and shows progress.
//
// To Hardware: the chosen messages in order, one whole message at a time; progress in bytes
// after each; cancellation is honoured between messages, so the device never gets half a
// message from us. From Hardware: send the request (if any), capture until the device falls
// silent, with progress as messages come.
//
// Threads: both run on the calling thread (the Ravuz Uzuvuv worker) until done; `cancel` is
// set from another thread.

#include "TSysExCapture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

namespace NS_LibrarianSync {

// Results besides 0 (success); texts: errorText().
inline constexpr int kCancelled = 1223;
inline constexpr int kErrNoOutput = 2;
inline constexpr int kErrSendFailed = 3;
inline constexpr int kErrNothingReceived = 4;
inline constexpr int kErrNoInput = 5;
inline constexpr int kErrBusy = 6;

// Option list of the librarian and the bit of its second option.
inline constexpr char16_t kOptionList[] = u"All;Checked only";
inline constexpr int kOptionCheckedOnly = 1;

// How long From Hardware waits for the first message after the request.
inline constexpr std::chrono::milliseconds kFirstWait{5000};

struct TIO {
    // Sends one whole message; false when it could not be sent.
    std::function<bool(const QByteArray&)> send;
    // value of total steps, and a line for the user.
    std::function<void(qint64 value, qint64 total, const QString& text)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

int sendToHardware(const QList<QByteArray>& messages, const TIO& io);

// Captures into `capture` (started here, stopped before returning); the messages received
// go to `received` on success.
int fetchFromHardware(const QByteArray& request, TSysExCapture& capture, std::chrono::milliseconds silence,
                      std::chrono::milliseconds firstWait, const TIO& io, QList<QByteArray>& received);

QString errorText(int code);

} // namespace NS_LibrarianSync
