// The two Ravuz Uzuvuv transfers of the librarian with a fake device on the other end.
#include "TLibrarianSync.h"

#include <gtest/gtest.h>

#include <thread>

using namespace NS_LibrarianSync;
using namespace std::chrono_literals;

namespace {

// Stands in for the transfer's I/O: records each message sent and each progress report, and lets a
// test act after each send or make every send fail.
struct TFakeIO {
    std::atomic<bool> cancel{false};
    QList<QByteArray> sent;
    QList<QPair<qint64, qint64>> progress;
    std::function<void(int)> afterSend; // number of messages sent so far
    bool failSend = false;

    TIO io()
    {
        // The functions capture `this`, so the TFakeIO must outlive every use of the returned TIO.
        TIO io;
        io.cancel = &cancel;
        io.send = [this](const QByteArray& m) {
            // A failed send records nothing and skips afterSend.
            if (failSend)
                return false;
            sent.append(m);
            if (afterSend)
                afterSend(int(sent.size()));
            return true;
        };
        io.progress = [this](qint64 value, qint64 total, const QString&) { progress.append({value, total}); };
        return io;
    }
};

QList<QByteArray> messages(int count, int size)
{
    QList<QByteArray> list;
    for (int i = 0; i < count; ++i) {
        // Message i is `size` bytes of value i between F0 and F7; size must be at least 2.
        QByteArray m(size, char(i));
        m[0] = char(0xF0);
        m[size - 1] = char(0xF7);
        list.append(m);
    }
    return list;
}

} // namespace

TEST(LibrarianSync, ToHardwareSendsInOrderWithProgressInBytesReachingTheTotal)
{
    TFakeIO fake;
    const QList<QByteArray> all = messages(4, 100);
    EXPECT_EQ(sendToHardware(all, fake.io()), 0);
    EXPECT_EQ(fake.sent, all);
    // One report before the first message and one after each: 0, 100, 200, 300, 400 out of 400.
    ASSERT_EQ(fake.progress.size(), 5);
    EXPECT_EQ(fake.progress.first(), (QPair<qint64, qint64>{0, 400}));
    EXPECT_EQ(fake.progress[2], (QPair<qint64, qint64>{200, 400}));
    EXPECT_EQ(fake.progress.last(), (QPair<qint64, qint64>{400, 400}));
}

TEST(LibrarianSync, ToHardwareStopsBetweenMessagesWhenCancelledOrWhenASendFails)
{
    struct Case {
        const char* what;
        int cancelAfter; // messages; 0: never
        bool failSend;
        int result;
        int sent;
    };
    // A cancel raised after the fourth send changes nothing, because no message is left to stop
    // before: the result is still 0 with four sent.
    const Case cases[] = {
        {"cancelled after two", 2, false, kCancelled, 2},
        {"cancelled after the last", 4, false, 0, 4},
        {"send fails", 0, true, kErrSendFailed, 0},
    };
    for (const Case& c : cases) {
        TFakeIO fake;
        fake.failSend = c.failSend;
        fake.afterSend = [&fake, &c](int n) {
            // Counts start at 1, so a cancelAfter of 0 never matches.
            if (n == c.cancelAfter)
                fake.cancel = true;
        };
        EXPECT_EQ(sendToHardware(messages(4, 10), fake.io()), c.result) << c.what;
        EXPECT_EQ(fake.sent.size(), c.sent) << c.what;
    }
}

TEST(LibrarianSync, FromHardwareSendsTheRequestAndCapturesUntilSilence)
{
    TSysExCapture capture;
    TFakeIO fake;
    const QList<QByteArray> dump = messages(3, 50);
    // The "device" answers the request from another thread, as MIDI input would.
    std::thread device;
    // The device thread starts inside the request's send, so the answer can only come after the
    // request.
    fake.afterSend = [&](int) {
        device = std::thread([&] {
            for (const QByteArray& m : dump)
                capture.add(m);
        });
    };
    QList<QByteArray> received;
    const QByteArray request = QByteArray::fromHex("f07d10161000f7");
    EXPECT_EQ(fetchFromHardware(request, capture, 50ms, 10s, fake.io(), received), 0);
    device.join();
    EXPECT_EQ(fake.sent, QList<QByteArray>{request});
    EXPECT_EQ(received, dump);
    EXPECT_FALSE(capture.active());
    // Progress counts captured bytes: three messages of 50 bytes, 150 in all.
    EXPECT_EQ(fake.progress.last(), (QPair<qint64, qint64>{150, 150}));
}

TEST(LibrarianSync, FromHardwareEndsOnCancelOrWhenNothingCame)
{
    {
        TSysExCapture capture;
        TFakeIO fake;
        QList<QByteArray> received;
        // With an empty request nothing is sent and the fetch only listens; when nothing arrives
        // it fails with kErrNothingReceived.
        EXPECT_EQ(fetchFromHardware(QByteArray(), capture, 10ms, 10ms, fake.io(), received), kErrNothingReceived);
        EXPECT_TRUE(fake.sent.isEmpty()); // no request: only listening
    }
    {
        TSysExCapture capture;
        TFakeIO fake;
        QList<QByteArray> received;
        // Waits until capture is active, adds one message and cancels; wake lets the waiting fetch
        // see the cancel without waiting out 60 s.
        std::thread canceller([&] {
            while (!capture.active())
                std::this_thread::yield();
            capture.add(messages(1, 5).first());
            fake.cancel = true;
            capture.wake();
        });
        // Waits up to a minute for silence unless the cancel ends it.
        EXPECT_EQ(fetchFromHardware(QByteArray(), capture, 60s, 60s, fake.io(), received), kCancelled);
        canceller.join();
        // A message captured before the cancel is not handed back.
        EXPECT_TRUE(received.isEmpty());
    }
}
