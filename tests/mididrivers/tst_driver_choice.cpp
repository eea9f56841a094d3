// Which driver the program uses, and the factories built on the choice.

#include "MIDIDriverFactory.h"
#include "TMIDIPortSettings.h"
#include "TAppMIDITransportSource.h"
#include "TDriverTestSupport.h"
#include "TVirtualMIDI.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// requested is the variable's value, alsa and jack are the probe results, and forced marks a valid
// requested name.
struct TChoiceCase
{
    const char* name;
    const char* requested;
    bool alsa;
    bool jack;
    bool forced;
    TMIDIDriverKind expected;
    const char* reasonPart;
};

TEST(DriverChoice, FollowsTheVariableThenTheMachine)
{
    // " JACK " shows that the value is trimmed and case is ignored. An unknown value falls back to
    // probing, and here the probes find only JACK.
    const TChoiceCase cases[] = {
        {"sequencer present", "", true, true, false, TMIDIDriverKind::Alsa, "/dev/snd/seq"},
        {"only a JACK server", "", false, true, false, TMIDIDriverKind::Jack, "JACK server is running"},
        {"nothing", "", false, false, false, TMIDIDriverKind::Virtual, "no running JACK server"},
        {"forced virtual", "virtual", true, true, true, TMIDIDriverKind::Virtual, "set by MW2_MIDI_DRIVER=virtual"},
        {"forced jack, any case", " JACK ", true, false, true, TMIDIDriverKind::Jack, "set by MW2_MIDI_DRIVER=jack"},
        {"forced alsa", "alsa", false, false, true, TMIDIDriverKind::Alsa, "set by MW2_MIDI_DRIVER=alsa"},
        {"unknown value", "coremidi", false, true, false, TMIDIDriverKind::Jack, "is not alsa, jack or virtual"},
    };
    for (const TChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        int alsaProbes = 0;
        TMIDIDriverProbes probes;
        // Counts ALSA probes so that forced choices can be shown to probe nothing.
        probes.alsaOpens = [&] { ++alsaProbes; return c.alsa; };
        probes.jackAnswers = [&] { return c.jack; };
        const TMIDIDriverChoice choice = chooseMIDIDriver(QString::fromLatin1(c.requested), probes);
        EXPECT_EQ(choice.kind, c.expected);
        EXPECT_TRUE(choice.reason.contains(QLatin1String(c.reasonPart))) << qPrintable(choice.reason);
        // The description is "MIDI: " followed by the driver's name.
        EXPECT_TRUE(choice.description().startsWith(QStringLiteral("MIDI: ") + choice.name()));
        if (c.forced) {
            EXPECT_EQ(alsaProbes, 0) << "a forced choice probes nothing";
        }
    }
}

struct TPrecedenceCase
{
    const char* name;
    const char* requested;
    const char* preferred;
    bool alsa;
    bool jack;
    TMIDIDriverKind expected;
    const char* reasonPart;
};

// The variable wins, then the service chosen in the program, then the machine.
TEST(DriverChoice, PrecedenceOfVariablePreferenceAndMachine)
{
    // Every case is traced through the same order: a valid variable, then a valid preference, then
    // the probes.
    const TPrecedenceCase cases[] = {
        {"variable over preference", "alsa", "jack", true, true, TMIDIDriverKind::Alsa, "set by MW2_MIDI_DRIVER=alsa"},
        {"variable virtual over preference", "virtual", "alsa", true, true, TMIDIDriverKind::Virtual, "set by"},
        {"preference over machine", "", "virtual", true, true, TMIDIDriverKind::Virtual, "chosen in the program"},
        {"preference, any case", "", " JACK ", true, true, TMIDIDriverKind::Jack, "chosen in the program"},
        {"JACK chosen, no server yet", "", "jack", true, false, TMIDIDriverKind::Jack, "it is joined when one starts"},
        {"ALSA chosen, no sequencer", "", "alsa", false, true, TMIDIDriverKind::Jack, "ALSA sequencer chosen in the program is not available"},
        {"ALSA chosen, sequencer present", "", "alsa", true, false, TMIDIDriverKind::Alsa, "chosen in the program"},
        {"unknown preference", "", "coremidi", false, false, TMIDIDriverKind::Virtual, "unknown MIDI service \"coremidi\""},
        {"automatic", "", "", true, true, TMIDIDriverKind::Alsa, "/dev/snd/seq is available"},
        {"bad variable, then preference", "oss", "virtual", true, true, TMIDIDriverKind::Virtual, "MW2_MIDI_DRIVER=oss is not alsa, jack or virtual; chosen in the program"},
    };
    for (const TPrecedenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMIDIDriverProbes probes;
        probes.alsaOpens = [&] { return c.alsa; };
        probes.jackAnswers = [&] { return c.jack; };
        const TMIDIDriverChoice choice =
            chooseMIDIDriver(QString::fromLatin1(c.requested), QString::fromLatin1(c.preferred), probes);
        EXPECT_EQ(choice.kind, c.expected);
        EXPECT_TRUE(choice.reason.contains(QString::fromLatin1(c.reasonPart))) << qPrintable(choice.reason);
    }
}

TEST(DriverChoice, ChosenServiceIsKeptInThePreferences)
{
    QTemporaryDir user;
    QTemporaryDir system;
    ASSERT_TRUE(user.isValid() && system.isValid());
    // Settings go to temporary directories, so the test starts with no stored service and leaves
    // the real preferences untouched.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.path());
    EXPECT_EQ(storedMIDIService(), QString());
    storeMIDIService(midiServiceSetting(TMIDIDriverKind::Jack));
    EXPECT_EQ(storedMIDIService(), QStringLiteral("jack"));
    // The value is written under kMIDIServiceKey in the settings object that setNewPath returns.
    EXPECT_EQ(NS_Utilities::setNewPath()->value(QLatin1String(kMIDIServiceKey)).toString(), QStringLiteral("jack"));
    // Storing an empty string reads back as empty.
    storeMIDIService(QString());
    EXPECT_EQ(storedMIDIService(), QString());
}

TEST(DriverChoice, ProcessChoiceAndFactoriesUseTheVirtualService)
{
    // Set here rather than by the test runner, before the process makes its choice.
    qputenv(kMIDIDriverVariable, "virtual");
    const TMIDIDriverChoice& choice = MIDIDriverInUse();
    EXPECT_EQ(choice.kind, TMIDIDriverKind::Virtual);
    EXPECT_EQ(choice.description(),
              QStringLiteral("MIDI: virtual MIDI service (set by MW2_MIDI_DRIVER=virtual)"));

    // The factory hands over a new transport, owned here. The cast confirms it is the virtual one.
    std::unique_ptr<TMIDITransport> driver(MIDITransportInstance());
    ASSERT_NE(dynamic_cast<TVirtualMIDI*>(driver.get()), nullptr);

    QTemporaryDir user;
    QTemporaryDir system;
    ASSERT_TRUE(user.isValid() && system.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.path());
    // Clearing the factory lets MIDIPortAccessor install MIDITransportInstance, which the check
    // after it confirms.
    TAppMIDITransportSource::setFactory(nullptr);
    std::unique_ptr<TMIDIPortAccessor> registry(MIDIPortAccessor());
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(TAppMIDITransportSource::factory(), &MIDITransportInstance);

    // The embedded service offers its loopback and simulated device.
    for (int direction : {0, 1}) {
        // Both directions must list the loopback first and the simulated device second, since the
        // QStringList comparison depends on order.
        QList<QUuid> ids;
        registry->qUuids(direction, ids);
        QStringList names;
        for (const QUuid& id : ids)
            names << registry->friendlyName(id);
        EXPECT_EQ(names, (QStringList{QString::fromLatin1(TVirtualMIDIService::kLoopbackName),
                                      QString::fromLatin1(TVirtualMIDIService::kDeviceName)}));
    }
    // Cleared again so later tests in this process start with no factory set.
    TAppMIDITransportSource::setFactory(nullptr);
}

} // namespace
