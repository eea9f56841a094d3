// Pacing of output ports in the shared driver layer: pieces of at most 256 bytes handed
// over no faster than the port's rate, measured on an injected clock; cancelling a send
// that sleeps; the setting's texts.

#include "TDriverTestSupport.h"
#include "TPaceTestClock.h"
#include "TVirtualMIDI.h"
#include "TVirtualMIDIService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Notes the pace clock's time of every packet handed to the platform.
class TTimedVirtualMIDI : public TVirtualMIDI
{
public:
    TTimedVirtualMIDI(TVirtualMIDIService& service, TPaceTestClock& clock)
        : TVirtualMIDI(service), m_clock(clock)
    {
        pacer().setClock(&clock);
    }
    struct TPiece
    {
        TMIDIPaceClock::TimePoint when;
        int bytes;
    };
    std::vector<TPiece> pieces;

protected:
    bool sendPacket(const unsigned char* bytes, int count) override
    {
        pieces.push_back({m_clock.now(), count});
        return TVirtualMIDI::sendPacket(bytes, count);
    }

private:
    TPaceTestClock& m_clock;
};

double seconds(std::chrono::nanoseconds d)
{
    return std::chrono::duration<double>(d).count();
}

struct TRateCase
{
    const char* name;
    TMIDIPacing pacing;
};

TEST(Pacing, DumpLeavesAtThePortsRateInPiecesOf256Bytes)
{
    const TRateCase cases[] = {
        {"DIN MIDI", TMIDIPacing::din()},
        {"custom rate", TMIDIPacing::rate(31250)},
        {"slowest rate", TMIDIPacing::rate(TMIDIPacing::kMinRate)},
    };
    for (const TRateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVirtualMIDIService service;
        const int destination = service.addDestination(QStringLiteral("Synth"));
        TPaceTestClock clock;
        TTimedVirtualMIDI driver(service, clock);
        driver.setOutputPacing(c.pacing);
        ASSERT_TRUE(driver.openOutput(1));

        const Bytes message = sysExMessage(65536);
        ASSERT_TRUE(driver.outputData(65535, const_cast<std::uint8_t*>(message.data()) + 1, 0xF0));

        // Byte-identical, in 256 pieces of 256 bytes.
        QByteArray sent;
        for (const auto& packet : service.sentPackets(destination))
            sent += packet.bytes;
        EXPECT_EQ(toBytes(sent), message);
        ASSERT_EQ(driver.pieces.size(), 256u);
        const double rate = c.pacing.bytesPerSecond;
        // Never ahead of the wire by more than one piece: by the time a piece is handed
        // over, what went before fits into the time elapsed plus one piece's time.
        long long before = 0;
        const auto start = driver.pieces.front().when;
        for (const auto& piece : driver.pieces) {
            EXPECT_LE(piece.bytes, TMIDIPacing::kPieceSize);
            EXPECT_LE(before, rate * seconds(piece.when - start) + TMIDIPacing::kPieceSize + 1);
            before += piece.bytes;
        }
        // And not slower than the wire: what was handed over between the first and the
        // last piece took exactly its wire time.
        const double span = seconds(driver.pieces.back().when - start);
        const double measured = (65536 - driver.pieces.back().bytes - TMIDIPacing::kPieceSize) / span;
        EXPECT_NEAR(measured / rate, 1.0, 0.001);
        // The wire is busy until everything could have left.
        EXPECT_NEAR(seconds(driver.pacer().busyUntil() - start), 65536 / rate, 0.001);
    }
}

TEST(Pacing, NoLimitSendsAtOnceAndShortMessagesDoNotWait)
{
    TVirtualMIDIService service;
    service.addDestination(QStringLiteral("Synth"));
    TPaceTestClock clock;
    TTimedVirtualMIDI driver(service, clock);
    ASSERT_TRUE(driver.openOutput(1));

    // A few notes on an idle DIN port go out without waiting.
    unsigned char note[] = {0x3C, 0x40};
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(driver.outputData(2, note, 0x90));
    EXPECT_EQ(clock.waits(), 0);

    driver.setOutputPacing(TMIDIPacing::unlimited());
    const Bytes message = sysExMessage(65536);
    ASSERT_TRUE(driver.outputData(65535, const_cast<std::uint8_t*>(message.data()) + 1, 0xF0));
    EXPECT_EQ(clock.waits(), 0);
    EXPECT_EQ(driver.pieces.size(), 10u + 256u);
    EXPECT_EQ(driver.pieces.back().when, driver.pieces.front().when);
}

TEST(Pacing, ChangingTheRateDuringADumpTakesEffectAtTheNextPiece)
{
    TVirtualMIDIService service;
    service.addDestination(QStringLiteral("Synth"));
    TPaceTestClock clock;
    TTimedVirtualMIDI driver(service, clock);
    ASSERT_TRUE(driver.openOutput(1));
    clock.onWait([&](int waits) {
        if (waits == 3)
            driver.setOutputPacing(TMIDIPacing::unlimited());
    });
    const Bytes message = sysExMessage(4096);
    ASSERT_TRUE(driver.outputData(4095, const_cast<std::uint8_t*>(message.data()) + 1, 0xF0));
    EXPECT_EQ(clock.waits(), 3);
    EXPECT_EQ(driver.pieces.size(), 16u);
}

TEST(Pacing, CancelStopsADumpAndLaterSendsWork)
{
    TVirtualMIDIService service;
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TPaceTestClock clock;
    TTimedVirtualMIDI driver(service, clock);
    ASSERT_TRUE(driver.openOutput(1));
    clock.onWait([&](int waits) {
        if (waits == 5)
            driver.cancelOutput();
    });
    const Bytes message = sysExMessage(65536);
    EXPECT_FALSE(driver.outputData(65535, const_cast<std::uint8_t*>(message.data()) + 1, 0xF0));
    const qint64 piecesSent = service.sentCount(destination);
    EXPECT_LT(piecesSent, 256);

    clock.onWait(nullptr);
    unsigned char note[] = {0x3C, 0x40};
    EXPECT_TRUE(driver.outputData(2, note, 0x90));
    EXPECT_EQ(service.sentCount(destination), piecesSent + 1);
}

TEST(Pacing, CancelWakesASenderSleepingOnTheRealClock)
{
    TVirtualMIDIService service;
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    ASSERT_TRUE(driver.openOutput(1));
    driver.setOutputPacing(TMIDIPacing::rate(TMIDIPacing::kMinRate)); // 64 KiB: 11 minutes
    const Bytes message = sysExMessage(65536);
    auto send = std::async(std::launch::async, [&] {
        return driver.outputData(65535, const_cast<std::uint8_t*>(message.data()) + 1, 0xF0);
    });
    // The sender is asleep once its first pieces went out.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (service.sentCount(destination) < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(service.sentCount(destination), 2);
    driver.cancelOutput();
    ASSERT_EQ(send.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(send.get());
    EXPECT_LT(service.sentCount(destination), 256);
}

TEST(Pacing, SettingTexts)
{
    struct TTextCase
    {
        const char* text;
        bool ok;
        int rate;
        const char* written;
    };
    const TTextCase cases[] = {
        {"DIN MIDI", true, TMIDIPacing::kDinRate, "DIN MIDI"},
        {"usb, NO limit", true, 0, "USB, no limit"},
        {" 31250 ", true, 31250, "31250"},
        {"3125", true, 3125, "DIN MIDI"},
        {"99", false, TMIDIPacing::kDinRate, "DIN MIDI"},
        {"fast", false, TMIDIPacing::kDinRate, "DIN MIDI"},
        {"", false, TMIDIPacing::kDinRate, "DIN MIDI"},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.ok;
        const TMIDIPacing pacing = TMIDIPacing::fromSetting(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(pacing.bytesPerSecond, c.rate);
        EXPECT_EQ(pacing.toSetting(), QString::fromLatin1(c.written));
    }
    EXPECT_EQ(TMIDIPacing::rate(5).bytesPerSecond, TMIDIPacing::kMinRate);
    EXPECT_EQ(TMIDIPacing::din().label(), QStringLiteral("DIN MIDI (3125 bytes/s)"));
}

} // namespace
