// What the Setup dialog keeps in the preferences: the take-over from the older location,
// the default Workspace and default ports matched against what is installed and present.
#include "TSetupPreferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Keys shared with the program's settings files. ids, descriptors and descriptors2 pair by
// position, descriptors2 holding each component's plug-in name.
const char* const kWsIds = "/preferences/workspacePage/ids";
const char* const kWsNames = "/preferences/workspacePage/descriptors";
const char* const kWsPlugins = "/preferences/workspacePage/descriptors2";
const char* const kInIds = "/preferences/midiPortsPage/InputPorts/ids";
const char* const kInNames = "/preferences/midiPortsPage/InputPorts/descriptors";
const char* const kOutIds = "/preferences/midiPortsPage/OutputPorts/ids";
const char* const kOutNames = "/preferences/midiPortsPage/OutputPorts/descriptors";
// Stored as the string "1" or "0".
const char* const kAutoSync = "/preferences/PreferencesPage/auto_sync";

// Each test gets its own temporary directory holding current.conf and older.conf. Every accessor
// opens a new QSettings on a file, so reads show only what earlier objects wrote and synced.
class SetupPreferences : public ::testing::Test
{
protected:
    // Without a valid directory every file path below is unusable, so the test stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<QSettings> current() const
    {
        return std::make_unique<QSettings>(m_dir.filePath("current.conf"), QSettings::IniFormat);
    }
    std::unique_ptr<QSettings> older() const
    {
        return std::make_unique<QSettings>(m_dir.filePath("older.conf"), QSettings::IniFormat);
    }
    std::unique_ptr<TSetupPreferences> prefs() const
    {
        // Builds a fresh TSetupPreferences over new settings objects each call, so a later prefs()
        // sees only what earlier ones left in the files.
        return std::make_unique<TSetupPreferences>(current(), older());
    }
    // Writes every entry, then syncs so a settings object opened later on the same file reads
    // them.
    static void write(QSettings& s, const QMap<QString, QVariant>& values)
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    }

    QTemporaryDir m_dir;
};

// A complete older location: automatic synchronization off, one Workspace component with its
// plug-in name, one default input and one default output.
const QMap<QString, QVariant> kOlderEverything = {
    {kAutoSync, "0"},
    {kWsIds, QStringList{"{c0ffee00-0000-4000-8000-000000000001}"}},
    {kWsNames, QStringList{"Old Synth"}},
    {kWsPlugins, QStringList{"Probe"}},
    {kInIds, QStringList{"{11111111-1111-4111-8111-111111111111}"}},
    {kInNames, QStringList{"Old In"}},
    {kOutIds, QStringList{"{22222222-2222-4222-8222-222222222222}"}},
    {kOutNames, QStringList{"Old Out"}},
};

} // namespace

// migrate runs on each pair of files, then the current file is checked. A QVariant() in expected
// means the key must be absent afterwards.
TEST_F(SetupPreferences, TakeOverFillsWhatTheCurrentLocationLacksAndNothingElse)
{
    struct TCase
    {
        const char* name;
        QMap<QString, QVariant> older;
        QMap<QString, QVariant> current;
        bool autoSync;
        QMap<QString, QVariant> expected; // in the current location afterwards
    };
    // In CurrentKeepsItsOwn the current file has its own Workspace, so no older Workspace key
    // comes over, descriptors2 included. The port names it lacks are taken. In NothingAnywhere
    // automatic synchronization counts as on and "1" is written.
    const TCase cases[] = {
        {"EverythingFromTheOlder", kOlderEverything, {}, false, kOlderEverything},
        {"CurrentKeepsItsOwn",
         kOlderEverything,
         {{kAutoSync, "1"}, {kWsIds, QStringList{"{c0ffee00-0000-4000-8000-000000000002}"}}, {kWsNames, QStringList{"Mine"}}},
         true,
         {{kAutoSync, "1"},
          {kWsIds, QStringList{"{c0ffee00-0000-4000-8000-000000000002}"}},
          {kWsNames, QStringList{"Mine"}},
          {kWsPlugins, QVariant()},
          {kInNames, QStringList{"Old In"}},
          {kOutNames, QStringList{"Old Out"}}}},
        {"NothingAnywhere", {}, {}, true, {{kAutoSync, "1"}, {kWsIds, QVariant()}, {kInIds, QVariant()}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are deleted first so keys from the previous case cannot reach this one.
        QFile::remove(m_dir.filePath("current.conf"));
        QFile::remove(m_dir.filePath("older.conf"));
        write(*older(), c.older);
        write(*current(), c.current);
        auto p = prefs();
        p->migrate();
        EXPECT_EQ(p->autoSync(), c.autoSync);
        auto after = current();
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            EXPECT_EQ(after->value(it.key()), it.value()) << qPrintable(it.key());
    }
}

// After one migrate, a second migrate ignores later changes in the older file, even to keys that
// were taken over; automatic synchronization stays off.
TEST_F(SetupPreferences, TakeOverHappensOnce)
{
    write(*older(), kOlderEverything);
    // The temporary is destroyed at the end of this statement, which puts what migrate wrote on
    // disk before the older file changes.
    prefs()->migrate();
    // The older installation changes afterwards: the current location keeps what it took.
    write(*older(), {{kAutoSync, "1"}, {kWsNames, QStringList{"Changed"}}, {kInNames, QStringList{"Changed In"}}});
    auto p = prefs();
    p->migrate();
    EXPECT_FALSE(p->autoSync());
    auto after = current();
    EXPECT_EQ(after->value(kWsNames).toStringList(), QStringList{"Old Synth"});
    EXPECT_EQ(after->value(kInNames).toStringList(), QStringList{"Old In"});
    EXPECT_EQ(after->value(kAutoSync).toString(), "0");
}

// setAutoSync writes at once: the file holds "1" or "0" with no further call, and a new object
// reads the same value back after its own migrate.
TEST_F(SetupPreferences, AutoSyncIsWrittenAsOneOrZero)
{
    auto p = prefs();
    p->migrate();
    for (bool on : {false, true}) {
        p->setAutoSync(on);
        EXPECT_EQ(current()->value(kAutoSync).toString(), on ? "1" : "0");
        auto again = prefs();
        again->migrate();
        EXPECT_EQ(again->autoSync(), on);
    }
}

// Two entries with the same id but different names are both kept.
TEST_F(SetupPreferences, DefaultWorkspaceRoundTripsAndPairsIdsWithNames)
{
    auto p = prefs();
    EXPECT_FALSE(p->hasDefaultWorkspace());
    p->setDefaultWorkspace({{"{c0ffee00-0000-4000-8000-000000000001}", "Synth A", "Probe"},
                            {"{c0ffee00-0000-4000-8000-000000000001}", "Synth B", "Probe"}});
    EXPECT_TRUE(p->hasDefaultWorkspace());
    const auto back = prefs()->defaultWorkspace();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[1].name, "Synth B");
    EXPECT_EQ(back[1].pluginName, "Probe");

    // An identifier without a name at its position is no component.
    write(*current(), {{kWsIds, QStringList{"{a}", "{b}"}}, {kWsNames, QStringList{"Only"}}});
    EXPECT_EQ(prefs()->defaultWorkspace().size(), 1);
}

// recallWorkspace pairs each stored entry with the installed plug-in whose clsid equals its id,
// ignoring letter case and braces. Unmatched or unparsable entries go to missing as "name
// (plug-in)", or as the bare name when the plug-in name is empty or equals the name.
TEST_F(SetupPreferences, RecallMatchesInstalledPluginsByIdentifierAndNamesTheMissing)
{
    TPlugDescription probe;
    probe.name = "Probe";
    const unsigned char bytes[16] = {0xC0, 0xFF, 0xEE, 0x00, 0x00, 0x00, 0x40, 0x00,
                                     0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::copy(bytes, bytes + 16, probe.clsid.bytes);
    // found holds this pointer and is compared with &probe, so probe must outlive r.
    TPlugList installed{&probe};

    const TSetupPreferences::TRecalled r = TSetupPreferences::recallWorkspace(
        {{"{C0FFEE00-0000-4000-8000-000000000001}", "Synth A", "Probe"}, // letter case of older entries
         {"{0badc0de-0000-4000-8000-000000000001}", "Ghost", "Ghost Editor"},
         {"{0badc0de-0000-4000-8000-000000000002}", "Same", "Same"},
         {"{0badc0de-0000-4000-8000-000000000003}", "Unnamed", ""},
         {"not an identifier", "Garbage", "Probe"},
         {"c0ffee00-0000-4000-8000-000000000001", "Synth B", "Probe"}},
        &installed);
    ASSERT_EQ(r.found.size(), 2);
    EXPECT_EQ(r.found[0].first, "Synth A");
    EXPECT_EQ(r.found[0].second, &probe);
    EXPECT_EQ(r.found[1].first, "Synth B");
    EXPECT_EQ(r.missing, QStringList({"Ghost (Ghost Editor)", "Same", "Unnamed", "Garbage (Probe)"}));
}

// matchMIDIPorts lists, in stored order, the offered position of each stored id. OneAbsent gives
// {1, 0}: a is at 1 and b at 0. An absent id is reported by the name at its first stored position,
// or not at all when the names stop short. lengthsDiffer only reports unequal list lengths.
TEST_F(SetupPreferences, DefaultPortsMatchByIdentityAndReportStoredNamesOfTheAbsent)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), gone = QUuid::createUuid();
    struct TCase
    {
        const char* name;
        QStringList ids, names;
        QList<int> positions;
        QStringList missing;
        bool lengthsDiffer;
    };
    const TCase cases[] = {
        {"AllPresentInStoredOrder", {b.toString(), a.toString()}, {"B", "A"}, {0, 1}, {}, false},
        {"OneAbsent", {a.toString(), gone.toString(), b.toString()}, {"A", "Gone", "B"}, {1, 0}, {"Gone"}, false},
        {"FewerNamesThanIds", {gone.toString(), a.toString()}, {"Gone"}, {1}, {"Gone"}, true},
        {"AbsentWithoutName", {a.toString(), gone.toString()}, {"A"}, {1}, {}, true},
        {"SameAbsentTwiceTakesFirstName", {gone.toString(), gone.toString()}, {"G1", "G2"}, {}, {"G1", "G1"}, false},
    };
    // The positions index into this list, so a maps to 1 and b to 0.
    const QList<QUuid> offered{b, a};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = TSetupPreferences::matchMIDIPorts(c.ids, c.names, offered);
        EXPECT_EQ(m.positions, c.positions);
        EXPECT_EQ(m.missing, c.missing);
        EXPECT_EQ(m.lengthsDiffer, c.lengthsDiffer);
    }
}

// Each group is kept under its own name, and storing one leaves the other intact. A fresh object
// reads both back, with ids and names still paired.
TEST_F(SetupPreferences, DefaultPortsRoundTripPerGroup)
{
    auto p = prefs();
    EXPECT_FALSE(p->hasDefaultMIDIPorts());
    p->setDefaultMIDIPorts("InputPorts", {"{1}"}, {"In"});
    p->setDefaultMIDIPorts("OutputPorts", {"{2}", "{3}"}, {"Out 1", "Out 2"});
    EXPECT_TRUE(prefs()->hasDefaultMIDIPorts());
    QStringList ids, names;
    prefs()->defaultMIDIPorts("OutputPorts", ids, names);
    EXPECT_EQ(ids, QStringList({"{2}", "{3}"}));
    EXPECT_EQ(names, QStringList({"Out 1", "Out 2"}));
}

// uniqueComponentName returns the name itself when it is free. Otherwise it returns the lowest
// free "name N", counting from 2. With "Synth" and "Synth 3" taken it gives "Synth 2". With only
// "Synth 2" taken it gives "Synth".
TEST(SetupNames, UniqueNamesCountOnFromTwo)
{
    struct TCase
    {
        QString name;
        QStringList taken;
        QString expected;
    };
    const TCase cases[] = {
        {"Synth", {}, "Synth"},
        {"Synth", {"Synth"}, "Synth 2"},
        {"Synth", {"Synth", "Synth 2"}, "Synth 3"},
        {"Synth", {"Synth", "Synth 3"}, "Synth 2"},
        {"Synth", {"Synth 2"}, "Synth"},
        {"Synth", {"synth"}, "Synth"}, // names are compared exactly
    };
    for (const TCase& c : cases)
        EXPECT_EQ(uniqueComponentName(c.name, c.taken), c.expected) << qPrintable(c.taken.join(','));
}

// plainPortName drops a trailing bracketed group with the space before it. Brackets elsewhere
// stay, so "A[B] [C]" becomes "A[B]", and a name with no such group comes back unchanged.
TEST(SetupNames, PortRowTextWithoutTheComponentNames)
{
    EXPECT_EQ(TSetupPreferences::plainPortName("Port 1 [Console, Synth]"), "Port 1");
    EXPECT_EQ(TSetupPreferences::plainPortName("UM-ONE:UM-ONE MIDI 1"), "UM-ONE:UM-ONE MIDI 1");
    EXPECT_EQ(TSetupPreferences::plainPortName("A[B] [C]"), "A[B]");
}
