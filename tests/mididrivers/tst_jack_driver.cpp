// The JACK driver end to end: a private "jackd -d dummy" started by this test, a
// pass-through client of the test between two ports, the driver's output sending into it
// and the driver's input receiving from it.

#include "TDriverTestSupport.h"

#if MW_HAVE_JACK

#include "TJackMIDI.h"
#include "TJackPorts.h"
#include "TSystemPortLists.h"
#include "TSystemPortsWatch.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <memory>

namespace {

// A jackd of our own under a private server name; stopped by PID when the suite ends,
// whatever happened. The name comes from a small pool: JACK keeps a machine-wide table
// of eight servers in which the entry of a server that was killed stays until a server
// of the same name starts again, so unique names would fill it up after a few crashed
// runs. A name another test process is using makes jackd fail, and the next one is tried.
class TPrivateJackServer
{
public:
    static constexpr int kNames = 4;

    bool start(QString* why)
    {
        const QString jackd = QStandardPaths::findExecutable(QStringLiteral("jackd"));
        if (jackd.isEmpty()) {
            *why = QStringLiteral("jackd is not installed");
            return false;
        }
        if (!m_name.isEmpty())
            return startAs(jackd, m_name, why); // a restart keeps its name
        for (int i = 0; i < kNames; ++i)
            if (startAs(jackd, QStringLiteral("mwtest-jack-%1").arg(i), why))
                return true;
        return false;
    }

    bool startAs(const QString& jackd, const QString& name, QString* why)
    {
        m_name = name;
        // Every client of this process talks to the private server.
        qputenv("JACK_DEFAULT_SERVER", m_name.toLocal8Bit());
        if (jack_client_t* other = openJackClient("mwtest probe")) {
            closeJackClient(other); // another test process has this name
            *why = m_name + QStringLiteral(" is in use");
            m_name.clear();
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes must not leave its server running: it goes with this process.
        m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Synchronous, with a long client time-out: on a loaded machine or in a sanitizer
        // build a late client must neither be thrown out nor have its cycle's data lost.
        m_process.start(jackd, {QStringLiteral("--no-realtime"), QStringLiteral("--sync"),
                                QStringLiteral("-t"), QStringLiteral("20000"),
                                QStringLiteral("-n"), m_name,
                                QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("-r"),
                                QStringLiteral("48000"), QStringLiteral("-p"), QStringLiteral("256"),
                                QStringLiteral("-w"), QStringLiteral("5333")});
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("jackd did not start: ") + m_process.errorString();
            m_name.clear();
            return false;
        }
        // Ready when a client can connect (bounded wait).
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (m_process.state() != QProcess::Running)
                break;
            if (jack_client_t* probe = openJackClient("mwtest probe")) {
                closeJackClient(probe);
                return true;
            }
            m_process.waitForReadyRead(100);
        }
        *why = QStringLiteral("jackd -d dummy did not come up as %1: ").arg(m_name)
               + QString::fromLocal8Bit(m_process.readAll()).right(400);
        stop();
        m_name.clear();
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // SIGTERM to our own PID
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    ~TPrivateJackServer() { stop(); }

private:
    QString m_name;
    QProcess m_process;
};

// A client of the test: whatever arrives at "thru:in" leaves at "thru:out".
class TThruClient
{
public:
    // Opened and closed like the program's own clients, one at a time in the process.
    bool open()
    {
        std::unique_lock<std::shared_mutex> library(jackClientsLock());
        jack_status_t status{};
        m_client = jack_client_open("thru", JackNoStartServer, &status);
        if (!m_client)
            return false;
        m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &TThruClient::process, this);
        return m_in && m_out && jack_activate(m_client) == 0;
    }
    ~TThruClient() { close(); }
    void close()
    {
        std::unique_lock<std::shared_mutex> library(jackClientsLock());
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
        m_client = nullptr;
    }
    QString name() const { return QString::fromLocal8Bit(jack_get_client_name(m_client)); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* thru = static_cast<TThruClient*>(self);
        void* in = jack_port_get_buffer(thru->m_in, frames);
        void* out = jack_port_get_buffer(thru->m_out, frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) == 0)
                jack_midi_event_write(out, event.time, event.buffer, event.size);
        }
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_in = nullptr;
    jack_port_t* m_out = nullptr;
};

class JackDriver : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new TPrivateJackServer;
        if (!s_server->start(&s_whyNot)) {
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        if (!s_server)
            GTEST_SKIP() << "no private JACK server: " << qPrintable(s_whyNot);
        ASSERT_TRUE(m_thru.open());
    }

    // 1-based number of a port (full name) in the port directory the driver opens by.
    static int indexOf(jack_client_t* client, int direction, const QString& name)
    {
        std::shared_lock<std::shared_mutex> library(jackClientsLock());
        refreshJackPortDirectory(client);
        return jackPortDirectory().indexOf(direction, name) + 1;
    }

    TThruClient m_thru;
    static inline TPrivateJackServer* s_server = nullptr;
    static inline QString s_whyNot;
};

TEST_F(JackDriver, NoteAndLongSysExTravelEndToEnd)
{
    TJackMIDI out;
    TJackMIDI in;
    ASSERT_TRUE(out.hasClient());
    ASSERT_TRUE(in.hasClient());

    jack_client_t* lister = openJackClient("mwtest lister");
    ASSERT_NE(lister, nullptr);
    const int destination = indexOf(lister, 1, m_thru.name() + QStringLiteral(":in"));
    const int source = indexOf(lister, 0, m_thru.name() + QStringLiteral(":out"));
    closeJackClient(lister);
    ASSERT_GT(destination, 0);
    ASSERT_GT(source, 0);

    TRecordingReceiver receiver;
    ASSERT_TRUE(out.openOutput(destination));
    ASSERT_TRUE(in.openInput(source, &receiver));

    unsigned char note[] = {0x3C, 0x40};
    ASSERT_TRUE(out.outputData(2, note, 0x92));
    Bytes message = sysExMessage(5000);
    ASSERT_TRUE(out.outputData(4999, message.data() + 1, 0xF0));

    const bool arrived = receiver.waitCount(2, std::chrono::seconds(20));
    const auto events = receiver.events();
    ASSERT_TRUE(arrived) << events.size() << " event(s) arrived, " << in.droppedInput() << " dropped";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, MPEVENT_NOTEON);
    EXPECT_EQ(events[0].channel, 2u);
    EXPECT_EQ(events[0].data, (Bytes{0x3C, 0x40, 0, 0}));
    EXPECT_EQ(events[1].type, MPEVENT_SYSEX);
    EXPECT_EQ(events[1].length, 4999u);
    EXPECT_EQ(events[1].data, Bytes(message.begin() + 1, message.end()));
    EXPECT_EQ(in.droppedInput(), 0u);

    in.closeInput();
    out.closeOutput();
    EXPECT_EQ(in.pusherThread(), nullptr);
}

// Waits (bounded) until `condition` holds.
template <class Condition>
bool eventually(Condition condition, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

TEST_F(JackDriver, ServerRestartIsSurvivedAndLinksComeBack)
{
    TRecordingReceiver receiver; // outlives the drivers
    TJackMIDI out;
    TJackMIDI in;
    jack_client_t* lister = openJackClient("mwtest lister");
    ASSERT_NE(lister, nullptr);
    const int destination = indexOf(lister, 1, m_thru.name() + QStringLiteral(":in"));
    const int source = indexOf(lister, 0, m_thru.name() + QStringLiteral(":out"));
    closeJackClient(lister);
    out.setOutputPacing(TMIDIPacing::unlimited());
    ASSERT_TRUE(out.openOutput(destination));
    ASSERT_TRUE(in.openInput(source, &receiver));
    unsigned char note[] = {0x3C, 0x40};
    ASSERT_TRUE(out.outputData(2, note, 0x90));
    ASSERT_TRUE(receiver.waitCount(1, std::chrono::seconds(20)));

    // The server goes away: both drivers notice, sends fail at once.
    m_thru.close();
    s_server->stop();
    ASSERT_TRUE(eventually([&] { return out.serverGone() && in.serverGone(); }));
    EXPECT_FALSE(out.outputData(2, note, 0x90));

    // A server returns, and later the client the drivers were linked to.
    ASSERT_TRUE(s_server->start(&s_whyNot)) << qPrintable(s_whyNot);
    ASSERT_TRUE(eventually([&] { return out.rejoins() == 1 && in.rejoins() == 1; }));
    ASSERT_TRUE(m_thru.open());
    ASSERT_TRUE(eventually([&] { return out.linked() && in.linked(); }));
    EXPECT_TRUE(out.outputOpen());
    EXPECT_TRUE(in.inputConnected());
    ASSERT_TRUE(eventually([&] { return out.outputData(2, note, 0x91); }, 5000));
    ASSERT_TRUE(receiver.waitCount(2, std::chrono::seconds(20)));
    EXPECT_EQ(receiver.events().back().channel, 1u);
}

TEST_F(JackDriver, OwnPortsAreNotListedAndOthersAreNamedInFull)
{
    TJackMIDI driver;
    TRecordingReceiver receiver;
    TJackMIDIPortAccessor before;
    // Registering the driver's own ports must not shift anybody's index.
    ASSERT_FALSE(driver.openInput(99, &receiver));
    ASSERT_FALSE(driver.openOutput(99));
    ASSERT_FALSE(driver.inputPortName().isEmpty());
    TJackMIDIPortAccessor after;
    for (int direction : {0, 1}) {
        ASSERT_EQ(before.getNumPorts(direction), after.getNumPorts(direction));
        QStringList names;
        for (int i = 0; i < after.getNumPorts(direction); ++i)
            names << after.identifierForIndex(direction, i);
        EXPECT_TRUE(names.contains(m_thru.name() + (direction == 0 ? QStringLiteral(":out")
                                                                   : QStringLiteral(":in"))))
            << qPrintable(names.join(QLatin1Char(',')));
        EXPECT_FALSE(names.contains(driver.inputPortName()));
        EXPECT_FALSE(names.contains(driver.outputPortName()));
    }
}

// A client of the test that offers ports under names a bridge would give them.
class TPortOwner
{
public:
    explicit TPortOwner(const char* name)
    {
        std::unique_lock<std::shared_mutex> library(jackClientsLock());
        jack_status_t status{};
        m_client = jack_client_open(name, JackNoStartServer, &status);
        if (m_client && jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }
    ~TPortOwner()
    {
        std::unique_lock<std::shared_mutex> library(jackClientsLock());
        if (m_client)
            jack_client_close(m_client);
    }
    jack_port_t* add(const char* port, unsigned long flags)
    {
        std::shared_lock<std::shared_mutex> library(jackClientsLock());
        return jack_port_register(m_client, port, JACK_DEFAULT_MIDI_TYPE, flags, 0);
    }
    void remove(jack_port_t* port)
    {
        std::shared_lock<std::shared_mutex> library(jackClientsLock());
        jack_port_unregister(m_client, port);
    }
    QString name() const { return QString::fromLocal8Bit(jack_get_client_name(m_client)); }
    bool ok() const { return m_client != nullptr; }

private:
    jack_client_t* m_client = nullptr;
};

// Ports registered and unregistered by another client are heard while running, and a
// bridged port keeps its identity when the bridge numbers it differently; an identity
// stored under the port's full name finds it.
TEST_F(JackDriver, PortsThatComeAndGoAreHeardAndKeepTheirIdentity)
{
    QTemporaryDir prefs;
    ASSERT_TRUE(prefs.isValid());
    QSettings current(prefs.filePath(QStringLiteral("MW2.conf")), QSettings::IniFormat);
    QSettings older(prefs.filePath(QStringLiteral("old.conf")), QSettings::IniFormat);
    TPortOwner bridge("a2j");
    ASSERT_TRUE(bridge.ok());
    const QString client = bridge.name();
    const QString full20 = client + QStringLiteral(":Keys [20] (capture): Keys MIDI 1");
    const QString stable = client + QStringLiteral(":Keys (capture): Keys MIDI 1");
    // A document of an earlier version knows the port by its full name.
    const QUuid stored = QUuid::createUuid();
    current.setValue(QStringLiteral("/preferences/SystemPorts/Input/portNames"),
                     QStringList{QStringLiteral("1;") + full20 + QStringLiteral("<[Inp]>")});
    current.setValue(QStringLiteral("/preferences/SystemPorts/Input/portIds"), QStringList{stored.toString()});

    TJackMIDIPortAccessor registry;
    registry.init(current, older);
    const int reports = TSystemPortsWatch::instance().changeReports();
    jack_port_t* port = bridge.add("Keys [20] (capture): Keys MIDI 1", JackPortIsOutput);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(eventually([&] { return TSystemPortsWatch::instance().changeReports() > reports; }));
    TSystemPortsChange change = registry.refresh(current, older);
    ASSERT_TRUE(change.appeared[0].contains(stored)) << qPrintable(QStringList(change.appeared[0].values()).join(','));
    EXPECT_TRUE(change.appeared[0].value(stored).endsWith(QLatin1Char(';') + stable));
    EXPECT_EQ(registry.friendlyName(stored), stable);

    // The bridge restarts and numbers the device differently: same identity.
    bridge.remove(port);
    port = bridge.add("Keys [24] (capture): Keys MIDI 1", JackPortIsOutput);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(eventually([&] {
        const TSystemPortsChange moved = registry.refresh(current, older);
        change.moved[0].insert(moved.moved[0]);
        return registry.friendlyName(stored) == stable && !change.moved[0].isEmpty();
    }));
    EXPECT_TRUE(change.moved[0].contains(stored));

    // Gone: heard, and the identity leaves the table.
    const int before = TSystemPortsWatch::instance().changeReports();
    bridge.remove(port);
    ASSERT_TRUE(eventually([&] { return TSystemPortsWatch::instance().changeReports() > before; }));
    change = registry.refresh(current, older);
    EXPECT_TRUE(change.vanished[0].contains(stored));
    EXPECT_EQ(registry.portID(stored), 0);
}

struct TStableNameCase
{
    const char* full;
    QStringList aliases;
    const char* stable;
};

TEST(JackPortNames, BridgeNumbersAndPositionsGiveWayToStableNames)
{
    const TStableNameCase cases[] = {
        {"thru:out", {}, "thru:out"},
        {"a2j:Midi Through [14] (playback): Midi Through Port-0", {},
         "a2j:Midi Through (playback): Midi Through Port-0"},
        {"a2j:USB Keys [28] (capture): USB Keys MIDI 1", {}, "a2j:USB Keys (capture): USB Keys MIDI 1"},
        {"a2j:Odd [name] [28] (capture): x", {}, "a2j:Odd [name] (capture): x"},
        {"other:Keys [20] (capture): x", {}, "other:Keys [20] (capture): x"}, // only a2j numbers so
        {"system:midi_capture_3", {"alsa_pcm:USB-Keys/midi_capture_1"}, "alsa_pcm:USB-Keys/midi_capture_1"},
        {"system:midi_playback_1", {"alsa_pcm:midi_playback_1", "USB Keys:out"}, "USB Keys:out"},
        {"system:midi_capture_2", {}, "system:midi_capture_2"},
    };
    for (const TStableNameCase& c : cases)
        EXPECT_EQ(jackStableName(QString::fromUtf8(c.full), c.aliases), QString::fromUtf8(c.stable)) << c.full;
}

} // namespace

#else
#include <gtest/gtest.h>
TEST(JackDriver, NotBuilt)
{
    GTEST_SKIP() << "built without JACK (libjack-jackd2-dev missing)";
}
#endif
