/*
 * Runs the librarian's two hardware transfers against a TIO. sendToHardware sends a list of whole
 * messages in order. fetchFromHardware sends an optional request and collects replies through a
 * TSysExCapture until the device is silent. Both return 0 or a code that errorText turns into a
 * sentence for the user. Progress callbacks and the cancel flag are each optional in the TIO.
 */
#include "TLibrarianSync.h"

namespace NS_LibrarianSync {

namespace {
// A null cancel pointer means the transfer cannot be cancelled.
bool cancelled(const TIO& io) { return io.cancel && *io.cancel; }

void report(const TIO& io, qint64 value, qint64 total, const QString& text)
{
    if (io.progress)
        io.progress(value, total, text);
}
} // namespace

int sendToHardware(const QList<QByteArray>& messages, const TIO& io)
{
    qint64 total = 0;
    for (const QByteArray& m : messages)
        total += m.size();
    // An empty list succeeds at once and reports progress 1 of 1.
    if (messages.isEmpty()) {
        report(io, 1, 1, QStringLiteral("Nothing to send"));
        return 0;
    }
    qint64 done = 0;
    report(io, 0, total, QStringLiteral("Sending %1 messages").arg(messages.size()));
    // For example, messages of 10 and 20 bytes report 0/30 first, then 10/30 and 30/30 after each
    // send.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Checked only between messages, so a message that has started is always sent whole.
        if (cancelled(io))
            return kCancelled;
        // A missing send function fails the same way as a refused send.
        if (!io.send || !io.send(messages[i]))
            return kErrSendFailed;
        done += messages[i].size();
        report(io, done, total,
               QStringLiteral("Sent %1 of %2 messages (%3 of %4 bytes)").arg(i + 1).arg(messages.size()).arg(done).arg(total));
    }
    return 0;
}

int fetchFromHardware(const QByteArray& request, TSysExCapture& capture, std::chrono::milliseconds silence,
                      std::chrono::milliseconds firstWait, const TIO& io, QList<QByteArray>& received)
{
    // Used as the cancel flag when io.cancel is null. It is never set, so only silence or a stop
    // ends the wait.
    static const std::atomic<bool> never{false};
    // Capture starts before the request is sent, so a reply that arrives at once is not lost.
    capture.start();
    report(io, 0, 0, request.isEmpty() ? QStringLiteral("Waiting for the device") : QStringLiteral("Sending the request"));
    if (!request.isEmpty() && (!io.send || !io.send(request))) {
        capture.stop();
        return kErrSendFailed;
    }
    // While waiting, progress reports bytes with a total of 0, since the amount still to come is
    // unknown.
    const bool silent = capture.waitForSilence(firstWait, silence, io.cancel ? *io.cancel : never,
                                               [&io](int count, qint64 bytes) {
                                                   report(io, bytes, 0,
                                                          QStringLiteral("Received %1 messages (%2 bytes)").arg(count).arg(bytes));
                                               });
    // Stopped and emptied on every path after the wait, including cancel.
    capture.stop();
    QList<QByteArray> messages = capture.take();
    // A stop from elsewhere also makes the wait return false, so it too ends as kCancelled and
    // what arrived is discarded.
    if (!silent)
        return kCancelled;
    if (messages.isEmpty())
        return kErrNothingReceived;
    qint64 bytes = 0;
    for (const QByteArray& m : messages)
        bytes += m.size();
    report(io, bytes, bytes, QStringLiteral("Received %1 messages (%2 bytes)").arg(messages.size()).arg(bytes));
    // received is written only on success.
    received = messages;
    return 0;
}

QString errorText(int code)
{
    switch (code) {
    case kCancelled:
        return QStringLiteral("Canceled.");
    case kErrNoOutput:
        return QStringLiteral("The SysEx Librarian has no MIDI output port in this Workspace.");
    case kErrSendFailed:
        return QStringLiteral("A message could not be sent to the MIDI output.");
    case kErrNothingReceived:
        return QStringLiteral("The device sent nothing.");
    case kErrNoInput:
        return QStringLiteral("The SysEx Librarian has no MIDI input port in this Workspace.");
    case kErrBusy:
        return QStringLiteral("The SysEx Librarian is already receiving or sending.");
    default:
        return QStringLiteral("Unknown error.");
    }
}

} // namespace NS_LibrarianSync
