// The ALSA driver against a real kernel sequencer: a virmidi port played raw by the test,
// the emulated USB-MIDI device (dummy_hcd + f_midi gadget + snd-usb-audio), unplugging and
// re-plugging it, and an input overflow. Runs only inside the VM lane (run.sh), which
// loads the modules, plugs the gadget and passes the devices in the environment; a missing
// device is a failure, never a skip.

#include "ClientIUnknown.h"
#include "TAlsaMIDI.h"
#include "THostPortEvents.h"
#include "TMidiTestSupport.h"
#include "TRawMidiPort.h"
#include "TSystemPortLists.h"
#include "TSystemPortsWatch.h"
#include "TVirtualMIDIPortAccessor.h"

#include <kav/KAVComObject.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A system-exclusive message of `total` bytes whose data bytes do not repeat in short
// cycles, so a lost or doubled piece shows.
Bytes sysEx(size_t total)
{
    Bytes message(total);
    std::uint32_t x = 12345;
    for (auto& b : message) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((x >> 16) & 0x7F);
    }
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

const Bytes kNoteOn = {0x90, 0x3C, 0x40};

struct TMessageCase
{
    const char* name;
    Bytes message;
};

std::vector<TMessageCase> messageCases()
{
    return {{"note-on", kNoteOn}, {"SysEx 20000", sysEx(20000)}, {"SysEx 65536", sysEx(65536)}};
}

bool send(TAlsaMIDI& out, const Bytes& message)
{
    Bytes copy(message);
    return out.outputData(static_cast<int>(copy.size()) - 1, copy.data() + 1, copy[0]);
}

// What the parser delivers for `message`: the bytes after F0, or the inline data bytes.
void expectDelivered(const TSeenEvent& event, const Bytes& message)
{
    if (message[0] == 0xF0) {
        EXPECT_EQ(event.type, MPEVENT_SYSEX);
        EXPECT_TRUE(event.data == Bytes(message.begin() + 1, message.end()))
            << "system-exclusive message of " << message.size() << " bytes arrived damaged ("
            << event.data.size() + 1 << " bytes)";
    } else {
        EXPECT_EQ(event.type, MPEVENT_NOTEON);
        EXPECT_EQ(event.data, Bytes({message[1], message[2], 0, 0}));
    }
}

// The 1-based driver port of the display name `name`, 0 when the sequencer has none.
int portNumber(int direction, const QString& name)
{
    TAlsaMIDIPortAccessor ports;
    for (int i = 0; i < ports.getNumPorts(direction); ++i)
        if (ports.identifierForIndex(direction, i) == name)
            return i + 1;
    return 0;
}

// Runs the event loop until `done` holds (bounded).
template <class Pred>
bool waitUntil(Pred done, std::chrono::milliseconds timeout = 30s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path);
    file << text << '\n';
    file.flush();
    return static_cast<bool>(file);
}

// --- virmidi: a sequencer port whose other end is a raw device -------------------------

class VirMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_raw = env("MW_VM_VIRMIDI_RAW");
        m_name = QString::fromStdString(env("MW_VM_VIRMIDI_PORT"));
        ASSERT_FALSE(m_raw.empty() || m_name.isEmpty()) << "the VM lane sets MW_VM_VIRMIDI_RAW and MW_VM_VIRMIDI_PORT";
    }
    std::string m_raw;
    QString m_name;
};

TEST_F(VirMidi, OutputArrivesWhole)
{
    TRawMidiPort raw(m_raw);
    ASSERT_TRUE(raw.valid());
    const int port = portNumber(1, m_name);
    ASSERT_GT(port, 0);
    TAlsaMIDI out;
    ASSERT_TRUE(out.openOutput(port));
    out.setOutputPacing(TMIDIPacing::unlimited()); // no wire behind a virmidi port
    for (const TMessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        raw.clear();
        ASSERT_TRUE(send(out, c.message));
        ASSERT_TRUE(raw.waitBytes(c.message.size(), 120s)) << raw.received().size() << " bytes arrived";
        EXPECT_TRUE(raw.received() == c.message);
    }
}

TEST_F(VirMidi, InputArrivesWhole)
{
    TRawMidiPort raw(m_raw);
    ASSERT_TRUE(raw.valid());
    const int port = portNumber(0, m_name);
    ASSERT_GT(port, 0);
    TAlsaMIDI in;
    TRecordingReceiver receiver;
    ASSERT_TRUE(in.openInput(port, &receiver));
    size_t count = 0;
    for (const TMessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(raw.write(c.message, 256, 1ms));
        ASSERT_TRUE(receiver.waitCount(++count, 60s));
        expectDelivered(receiver.events().back(), c.message);
    }
    EXPECT_EQ(receiver.events().size(), count);
}

// --- the emulated USB-MIDI device ------------------------------------------------------

class UsbMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_raw = env("MW_VM_GADGET_RAW");
        m_name = QString::fromStdString(env("MW_VM_USB_PORT"));
        m_udcFile = env("MW_VM_UDC_FILE");
        m_udc = env("MW_VM_UDC");
        ASSERT_FALSE(m_raw.empty() || m_name.isEmpty() || m_udcFile.empty() || m_udc.empty())
            << "the VM lane sets MW_VM_GADGET_RAW, MW_VM_USB_PORT, MW_VM_UDC_FILE and MW_VM_UDC";
    }
    std::string m_raw;
    QString m_name;
    std::string m_udcFile;
    std::string m_udc;
};

// Nobody else is subscribed to the hardware port: the driver's own subscription opens it.
// At the default speed (DIN) the kernel's 4 KiB buffer of the port never overruns; the
// lane checks the kernel log for that afterwards.
TEST_F(UsbMidi, OutputToHardwarePortArrivesWhole)
{
    TRawMidiPort gadget(m_raw);
    ASSERT_TRUE(gadget.valid());
    const int port = portNumber(1, m_name);
    ASSERT_GT(port, 0);
    TAlsaMIDI out;
    ASSERT_TRUE(out.openOutput(port));
    for (const TMessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        gadget.clear();
        ASSERT_TRUE(send(out, c.message));
        ASSERT_TRUE(gadget.waitBytes(c.message.size(), 120s)) << gadget.received().size() << " bytes arrived";
        EXPECT_TRUE(gadget.received() == c.message);
    }
}

// "USB, no limit" (or any rate above the device's) on a hardware port: without the
// driver waiting for room, the kernel's 4 KiB buffer overruns and the dump arrives cut
// (the lane's kernel-log check counts the overruns).
TEST_F(UsbMidi, NoLimitToHardwarePortWaitsForRoomAndArrivesWhole)
{
    TRawMidiPort gadget(m_raw);
    ASSERT_TRUE(gadget.valid());
    const int port = portNumber(1, m_name);
    ASSERT_GT(port, 0);
    TAlsaMIDI out;
    out.setOutputPacing(TMIDIPacing::unlimited());
    ASSERT_TRUE(out.openOutput(port));
    ASSERT_TRUE(out.outputRoom().attached()) << "the USB port's buffer was not found";
    EXPECT_EQ(out.outputRoom().bufferSize(), 4096);
    const Bytes message = sysEx(20000);
    gadget.clear();
    ASSERT_TRUE(send(out, message));
    ASSERT_TRUE(gadget.waitBytes(message.size(), 120s)) << gadget.received().size() << " bytes arrived";
    EXPECT_TRUE(gadget.received() == message);
}

TEST_F(UsbMidi, InputFromHardwarePortArrivesWhole)
{
    TRawMidiPort gadget(m_raw);
    ASSERT_TRUE(gadget.valid());
    const int port = portNumber(0, m_name);
    ASSERT_GT(port, 0);
    TAlsaMIDI in;
    TRecordingReceiver receiver;
    ASSERT_TRUE(in.openInput(port, &receiver));
    size_t count = 0;
    for (const TMessageCase& c : messageCases()) {
        SCOPED_TRACE(c.name);
        // A device sends no faster than its link; 256 bytes per 20 ms is well above DIN.
        ASSERT_TRUE(gadget.write(c.message, 256, 20ms));
        ASSERT_TRUE(receiver.waitCount(++count, 60s));
        expectDelivered(receiver.events().back(), c.message);
    }
    EXPECT_EQ(receiver.events().size(), count);
}

TEST_F(UsbMidi, UnplugAndReplugKeepsIdentityAndReopens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings current(dir.filePath(QStringLiteral("current.ini")), QSettings::IniFormat);
    QSettings older(dir.filePath(QStringLiteral("older.ini")), QSettings::IniFormat);
    TAlsaMIDIPortAccessor registry;
    registry.init(current, older);
    QUuid ids[2];
    for (int direction : {0, 1}) {
        QList<QUuid> list;
        registry.qUuids(direction, list);
        for (const QUuid& id : list)
            if (registry.friendlyName(id) == m_name)
                ids[direction] = id;
        ASSERT_FALSE(ids[direction].isNull()) << "direction " << direction;
    }
    const int outPort = registry.portID(ids[1]);
    const int inPort = registry.portID(ids[0]);

    QList<QPair<QString, bool>> news;
    QObject scope; // the connection ends with the test
    QObject::connect(&TSystemPortsWatch::instance(), &TSystemPortsWatch::deviceInUseChanged, &scope,
                     [&news](const QString& name, bool present) { news.append({name, present}); });

    TAlsaMIDI out;
    TAlsaMIDI in;
    TRecordingReceiver receiver;
    ASSERT_TRUE(out.openOutput(outPort));
    ASSERT_TRUE(in.openInput(inPort, &receiver));
    const int reportsBefore = TSystemPortsWatch::instance().changeReports();

    // Unplug while both are open.
    ASSERT_TRUE(writeFile(m_udcFile, ""));
    ASSERT_TRUE(waitUntil([&] { return !out.linked() && !in.linked(); }));
    EXPECT_TRUE(waitUntil([&] { return TSystemPortsWatch::instance().changeReports() > reportsBefore; }));
    EXPECT_FALSE(send(out, kNoteOn)); // fails cleanly, at once
    const TSystemPortsChange gone = registry.refresh(current, older);
    EXPECT_TRUE(gone.vanished[1].contains(ids[1]));
    EXPECT_TRUE(gone.vanished[0].contains(ids[0]));
    EXPECT_EQ(registry.portID(ids[1]), 0);
    EXPECT_TRUE(waitUntil([&] { return news.contains(qMakePair(m_name, false)); }));

    // Plug it back: same identities, same port numbers, links made again.
    ASSERT_TRUE(writeFile(m_udcFile, m_udc));
    ASSERT_TRUE(waitUntil([&] { return out.linked() && in.linked(); }, 60s));
    const TSystemPortsChange back = registry.refresh(current, older);
    EXPECT_TRUE(back.appeared[1].contains(ids[1]));
    EXPECT_TRUE(back.appeared[0].contains(ids[0]));
    EXPECT_EQ(registry.portID(ids[1]), outPort);
    EXPECT_EQ(registry.portID(ids[0]), inPort);
    EXPECT_TRUE(waitUntil([&] { return news.contains(qMakePair(m_name, true)); }));

    // A note goes through both ways afterwards.
    TRawMidiPort gadget(m_raw);
    ASSERT_TRUE(gadget.valid()) << "the gadget's raw device did not come back";
    ASSERT_TRUE(send(out, kNoteOn));
    ASSERT_TRUE(gadget.waitBytes(kNoteOn.size(), 30s));
    EXPECT_EQ(gadget.received(), kNoteOn);
    ASSERT_TRUE(gadget.write(kNoteOn));
    ASSERT_TRUE(receiver.waitCount(1, 30s));
    expectDelivered(receiver.events().back(), kNoteOn);
}

// Hot-plug through the whole host: the host context object on ALSA hears the announcement,
// refreshes its registry, and the Workspace port model (connected as the Workspace model
// connects it) closes the endpoint of a Workspace port whose device went and opens it again
// when the device is back.
TEST_F(UsbMidi, AWorkspacePortFollowsItsDeviceOutAndBackIn)
{
    ClientIUnknown* context = KAVNewObject<ClientIUnknown>(nullptr, IID_IUnknown, false);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->portEvents(), nullptr);
    TMIDIPortAccessor* registry = context->portAccessor();
    ASSERT_NE(registry, nullptr);
    {
        TVirtualMIDIPortAccessor model(context, registry);
        model.updateSysPorts();
        context->setWorkspacePorts(&model);
        QObject scope;
        QObject::connect(context->portEvents(), &THostPortEvents::systemPortsChanged, &scope,
                         [&model] { model.systemPortsChanged(nullptr); });
        QList<int> selection[2];
        for (int i = 0; i < model.sysPorts(1).size(); ++i)
            if (registry->friendlyName(model.sysPorts(1)[i]) == m_name)
                selection[1] = {i};
        ASSERT_EQ(selection[1].size(), 1) << "the USB port is not among the system outputs";
        model.updateSelectedPorts(nullptr, selection, true, false);
        ASSERT_EQ(model.wsPorts(1).size(), 1);
        const QUuid ws = model.wsPorts(1).first();
        const auto number = [&] { return std::uint32_t(registry->portID(ws)); };
        ASSERT_GT(number(), 0u);
        ASSERT_TRUE(context->isPortActive(1, number()));
        const std::uint32_t before = number();

        ASSERT_TRUE(writeFile(m_udcFile, ""));
        EXPECT_TRUE(waitUntil([&] { return number() == 0 && !context->isPortActive(1, before); }, 60s));
        ASSERT_TRUE(writeFile(m_udcFile, m_udc));
        EXPECT_TRUE(waitUntil([&] { return number() > 0 && context->isPortActive(1, number()); }, 60s));
        EXPECT_EQ(number(), before) << "the port keeps its number while the program runs";
        EXPECT_EQ(model.wsPorts(1), QList<QUuid>{ws});
        context->setWorkspacePorts(nullptr);
    }
    context->Release();
}

// --- an input overflow ------------------------------------------------------------------

// A sequencer client of the test's own that sends events of any size to its subscribers.
class TSeqSender
{
public:
    TSeqSender()
    {
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
            m_seq = nullptr;
            return;
        }
        snd_seq_set_client_name(m_seq, "Overflow test");
        m_port = snd_seq_create_simple_port(m_seq, "Sender", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                            SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    ~TSeqSender()
    {
        if (m_seq)
            snd_seq_close(m_seq);
    }
    bool valid() const { return m_seq && m_port >= 0; }

    int sysEx(const Bytes& bytes)
    {
        snd_seq_event_t event;
        prepare(event);
        snd_seq_ev_set_sysex(&event, static_cast<unsigned int>(bytes.size()), const_cast<std::uint8_t*>(bytes.data()));
        return snd_seq_event_output_direct(m_seq, &event);
    }
    int noteOn()
    {
        snd_seq_event_t event;
        prepare(event);
        snd_seq_ev_set_noteon(&event, 0, 0x3C, 0x40);
        return snd_seq_event_output_direct(m_seq, &event);
    }

private:
    void prepare(snd_seq_event_t& event)
    {
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, m_port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
    }

    snd_seq_t* m_seq = nullptr;
    int m_port = -1;
};

TEST(AlsaInputOverflow, AbandonsTheOpenSysExAndReportsOnce)
{
    TSeqSender sender;
    ASSERT_TRUE(sender.valid());
    const int port = portNumber(0, QStringLiteral("Overflow test:Sender"));
    ASSERT_GT(port, 0);
    int problems = 0;
    QObject scope; // the connection ends with the test
    QObject::connect(&TSystemPortsWatch::instance(), &TSystemPortsWatch::problem, &scope,
                     [&problems](const QString&) { ++problems; });
    TAlsaMIDI in;
    TRecordingReceiver receiver;
    ASSERT_TRUE(in.openInput(port, &receiver));

    // A message begins, then a piece larger than any input pool: the kernel drops the
    // receiver's queue, which the receiver learns at its next read (the tail's arrival).
    // The rest of the message must not be delivered as if whole.
    Bytes head(256, 0x11);
    head[0] = 0xF0;
    ASSERT_GE(sender.sysEx(head), 0);
    EXPECT_LT(sender.sysEx(Bytes(60000, 0x22)), 0);
    Bytes tail(100, 0x33);
    tail.back() = 0xF7;
    ASSERT_GE(sender.sysEx(tail), 0);
    ASSERT_TRUE(waitUntil([&] { return problems > 0; }));
    ASSERT_GE(sender.noteOn(), 0);
    const Bytes whole = {0xF0, 0x01, 0x02, 0x03, 0xF7};
    ASSERT_GE(sender.sysEx(whole), 0);
    ASSERT_GE(sender.noteOn(), 0); // a marker: everything before it has been handled

    ASSERT_TRUE(receiver.waitCount(3, 30s)) << receiver.events().size() << " events arrived";
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 3u) << "a damaged system-exclusive message was delivered";
    expectDelivered(events[0], kNoteOn);
    expectDelivered(events[1], whole);
    expectDelivered(events[2], kNoteOn);
    EXPECT_EQ(problems, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
