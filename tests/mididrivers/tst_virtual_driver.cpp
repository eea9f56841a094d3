// The common driver behaviour, on the in-process virtual service: packets sent per
// message, chunking of long messages, opening missing ports, packet lists with empty
// packets, loopback and simulated device back into the parser.

#include "TDriverTestSupport.h"
#include "TVirtualMIDI.h"
#include "TVirtualMIDIService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Counts the calls of read() the driver makes.
class TCountingVirtualMIDI : public TVirtualMIDI
{
public:
    using TVirtualMIDI::TVirtualMIDI;
    // Counts each call before passing it to the base read, so a test can compare the number of
    // reads with the packets it injected.
    int read(int len, const void* data) override
    {
        // The counter is atomic because read runs on the driver's delivery thread while the test
        // thread calls reads().
        m_reads.fetch_add(1);
        return TVirtualMIDI::read(len, data);
    }
    int reads() const { return m_reads.load(); }

private:
    std::atomic<int> m_reads{0};
};

// Keeps only the bytes of each sent record, so the log can be compared with a plain list of
// expected packets.
QList<QByteArray> packetsOf(const QList<TVirtualMIDIService::TSentPacket>& sent)
{
    QList<QByteArray> packets;
    for (const auto& packet : sent)
        packets.append(packet.bytes);
    return packets;
}

// Each int is narrowed to char, so values such as 0x90 or 0xF7 are stored as that byte pattern in
// the QByteArray.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray array;
    for (int v : values)
        array.append(static_cast<char>(v));
    return array;
}

// Each test gets a fresh service. The tests open ports by 1-based position in the order they were
// added.
class VirtualDriver : public ::testing::Test
{
protected:
    TVirtualMIDIService service;
};

// One output row: the data bytes, the status byte passed separately (0 for none), the expected
// return value and the exact packets expected at the destination.
struct TOutputCase
{
    const char* name;
    Bytes data;
    unsigned long status;
    bool result;
    QList<QByteArray> packets;
};

TEST_F(VirtualDriver, OutputDataSendsOnePacketPerShortMessage)
{
    // Traced cases: 0x90 is put in front of 3C 40, giving one 3-byte packet. 0xF0 with no data
    // sends the single byte. No status and no data returns false and sends nothing. Data with
    // status 0 goes out unchanged as one packet.
    const TOutputCase cases[] = {
        {"note on", {0x3C, 0x40}, 0x90, true, {bytes({0x90, 0x3C, 0x40})}},
        {"status byte alone", {}, 0xF0, true, {bytes({0xF0})}},
        {"empty message", {}, 0, false, {}},
        {"data without status", {0x43, 0x10, 0xF7}, 0, true, {bytes({0x43, 0x10, 0xF7})}},
    };
    for (const TOutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new destination for each case keeps the packets of earlier cases out of this case's
        // comparison.
        const int destination = service.addDestination(QStringLiteral("Synth"));
        TVirtualMIDI driver(service);
        ASSERT_TRUE(driver.openOutput(service.numPorts(1)));
        Bytes data = c.data;
        // When the case has no data, a pointer to a real byte is passed instead, because an empty
        // vector's data() need not point anywhere valid. The length of 0 still says no bytes are
        // sent.
        unsigned char dummy = 0x11;
        EXPECT_EQ(driver.outputData(static_cast<int>(data.size()), data.empty() ? &dummy : data.data(),
                                    c.status),
                  c.result);
        EXPECT_EQ(packetsOf(service.sentPackets(destination)), c.packets);
    }
}

// The 5000 body bytes plus the 0xF0 status make 5001 bytes. At 256 per piece that is 19 full
// pieces (4864 bytes) and a last piece of 137, so there are 20 packets.
TEST_F(VirtualDriver, LongSysExGoesOutIn256BytePiecesStatusFirst)
{
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    // With pacing unlimited, all 20 pieces go out at once instead of waiting on a rate.
    driver.setOutputPacing(TMIDIPacing::unlimited()); // the rate is tested with a clock
    ASSERT_TRUE(driver.openOutput(1));

    Bytes body(5000);
    // Taking i % 0x7F keeps every body byte at 0x7E or below, so none of them can be read as a
    // status byte.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<std::uint8_t>(i % 0x7F);
    ASSERT_TRUE(driver.outputData(5000, body.data(), 0xF0));

    const auto sent = service.sentPackets(destination);
    ASSERT_EQ(sent.size(), 20);
    EXPECT_EQ(static_cast<unsigned char>(sent[0].bytes[0]), 0xF0);
    QByteArray all;
    for (const auto& packet : sent) {
        EXPECT_LE(packet.bytes.size(), TMIDIPacing::kPieceSize);
        all += packet.bytes;
    }
    EXPECT_EQ(sent[19].bytes.size(), 5001 - 19 * 256);
    // Dropping the leading 0xF0 from the joined pieces leaves exactly the body, which shows the
    // pieces kept their order and lost no bytes.
    EXPECT_EQ(toBytes(all.mid(1)), body);
}

TEST_F(VirtualDriver, PacketBiggerThanOnePieceIsRefusedWhole)
{
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    ASSERT_TRUE(driver.openOutput(1));
    Bytes body(5000, 0x01);
    // outputData2 takes a single packet: 5000 bytes is more than one piece and is refused whole,
    // and a zero length is refused too. Neither call sends a partial packet.
    EXPECT_FALSE(driver.outputData2(5000, body.data(), 0));
    EXPECT_FALSE(driver.outputData2(0, body.data(), 0));
    EXPECT_TRUE(service.sentPackets(destination).isEmpty());
}

TEST_F(VirtualDriver, SendingWithoutOpenOutputFails)
{
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    unsigned char note[] = {0x3C, 0x40};
    // Sending is checked both before any open and again after closeOutput.
    EXPECT_FALSE(driver.outputData(2, note, 0x90));
    ASSERT_TRUE(driver.openOutput(1));
    driver.closeOutput();
    EXPECT_FALSE(driver.outputData(2, note, 0x90));
    EXPECT_TRUE(service.sentPackets(destination).isEmpty());
}

TEST_F(VirtualDriver, OpeningMissingPortsFailsAndStartsNoPusher)
{
    service.addSource(QStringLiteral("Keys 1"));
    service.addSource(QStringLiteral("Keys 2"));
    service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    // With two sources, port 3 is past the end, and 0 and -1 are below the 1-based range. Each
    // failed open must leave no pusher thread and no connection.
    for (int port : {3, 0, -1}) {
        SCOPED_TRACE(port);
        EXPECT_FALSE(driver.openInput(port, &receiver));
        EXPECT_EQ(driver.pusherThread(), nullptr);
        EXPECT_FALSE(driver.inputConnected());
    }
    EXPECT_FALSE(driver.openOutput(2));
    EXPECT_FALSE(driver.outputOpen());
    // The valid port does start a pusher, so the earlier null checks mean something.
    EXPECT_TRUE(driver.openInput(2, &receiver));
    EXPECT_NE(driver.pusherThread(), nullptr);
}

TEST_F(VirtualDriver, EmptyPacketsOfAListAreSkipped)
{
    const int source = service.addSource(QStringLiteral("Keys"));
    TCountingVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    ASSERT_TRUE(driver.openInput(1, &receiver));
    // Three packets arrive in one list with an empty one in the middle. The expected read count of
    // 2 shows that the empty packet never reaches read.
    ASSERT_TRUE(service.inject(source, {bytes({0x90, 0x3C, 0x40}), QByteArray(),
                                        bytes({0x80, 0x3C, 0x00})}));
    ASSERT_TRUE(receiver.waitCount(2));
    // Waiting for idle after the two events lets any extra read finish before the counter is
    // checked.
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(driver.reads(), 2);
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, MPEVENT_NOTEON);
    EXPECT_EQ(events[1].type, MPEVENT_NOTEOFF);
}

TEST_F(VirtualDriver, ClosedInputParsesNothingMore)
{
    const int source = service.addSource(QStringLiteral("Keys"));
    TCountingVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    ASSERT_TRUE(driver.openInput(1, &receiver));
    driver.closeInput();
    EXPECT_EQ(driver.pusherThread(), nullptr);
    // The injection still succeeds because the source exists, but the closed driver must neither
    // read nor parse it.
    ASSERT_TRUE(service.inject(source, {bytes({0x90, 0x3C, 0x40})}));
    ASSERT_TRUE(service.waitIdle());
    EXPECT_EQ(driver.reads(), 0);
    EXPECT_TRUE(receiver.events().empty());
}

TEST_F(VirtualDriver, LoopbackCarriesNoteAndLongSysExIntoTheParser)
{
    // One loopback port serves as both a destination and a source, so two drivers on it form a
    // sender and a receiver.
    const int loopback = service.addLoopback(QStringLiteral("Loop"));
    (void)loopback;
    TVirtualMIDI out(service);
    TVirtualMIDI in(service);
    TRecordingReceiver receiver;
    out.setOutputPacing(TMIDIPacing::unlimited());
    ASSERT_TRUE(out.openOutput(1));
    ASSERT_TRUE(in.openInput(1, &receiver));

    unsigned char note[] = {0x3C, 0x40};
    ASSERT_TRUE(out.outputData(2, note, 0x91));
    Bytes message = sysExMessage(5000);
    // The 5000-byte message is sent as its 4999 bytes after the first, with 0xF0 as the status.
    // The parsed event then reports length 4999 and those same bytes.
    ASSERT_TRUE(out.outputData(4999, message.data() + 1, 0xF0));

    ASSERT_TRUE(receiver.waitCount(2));
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, MPEVENT_NOTEON);
    // The channel comes from the low nibble of status 0x91. The note data is padded to four bytes
    // with zeros.
    EXPECT_EQ(events[0].channel, 1u);
    EXPECT_EQ(events[0].data, (Bytes{0x3C, 0x40, 0, 0}));
    EXPECT_EQ(events[1].type, MPEVENT_SYSEX);
    EXPECT_EQ(events[1].length, 4999u);
    EXPECT_EQ(events[1].data, Bytes(message.begin() + 1, message.end()));
}

TEST_F(VirtualDriver, SimulatedDeviceAnswersItsDumpRequest)
{
    service.addSimulatedDevice(QStringLiteral("Device"), TVirtualMIDIService::defaultDumpRequest(),
                               TVirtualMIDIService::defaultDumpReply());
    TVirtualMIDI out(service);
    TVirtualMIDI in(service);
    TRecordingReceiver receiver;
    ASSERT_TRUE(out.openOutput(1));
    ASSERT_TRUE(in.openInput(1, &receiver));

    // Something else first: the device ignores it.
    unsigned char other[] = {0x7D, 0x01, 0x99, 0xF7};
    // This SysEx does not match the device's request, so it must produce no reply.
    ASSERT_TRUE(out.outputData(4, other, 0xF0));
    QByteArray request = TVirtualMIDIService::defaultDumpRequest();
    // The request is sent as its bytes after the first, with 0xF0 as the status, which makes the
    // device see the whole request.
    ASSERT_TRUE(out.outputData(static_cast<int>(request.size() - 1),
                               reinterpret_cast<unsigned char*>(request.data()) + 1, 0xF0));

    ASSERT_TRUE(receiver.waitCount(1));
    // Waiting for idle after the first event lets a wrong second reply arrive before the count is
    // checked.
    ASSERT_TRUE(service.waitIdle());
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 1u);
    const QByteArray reply = TVirtualMIDIService::defaultDumpReply();
    EXPECT_EQ(events[0].type, MPEVENT_SYSEX);
    EXPECT_EQ(events[0].data, toBytes(reply.mid(1)));
}

TEST_F(VirtualDriver, ReopeningIsReportedAndLeavesOneConnection)
{
    const int first = service.addSource(QStringLiteral("Keys 1"));
    const int second = service.addSource(QStringLiteral("Keys 2"));
    service.addDestination(QStringLiteral("Synth 1"));
    const int synth2 = service.addDestination(QStringLiteral("Synth 2"));
    TVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    TAssertRecorder reports;

    // The second openInput and the second openOutput each succeed without a close in between, and
    // each produces one assertion report with the exact text expected below.
    ASSERT_TRUE(driver.openInput(1, &receiver));
    ASSERT_TRUE(driver.openInput(2, &receiver));
    ASSERT_TRUE(driver.openOutput(1));
    ASSERT_TRUE(driver.openOutput(2));
    EXPECT_EQ(reports.seen(), (QStringList{QStringLiteral("NULL == m_iPortEndPointRef in MIDIMacTransport"),
                                           QStringLiteral("NULL == m_oPortEndPointRef in MIDIMacTransport")}));

    // The first source no longer feeds this driver; the second does.
    ASSERT_TRUE(service.inject(first, {bytes({0x90, 0x01, 0x01})}));
    // Only the note from the second source is expected, so 0x02 in its data identifies where the
    // single event came from.
    ASSERT_TRUE(service.inject(second, {bytes({0x90, 0x02, 0x02})}));
    ASSERT_TRUE(receiver.waitCount(1));
    ASSERT_TRUE(service.waitIdle());
    driver.closeInput();
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data[0], 0x02);

    unsigned char note[] = {0x3C, 0x40};
    ASSERT_TRUE(driver.outputData(2, note, 0x90));
    // The reopened output must send to the second destination only.
    EXPECT_EQ(service.sentPackets(synth2).size(), 1);
}

TEST_F(VirtualDriver, ClosingWhilePacketsArriveIsSafe)
{
    // The receive side keeps feeding while the input is closed and opened again.
    const int source = service.addSource(QStringLiteral("Keys"));
    TVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    std::atomic<bool> stop{false};
    // The feeder keeps injecting a note and a SysEx until told to stop, while the test thread
    // opens and closes the input 50 times.
    std::thread feeder([&] {
        while (!stop.load()) {
            service.inject(source, {bytes({0x90, 0x3C, 0x40}), bytes({0xF0, 0x01, 0x02, 0xF7})});
            service.waitIdle(); // keeps the queue short
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(driver.openInput(1, &receiver));
        driver.closeInput();
    }
    stop.store(true);
    feeder.join();
    // After the feeder has joined, the remaining deliveries are drained. Every recorded event must
    // then be one of the two injected kinds, never a partly parsed one.
    ASSERT_TRUE(service.waitIdle());
    for (const TSeenEvent& event : receiver.events())
        EXPECT_TRUE(event.type == MPEVENT_NOTEON || event.type == MPEVENT_SYSEX);
}

} // namespace

namespace {

// Packets that mix messages reach the parser one message at a time.
TEST_F(VirtualDriver, MixedPacketsArriveAsSeparateMessages)
{
    const int source = service.addSource(QStringLiteral("Keys"));
    TVirtualMIDI driver(service);
    TRecordingReceiver receiver;
    ASSERT_TRUE(driver.openInput(1, &receiver));
    // Expected trace: the 0xF8 inside the note does not split the note, which arrives as 3C 40.
    // The two SysEx in one packet become two events. The SysEx begun by F0 43 continues into the
    // next packet and is ended by the 0x90 status, giving 43 03 F7. The 0x90 then starts the fifth
    // event.
    ASSERT_TRUE(service.inject(source, {bytes({0x90, 0xF8, 0x3C, 0x40}),
                                        bytes({0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}),
                                        bytes({0xF0, 0x43}), bytes({0x03, 0x90, 0x3D, 0x40})}));
    ASSERT_TRUE(receiver.waitCount(5));
    ASSERT_TRUE(service.waitIdle());
    driver.closeInput();
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, MPEVENT_NOTEON);
    EXPECT_EQ(events[0].data, (Bytes{0x3C, 0x40, 0, 0}));
    EXPECT_EQ(events[1].data, (Bytes{0x01, 0xF7}));
    EXPECT_EQ(events[2].data, (Bytes{0x02, 0xF7}));
    EXPECT_EQ(events[3].data, (Bytes{0x43, 0x03, 0xF7}));
    EXPECT_EQ(events[4].type, MPEVENT_NOTEON);
    EXPECT_EQ(events[4].data, (Bytes{0x3D, 0x40, 0, 0}));
}

// A listener that blocks the delivery thread until released.
class TBlockingListener : public TVirtualMIDIListener
{
public:
    // Marks entry and wakes waitEntered, then holds the delivery thread until release(), so lists
    // injected meanwhile pile up in the service queue.
    void virtualPackets(const QList<QByteArray>&) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait is bounded, so the test fails instead of hanging if delivery never starts.
        return m_changed.wait_for(lock, 10s, [this] { return m_entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the mutex before notifying, so a delivery thread that checks the
        // predicate cannot miss the release.
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

TEST_F(VirtualDriver, ServiceMemoryStaysBounded)
{
    // The destination log keeps the latest packets only, and counts the rest.
    const int destination = service.addDestination(QStringLiteral("Synth"));
    TVirtualMIDI driver(service);
    driver.setOutputPacing(TMIDIPacing::unlimited());
    ASSERT_TRUE(driver.openOutput(1));
    // Three times the packet limit of notes plus a dump three times the byte limit overflow both
    // parts of the log well beyond their limits.
    const int notes = 3 * TVirtualMIDIService::kLogPackets;
    for (int i = 0; i < notes; ++i) {
        unsigned char note[] = {static_cast<unsigned char>(i & 0x7F), 0x40};
        ASSERT_TRUE(driver.outputData(2, note, 0x90));
    }
    Bytes dump = sysExMessage(3 * TVirtualMIDIService::kLogBytes);
    ASSERT_TRUE(driver.outputData(static_cast<int>(dump.size() - 1), dump.data() + 1, 0xF0));
    // The total counts 3 bytes per note (status and two data bytes) plus the whole dump including
    // its 0xF0, even though the log itself keeps only part of it.
    EXPECT_EQ(service.sentBytes(destination), 3LL * notes + static_cast<qint64>(dump.size()));
    const auto logged = service.sentPackets(destination);
    EXPECT_LE(logged.size(), TVirtualMIDIService::kLogPackets);
    EXPECT_LE(service.loggedBytes(destination), TVirtualMIDIService::kLogBytes);
    // The dump's last piece was sent last, so its final 0xF7 shows that the newest packets are the
    // ones kept.
    EXPECT_EQ(static_cast<unsigned char>(logged.last().bytes.back()), 0xF7) << "the latest are kept";

    // Packet lists waiting for a stuck delivery are limited; the excess is dropped.
    const int source = service.addSource(QStringLiteral("Keys"));
    TBlockingListener listener;
    ASSERT_TRUE(service.connect(source, &listener));
    ASSERT_TRUE(service.inject(source, {bytes({0x90, 0x3C, 0x40})}));
    // Delivery is now stuck inside the listener, so everything injected after this waits in the
    // queue.
    ASSERT_TRUE(listener.waitEntered());
    const QByteArray big(64 * 1024, 0x01);
    // This makes twice the queue's byte bound in 64 KiB lists, so about half of them cannot fit.
    // The check below allows one list less than half.
    const int lists = static_cast<int>(2 * TVirtualMIDIService::kQueueBytes / big.size());
    for (int i = 0; i < lists; ++i)
        service.inject(source, {big});
    EXPECT_GE(service.droppedPackets(), lists / 2 - 1);
    // The listener is released before waiting for idle, because waitIdle would otherwise wait on
    // the blocked delivery.
    listener.release();
    EXPECT_TRUE(service.waitIdle());
    // Disconnecting before the listener goes out of scope stops the service from calling it later.
    service.disconnect(source, &listener);
}

} // namespace
