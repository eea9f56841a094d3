// Finding which input a device answers on, on the virtual MIDI service, against simulated
// peers: a device that answers on its own port, an output nobody listens to, a device
// whose answer comes back on another port, and a loopback that only echoes the request.
#include "TMIDIIdentityFinder.h"
#include "TVirtualMIDI.h"
#include "TVirtualMIDIService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace {

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

const QByteArray kRequest(reinterpret_cast<const char*>(NS_KAV::kMIDIIdentityRequest),
                          sizeof NS_KAV::kMIDIIdentityRequest);
// Roland (41), device 10, family 0x0011 (11 00), model 0x0102 (02 02), version 1.2.3.4.
const QByteArray kRolandReply = bytes({0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x11, 0x00, 0x02, 0x02, 1, 2, 3, 4, 0xF7});
// Access (00 20 33), device 7F, family 0x0001, model 0x0080 (00 01), version 0.0.0.9.
const QByteArray kAccessReply =
    bytes({0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x33, 0x01, 0x00, 0x00, 0x01, 0, 0, 0, 9, 0xF7});

// A device whose MIDI in is one port and whose MIDI out is another: it hears the request
// on a loopback (what the program sends to "<name> Out" comes back there) and answers on
// the separate source "<name> In".
class TCrossWiredDevice : public TVirtualMIDIListener
{
public:
    TCrossWiredDevice(TVirtualMIDIService& service, const QString& name, const QByteArray& reply)
        : m_service(service)
        , m_reply(reply)
    {
        m_loop = m_service.sourceOf(m_service.addLoopback(name + " Out"));
        m_answerOn = m_service.addSource(name + " In");
        m_service.connect(m_loop, this);
    }
    ~TCrossWiredDevice() override { m_service.disconnect(m_loop, this); }

    void virtualPackets(const QList<QByteArray>& packets) override
    {
        for (const QByteArray& p : packets)
            if (p == kRequest) {
                ++heard;
                m_service.inject(m_answerOn, {m_reply});
            }
    }

    std::atomic<int> heard{0};

private:
    TVirtualMIDIService& m_service;
    QByteArray m_reply;
    int m_loop = -1;
    int m_answerOn = -1;
};

class IdentityFinder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service.reset();
        service.addSimulatedDevice("Synth", kRequest, kRolandReply);
        service.addDestination("Silent");
        crossWired = std::make_unique<TCrossWiredDevice>(service, "Module", kAccessReply);
        service.addLoopback("Loop");
    }
    void TearDown() override
    {
        crossWired.reset();
        service.reset();
    }

    // The service's ports of a direction as the finder takes them (number = index + 1).
    QList<TMIDIIdentityFinder::TPort> ports(int direction, const QStringList& only = {}) const
    {
        QList<TMIDIIdentityFinder::TPort> out;
        for (int i = 0; i < service.numPorts(direction); ++i) {
            const QString name = service.portName(service.portAt(direction, i));
            if (only.isEmpty() || only.contains(name))
                out.append({QUuid::createUuid(), name, i + 1});
        }
        return out;
    }

    // Runs the finder to its end (bounded wait); the answers as "output <- input: device".
    QStringList run(TMIDIIdentityFinder& finder)
    {
        finder.setDriverFactory([] { return new TVirtualMIDI(TVirtualMIDIService::instance()); });
        // Generous: an answer ends an output's wait early, so only the silent ones cost it.
        finder.setListenTime(2000);
        QSignalSpy done(&finder, &TMIDIIdentityFinder::finished);
        EXPECT_TRUE(finder.start());
        const QDeadlineTimer deadline(60000);
        while (done.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(done.size(), 1);
        QStringList out;
        for (const auto& a : finder.answers())
            out << finder.outputs()[a.output].name + " <- " + finder.inputs()[a.input].name + ": "
                       + TMIDIIdentityFinder::describe(a.reply);
        return out;
    }

    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    std::unique_ptr<TCrossWiredDevice> crossWired;
};

} // namespace

TEST_F(IdentityFinder, EachOutputIsAskedAndAnswersAreListedWithTheInputTheyCameFrom)
{
    struct TCase
    {
        const char* name;
        QStringList outputs;
        QStringList expected;
    };
    const QString synth = "Synth <- Synth: Roland, family 0x0011, model 0x0102, version 1.2.3.4";
    const QString module = "Module Out <- Module In: Access, family 0x0001, model 0x0080, version 0.0.0.9";
    const TCase cases[] = {
        {"AnswersOnItsOwnPort", {"Synth"}, {synth}},
        {"NobodyListens", {"Silent"}, {}},
        {"AnswersOnAnotherPort", {"Module Out"}, {module}},
        {"EchoIsNoAnswer", {"Loop"}, {}},
        {"AllInTurn", {"Synth", "Silent", "Module Out", "Loop"}, {synth, module}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMIDIIdentityFinder finder(ports(1, c.outputs), ports(0));
        EXPECT_EQ(run(finder), c.expected);
        EXPECT_TRUE(finder.unavailable(0).isEmpty());
        EXPECT_TRUE(finder.unavailable(1).isEmpty());
        EXPECT_FALSE(finder.isRunning());
    }
    // The request went out exactly as the standard has it, once per asking.
    const int synthOut = service.portAt(1, 0);
    const auto sent = service.sentPackets(synthOut);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().bytes, kRequest);
    EXPECT_EQ(crossWired->heard.load(), 2);
}

TEST_F(IdentityFinder, PortsThatCannotBeOpenedAreNamedAndTheRestStillAsked)
{
    QList<TMIDIIdentityFinder::TPort> outputs = ports(1, {"Synth"});
    outputs.prepend({QUuid::createUuid(), "Unplugged Out", 99});
    QList<TMIDIIdentityFinder::TPort> inputs = ports(0);
    inputs.append({QUuid::createUuid(), "Unplugged In", 0});
    TMIDIIdentityFinder finder(outputs, inputs);
    EXPECT_EQ(run(finder).size(), 1);
    EXPECT_EQ(finder.unavailable(1), QStringList{"Unplugged Out"});
    EXPECT_EQ(finder.unavailable(0), QStringList{"Unplugged In"});
}

TEST_F(IdentityFinder, NothingToAskDoesNotStart)
{
    TMIDIIdentityFinder finder({}, ports(0));
    EXPECT_FALSE(finder.start());
    EXPECT_FALSE(finder.isRunning());
}

TEST_F(IdentityFinder, CancelOrDestroyWhileAskingClosesEverything)
{
    {
        TMIDIIdentityFinder finder(ports(1, {"Silent"}), ports(0));
        finder.setDriverFactory([] { return new TVirtualMIDI(TVirtualMIDIService::instance()); });
        finder.setListenTime(60000);
        QSignalSpy done(&finder, &TMIDIIdentityFinder::finished);
        ASSERT_TRUE(finder.start());
        finder.cancel();
        EXPECT_EQ(done.size(), 1);
        EXPECT_FALSE(finder.isRunning());
    }
    {
        auto finder = std::make_unique<TMIDIIdentityFinder>(ports(1, {"Synth"}), ports(0));
        finder->setDriverFactory([] { return new TVirtualMIDI(TVirtualMIDIService::instance()); });
        finder->setListenTime(60000);
        ASSERT_TRUE(finder->start());
        finder.reset(); // the answer may be on its way: it must reach no one
    }
    EXPECT_TRUE(service.waitIdle());
    QCoreApplication::processEvents();
}

TEST(IdentityText, ManufacturerByNameOrNumber)
{
    NS_KAV::TMIDIIdentityReply reply;
    reply.manufacturer = NS_KAV::midiManufacturerID(reinterpret_cast<const std::uint8_t*>("\x00\x7f\x01"), 3);
    reply.family = 0x3FFF;
    reply.model = 0;
    EXPECT_EQ(TMIDIIdentityFinder::describe(reply), "ID 00 7F 01, family 0x3FFF, model 0x0000, version 0.0.0.0");
}
