// The system port registry: identities that survive restarts, renumbering, duplicates and
// absence; damaged stored lists; unknown identities; the port list handed to components;
// taking over the lists of the older preferences location.

#include "MIDIAssert.h"
#include "TMIDIPortSettings.h"
#include "TSystemPortLists.h"
#include "TUniMIDIPortAccessor.h"

#include <kav/KAVRecords.h>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kNames0 = QStringLiteral("/preferences/SystemPorts/Input/portNames");
const QString kIds0 = QStringLiteral("/preferences/SystemPorts/Input/portIds");
const QString kNames1 = QStringLiteral("/preferences/SystemPorts/Output/portNames");
const QString kIds1 = QStringLiteral("/preferences/SystemPorts/Output/portIds");

// A platform with fixed port names; an empty name stands for a missing port.
class TFakePorts : public TUniMIDIPortAccessor
{
public:
    TFakePorts(QStringList inputs, QStringList outputs = {})
    {
        // Slot 0 holds the inputs and slot 1 the outputs, matching the direction argument that
        // every accessor method takes, so direction must be 0 or 1 here.
        m_names[0] = std::move(inputs);
        m_names[1] = std::move(outputs);
    }
    int getNumPorts(int direction) const override { return static_cast<int>(m_names[direction].size()); }
    QString identifierForIndex(int direction, int index) const override
    {
        // QStringList::value gives an empty string for an index past the end, so asking beyond the
        // list reads as a missing port.
        return m_names[direction].value(index);
    }
    // Older names of the inputs (the platform's names of earlier versions).
    QStringList alternates;
    QString alternateIdentifier(int direction, int index) const override
    {
        // Only inputs have older names; an index without an entry yields an empty string, which
        // the registry treats as having no older name.
        return direction == 0 ? alternates.value(index) : QString();
    }
    // The next reload() sees these ports (hot-plug).
    void plug(QStringList inputs, QStringList outputs = {})
    {
        // Only staged: the current names stay as they are until reload() copies these over, which
        // refresh() triggers.
        m_next[0] = std::move(inputs);
        m_next[1] = std::move(outputs);
    }
    bool reload() override
    {
        // Copies rather than moves, so the staged lists survive and a second refresh without a new
        // plug() sees the same ports; returning true tells refresh() that a fresh list was read.
        m_names[0] = m_next[0];
        m_names[1] = m_next[1];
        return true;
    }

private:
    // m_names is what the registry currently sees; m_next is what the next reload() will show.
    QStringList m_names[2];
    QStringList m_next[2];
};

// Each test gets its own temporary directory, so both settings files start out empty and no test
// sees another's stored lists.
class PortRegistry : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<QSettings> current() const
    {
        // A fresh QSettings per call reads the file anew, so a check after start() sees what that
        // run wrote; the INI file in the temporary directory stands for the current preferences
        // location.
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("MW2.conf")), QSettings::IniFormat);
    }
    std::unique_ptr<QSettings> older() const
    {
        // The older preferences location, whose lists the registry takes over when the current one
        // has none.
        return std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("old.conf")), QSettings::IniFormat);
    }

    // One program start with these ports.
    std::unique_ptr<TFakePorts> start(const QStringList& inputs, const QStringList& outputs = {})
    {
        // One simulated program start: init() reads both locations and writes the current lists;
        // the QSettings objects are destroyed on return, which writes them to their files before
        // the test reads them back.
        auto registry = std::make_unique<TFakePorts>(inputs, outputs);
        auto now = current();
        auto old = older();
        registry->init(*now, *old);
        return registry;
    }

    QStringList stored(const QString& key) const { return current()->value(key).toStringList(); }

    // Identity of the port at 1-based index `port`.
    static QUuid idAt(const TMIDIPortAccessor& registry, int direction, int port)
    {
        // Scans every identity of the direction and returns the one whose port number equals port;
        // a null QUuid means no present port has that number, since an absent port reports 0.
        QList<QUuid> ids;
        registry.qUuids(direction, ids);
        for (const QUuid& id : ids)
            if (registry.portID(id) == port)
                return id;
        return {};
    }

    QTemporaryDir m_dir;
};

TEST_F(PortRegistry, FirstRunCreatesAndStoresIdentities)
{
    const auto registry = start({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("Out")});
    // Stored names are "<index>;<name>" plus a direction marker, "<[Inp]>" for inputs and
    // "<[Out]>" for outputs; encodedName() gives the same text without the marker, for example
    // "1;A".
    EXPECT_EQ(stored(kNames0), (QStringList{QStringLiteral("1;A<[Inp]>"), QStringLiteral("2;B<[Inp]>")}));
    EXPECT_EQ(stored(kNames1), QStringList{QStringLiteral("1;Out<[Out]>")});

    QList<QUuid> ids;
    registry->qUuids(0, ids);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(stored(kIds0), (QStringList{ids[0].toString(), ids[1].toString()}));
    EXPECT_EQ(registry->encodedName(ids[0]), QStringLiteral("1;A"));
    EXPECT_EQ(registry->friendlyName(ids[1]), QStringLiteral("B"));
    EXPECT_EQ(registry->portID(ids[1]), 2);
    const QUuid out = idAt(*registry, 1, 1);
    EXPECT_EQ(registry->friendlyName(out), QStringLiteral("Out"));
    EXPECT_EQ(stored(kIds1), QStringList{out.toString()});
}

TEST_F(PortRegistry, RenumberedPortsKeepTheirIdentities)
{
    // First run: A is 1 and B is 2. Second run swaps them; identities follow the names, qUuids()
    // lists by current index, and the stored lists keep the first run's entries unchanged because
    // no port was new.
    const auto first = start({QStringLiteral("A"), QStringLiteral("B")});
    const QUuid a = idAt(*first, 0, 1);
    const QUuid b = idAt(*first, 0, 2);
    const QStringList names = stored(kNames0);
    const QStringList ids = stored(kIds0);

    const auto second = start({QStringLiteral("B"), QStringLiteral("A")});
    EXPECT_EQ(second->portID(a), 2);
    EXPECT_EQ(second->portID(b), 1);
    EXPECT_EQ(second->encodedName(a), QStringLiteral("2;A"));
    QList<QUuid> order;
    second->qUuids(0, order);
    EXPECT_EQ(order, (QList<QUuid>{b, a}));
    EXPECT_EQ(stored(kNames0), names);
    EXPECT_EQ(stored(kIds0), ids);
}

TEST_F(PortRegistry, PortsOfTheSameNameTakeStoredIdentitiesInOrder)
{
    // Two ports named X get two identities; on the next start with Y, X, X, X the stored X entries
    // are handed out in index order, so x1 goes to 2 and x2 to 3.
    const auto first = start({QStringLiteral("X"), QStringLiteral("X")});
    const QUuid x1 = idAt(*first, 0, 1);
    const QUuid x2 = idAt(*first, 0, 2);
    ASSERT_NE(x1, x2);

    const auto second = start({QStringLiteral("Y"), QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X")});
    EXPECT_EQ(second->portID(x1), 2);
    EXPECT_EQ(second->portID(x2), 3);
    const QUuid x3 = idAt(*second, 0, 4);
    EXPECT_FALSE(x3.isNull());
    EXPECT_NE(x3, x1);
    EXPECT_NE(x3, x2);
    // The old entries keep their old numbers; Y at 1 and the third X at 4 are appended in index
    // order with new identities.
    EXPECT_EQ(stored(kNames0), (QStringList{QStringLiteral("1;X<[Inp]>"), QStringLiteral("2;X<[Inp]>"),
                                            QStringLiteral("1;Y<[Inp]>"), QStringLiteral("4;X<[Inp]>")}));
    EXPECT_EQ(stored(kIds0).last(), x3.toString());
}

TEST_F(PortRegistry, AbsentPortKeepsItsEntryAndGetsItsIdentityBack)
{
    const auto first = start({QStringLiteral("A"), QStringLiteral("B")});
    const QUuid a = idAt(*first, 0, 1);
    const QUuid b = idAt(*first, 0, 2);

    // With A gone its identity still answers with port 0 and the placeholder name, and its stored
    // entry stays, so the list keeps two entries.
    const auto without = start({QStringLiteral("B")});
    EXPECT_EQ(without->portID(a), 0);
    EXPECT_EQ(without->friendlyName(a), QStringLiteral("<unknown port name>"));
    EXPECT_EQ(without->portID(b), 1);
    EXPECT_EQ(stored(kNames0).size(), 2);

    // A reappears at index 2 behind the new C and gets its old identity back; only C adds an
    // entry, giving three.
    const auto back = start({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(back->portID(a), 2);
    EXPECT_EQ(back->portID(b), 3);
    EXPECT_EQ(stored(kNames0).size(), 3);
}

// While the program runs: a port that goes away leaves the tables, comes back with its
// identity and number, and a new port is appended with a new identity.
TEST_F(PortRegistry, RefreshFollowsPortsThatComeAndGo)
{
    auto registry = start({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("X")});
    const QUuid a = idAt(*registry, 0, 1);
    const QUuid b = idAt(*registry, 0, 2);
    const QUuid x = idAt(*registry, 1, 1);
    ASSERT_FALSE(a.isNull() || b.isNull() || x.isNull());
    auto now = current();
    auto old = older();

    registry->plug({QStringLiteral("A"), QString()}, {QStringLiteral("X")});
    // A change maps identity to encoded name separately for each direction, in vanished, appeared
    // and moved.
    TSystemPortsChange change = registry->refresh(*now, *old);
    EXPECT_EQ(change.vanished[0].keys(), QList<QUuid>{b});
    EXPECT_EQ(change.vanished[0].value(b), QStringLiteral("2;B"));
    EXPECT_TRUE(change.appeared[0].isEmpty() && change.appeared[1].isEmpty() && change.vanished[1].isEmpty());
    EXPECT_EQ(registry->portID(b), 0);
    EXPECT_EQ(registry->portID(a), 1);

    // B returns under its old number 2 and C is new at 3, so two inputs appear; the unchanged
    // output keeps its number.
    registry->plug({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {QStringLiteral("X")});
    change = registry->refresh(*now, *old);
    ASSERT_EQ(change.appeared[0].size(), 2);
    EXPECT_EQ(change.appeared[0].value(b), QStringLiteral("2;B"));
    const QUuid c = idAt(*registry, 0, 3);
    EXPECT_TRUE(change.appeared[0].contains(c));
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(registry->portID(x), 1);

    registry->plug({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {QStringLiteral("X")});
    // The same lists as before give an empty change.
    EXPECT_TRUE(registry->refresh(*now, *old).isEmpty());
}

TEST_F(PortRegistry, OfTwoPortsOfOneNameTheOneThatStaysKeepsItsIdentity)
{
    auto registry = start({QStringLiteral("Synth"), QStringLiteral("Synth")});
    const QUuid first = idAt(*registry, 0, 1);
    const QUuid second = idAt(*registry, 0, 2);
    auto now = current();
    auto old = older();

    // The first goes; the second keeps its number and its identity.
    registry->plug({QString(), QStringLiteral("Synth")});
    // An empty name at index 1 removes only the first Synth; matching keeps each identity on its
    // own index rather than handing the first stored identity to the remaining port.
    TSystemPortsChange change = registry->refresh(*now, *old);
    EXPECT_EQ(change.vanished[0].keys(), QList<QUuid>{first});
    EXPECT_TRUE(change.appeared[0].isEmpty());
    EXPECT_EQ(registry->portID(second), 2);

    registry->plug({QStringLiteral("Synth"), QStringLiteral("Synth")});
    change = registry->refresh(*now, *old);
    // When the first Synth comes back at index 1 it gets its own identity again, and the second
    // keeps 2.
    EXPECT_EQ(change.appeared[0].keys(), QList<QUuid>{first});
    EXPECT_EQ(registry->portID(first), 1);
    EXPECT_EQ(registry->portID(second), 2);
}

TEST_F(PortRegistry, APortUnderAnotherNumberIsReportedMoved)
{
    auto registry = start({QStringLiteral("A"), QStringLiteral("B")});
    const QUuid b = idAt(*registry, 0, 2);
    auto now = current();
    auto old = older();
    // B goes from index 2 to 3 with only an empty slot between, so it is reported as moved with
    // its new encoded name "3;B", and a change that only moves is not empty.
    registry->plug({QStringLiteral("A"), QString(), QStringLiteral("B")});
    const TSystemPortsChange change = registry->refresh(*now, *old);
    EXPECT_TRUE(change.appeared[0].isEmpty() && change.vanished[0].isEmpty());
    EXPECT_EQ(change.moved[0].value(b), QStringLiteral("3;B"));
    EXPECT_FALSE(change.isEmpty());
}

TEST_F(PortRegistry, AnIdentityStoredUnderAnOlderNameIsTakenOver)
{
    const QString full = QStringLiteral("a2j:Keys [20] (capture): Keys MIDI 1");
    const QString stable = QStringLiteral("a2j:Keys (capture): Keys MIDI 1");
    // The first run stores the identity under the full name that the platform gave at that time.
    const QUuid id = idAt(*start({full}), 0, 1);
    ASSERT_FALSE(id.isNull());

    // The platform now names the port by its stable name; the older name still finds it.
    auto registry = std::make_unique<TFakePorts>(QStringList{stable});
    // Older names are indexed like the inputs, so the port at index 0 has the full name as its
    // alternate.
    registry->alternates = {full};
    {
        auto now = current();
        auto old = older();
        // The block ends before the stored lists are read, so the settings are destroyed and
        // written out first.
        registry->init(*now, *old);
    }
    EXPECT_EQ(idAt(*registry, 0, 1), id);
    // The stored entry is rewritten under the stable name, replacing the full name.
    EXPECT_EQ(stored(kNames0), QStringList{QStringLiteral("1;") + stable + QStringLiteral("<[Inp]>")});

    // From then on the stable name alone finds it, whatever its full name.
    registry = start({stable});
    EXPECT_EQ(idAt(*registry, 0, 1), id);
    // Without any alternate the stable name alone finds the identity, and no second identity is
    // stored.
    EXPECT_EQ(stored(kIds0).size(), 1);
}

TEST_F(PortRegistry, RefreshWithoutAFreshListChangesNothing)
{
    // A list that cannot be read again (the base default) leaves the tables as they are.
    class TFixed : public TUniMIDIPortAccessor
    {
    public:
        int getNumPorts(int) const override { return 1; }
        QString identifierForIndex(int, int) const override { return QStringLiteral("A"); }
    } registry;
    auto now = current();
    auto old = older();
    // TFixed does not override reload(), so refresh() has no fresh list and leaves the single
    // identity in place.
    registry.init(*now, *old);
    EXPECT_TRUE(registry.refresh(*now, *old).isEmpty());
    QList<QUuid> ids;
    registry.qUuids(0, ids);
    EXPECT_EQ(ids.size(), 1);
}

TEST_F(PortRegistry, MissingAndNamelessPorts)
{
    // An empty name is a missing port: no identity, no entry.
    const auto registry = start({QStringLiteral("A"), QString(), QStringLiteral("C")});
    QList<QUuid> ids;
    registry->qUuids(0, ids);
    ASSERT_EQ(ids.size(), 2);
    // The empty name at index 2 gets no identity, so the second identity belongs to C, which keeps
    // its platform index 3 in the encoded name.
    EXPECT_EQ(registry->encodedName(ids[1]), QStringLiteral("3;C"));
    EXPECT_EQ(stored(kNames0).size(), 2);

    // A port without a name of its own is listed as "Port #<index>"; a ';' of a platform
    // name would split the encoded name, so it is replaced.
    EXPECT_EQ(TUniMIDIPortAccessor::displayName(QString(), 1), QStringLiteral("Port #2"));
    EXPECT_EQ(TUniMIDIPortAccessor::displayName(QStringLiteral("a;b"), 0), QStringLiteral("a,b"));
}

struct TDamageCase
{
    // One damaged pair of stored input lists, as written to the current location before a start.
    const char* name;
    QStringList names;
    QStringList ids;
};

TEST_F(PortRegistry, DamagedStoredListsAreDiscardedAsAWhole)
{
    const QString id1 = QUuid::createUuid().toString();
    const QString id2 = QUuid::createUuid().toString();
    const QStringList goodNames{QStringLiteral("1;A<[Inp]>"), QStringLiteral("2;B<[Inp]>")};
    const TDamageCase cases[] = {
        {"identities one short", goodNames, {id1}},
        {"unreadable identity", goodNames, {id1, QStringLiteral("not-a-uuid")}},
        {"null identity", goodNames, {id1, QUuid().toString()}},
        {"name without ';'", {QStringLiteral("1;A<[Inp]>"), QStringLiteral("B<[Inp]>")}, {id1, id2}},
    };
    // Every case damages only one of the two lists; the registry drops both, so neither stored
    // identity is reused and both lists are rewritten from the ports present.
    for (const TDamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto now = current();
            // Cleared so the lists of the previous case cannot remain; the block ends so the file
            // is written before start() reads it.
            now->clear();
            now->setValue(kNames0, c.names);
            now->setValue(kIds0, c.ids);
        }
        const auto registry = start({QStringLiteral("A"), QStringLiteral("B")});
        const QUuid a = idAt(*registry, 0, 1);
        const QUuid b = idAt(*registry, 0, 2);
        EXPECT_FALSE(a.isNull());
        EXPECT_NE(a.toString(), id1);
        EXPECT_NE(b.toString(), id2);
        EXPECT_EQ(stored(kNames0), goodNames);
        EXPECT_EQ(stored(kIds0), (QStringList{a.toString(), b.toString()}));
    }
}

TEST_F(PortRegistry, IdentityStoredTwiceGivesTheSecondPortANewOne)
{
    const QString id = QUuid::createUuid().toString();
    {
        auto now = current();
        now->setValue(kNames0, QStringList{QStringLiteral("1;A<[Inp]>"), QStringLiteral("2;B<[Inp]>")});
        // The same identity is stored for both A and B.
        now->setValue(kIds0, QStringList{id, id});
    }
    // The first entry keeps the identity for A; B gets a new one, which is appended, so the stored
    // identity list grows to three.
    const auto registry = start({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(idAt(*registry, 0, 1).toString(), id);
    const QUuid b = idAt(*registry, 0, 2);
    EXPECT_FALSE(b.isNull());
    EXPECT_NE(b.toString(), id);
    EXPECT_EQ(stored(kIds0).size(), 3);
}

TEST_F(PortRegistry, UnknownIdentitiesNeverFail)
{
    const auto registry = start({QStringLiteral("A")});
    // A null and a never-stored identity both give the placeholder name, an encoded name with
    // number 0, and port 0.
    for (const QUuid& id : {QUuid(), QUuid::createUuid()}) {
        SCOPED_TRACE(id.toString().toStdString());
        EXPECT_EQ(registry->friendlyName(id), QStringLiteral("<unknown port name>"));
        EXPECT_EQ(registry->encodedName(id), QStringLiteral("0;<unknown port name>"));
        EXPECT_EQ(registry->portID(id), 0);
    }
}

TEST_F(PortRegistry, GetPortsFillsTheRecordInIndexOrder)
{
    const auto registry = start({QStringLiteral("B"), QStringLiteral("A")});
    // Filled with a nonzero count and a non-null pointer beforehand, to show that a direction
    // without ports overwrites both with 0 and null.
    tagMPPORTDATA data{99, reinterpret_cast<tagMPPORT*>(1)};
    registry->MPGetPorts(1, &data);
    EXPECT_EQ(data.count, 0u);
    EXPECT_EQ(data.ports, nullptr);

    registry->MPGetPorts(0, &data);
    // Entries follow index order with 1-based port numbers, the identity as 16 bytes in RFC 4122
    // order and a UTF-16 name; this test releases each name and the array with std::free.
    ASSERT_EQ(data.count, 2u);
    ASSERT_NE(data.ports, nullptr);
    const char16_t* expectedNames[] = {u"B", u"A"};
    for (std::uint32_t i = 0; i < data.count; ++i) {
        const tagMPPORT& port = data.ports[i];
        EXPECT_EQ(port.port, i + 1);
        const QUuid id = QUuid::fromRfc4122(QByteArrayView(port.identity.bytes, 16));
        EXPECT_EQ(id, idAt(*registry, 0, static_cast<int>(i + 1)));
        EXPECT_EQ(QString::fromUtf16(port.name), QString::fromUtf16(expectedNames[i]));
        std::free(port.name);
    }
    std::free(data.ports);
}

TEST_F(PortRegistry, GetPortsWithoutRecordIsReported)
{
    const auto registry = start({QStringLiteral("A")});
    QStringList seen;
    // A message handler must be a plain function pointer, so the lambda cannot capture; it reaches
    // the list through this static pointer instead.
    static QStringList* sink = nullptr;
    sink = &seen;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    // A null record is reported as exactly one message through the Qt message handler, which is
    // restored before the checks.
    registry->MPGetPorts(0, nullptr);
    qInstallMessageHandler(previous);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].startsWith(QStringLiteral("ASSERT: \"pPortData\" in MIDITransport ("))) << qPrintable(seen[0]);
}

// The table handed in directly, to pin the ordering rules.
class TTableAccessor : public TMIDIPortAccessor
{
public:
    // Writes the accessor's table for one direction directly, without init(), so encoded names can
    // be given in any form.
    void set(int direction, const QMap<QUuid, QString>& table) { m_ports[direction] = table; }
};

TEST(PortOrder, AscendingIndexLastOfEqualIndicesAndTwoFieldsNeeded)
{
    // Fixed identities so that low sorts before high in the QMap; the others are random but have
    // distinct indices.
    const QUuid low = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    const QUuid high = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
    const QUuid ten = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    const QUuid bad = QUuid::createUuid();
    TTableAccessor accessor;
    accessor.set(0, {{ten, QStringLiteral("10;Ten")}, {two, QStringLiteral("2;Two")},
                     {low, QStringLiteral("3;first")}, {high, QStringLiteral("3;second")},
                     {bad, QStringLiteral("7")}});
    QList<QUuid> ids;
    accessor.qUuids(0, ids);
    // Listing is by ascending index; of the two entries with index 3 only high, the later one in
    // map order, is listed; "7" has no ';' and is left out, yet portID() still reads 7 and
    // friendlyName() is empty.
    EXPECT_EQ(ids, (QList<QUuid>{two, high, ten}));
    EXPECT_EQ(accessor.portID(bad), 7);
    EXPECT_EQ(accessor.friendlyName(bad), QString());
    QList<QUuid> none;
    // A direction with no table gives an empty list.
    accessor.qUuids(5, none);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PortRegistry, OlderLocationIsTakenOverOnce)
{
    const QString oldA = QUuid::createUuid().toString();
    {
        auto old = older();
        // The older location has A under number 3 and one output; the current location is still
        // empty.
        old->setValue(kNames0, QStringList{QStringLiteral("3;A<[Inp]>")});
        old->setValue(kIds0, QStringList{oldA});
        old->setValue(kNames1, QStringList{QStringLiteral("1;Out<[Out]>")});
        old->setValue(kIds1, QStringList{QUuid::createUuid().toString()});
    }
    // A, now at index 2, takes the older identity by name; the stored names keep "3;A" first and
    // append the new B as "1;B".
    const auto first = start({QStringLiteral("B"), QStringLiteral("A")}, {QStringLiteral("Out")});
    EXPECT_EQ(idAt(*first, 0, 2).toString(), oldA);
    EXPECT_EQ(stored(kNames0), (QStringList{QStringLiteral("3;A<[Inp]>"), QStringLiteral("1;B<[Inp]>")}));
    EXPECT_EQ(stored(kIds0).first(), oldA);
    EXPECT_EQ(idAt(*first, 1, 1).toString(), older()->value(kIds1).toStringList().first());

    // Once the current location has lists, the older one is not read again.
    {
        auto old = older();
        // Changing the older lists after the current one has its own has no effect on the next
        // start.
        old->setValue(kIds0, QStringList{QUuid::createUuid().toString()});
    }
    const auto second = start({QStringLiteral("A")});
    EXPECT_EQ(idAt(*second, 0, 1).toString(), oldA);
}

TEST_F(PortRegistry, NoPortsStoresListsThatReadBackEmpty)
{
    // Even with no ports the key is written, and it reads back as an empty list.
    const auto first = start({});
    EXPECT_TRUE(current()->contains(kNames0));
    EXPECT_TRUE(stored(kNames0).isEmpty());
    EXPECT_TRUE(stored(kIds0).isEmpty());
    const auto second = start({QStringLiteral("A")});
    EXPECT_EQ(stored(kNames0), QStringList{QStringLiteral("1;A<[Inp]>")});
}

TEST_F(PortRegistry, DefaultLocationsArePerUserAndSystemWide)
{
    QTemporaryDir user;
    QTemporaryDir system;
    ASSERT_TRUE(user.isValid() && system.isValid());
    // Both scopes of native-format settings are redirected into temporary directories, so the
    // default locations are created there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());

    const QString oldId = QUuid::createUuid().toString();
    {
        // The older location lives in the system scope, as the file check in the system directory
        // shows.
        const auto old = NS_Utilities::setOldPath();
        old->setValue(kNames1, QStringList{QStringLiteral("1;Synth<[Out]>")});
        old->setValue(kIds1, QStringList{oldId});
    }
    EXPECT_TRUE(QFile::exists(system.filePath(QStringLiteral("Velmar/VELMAR Mixwarden.conf"))));

    TFakePorts registry({}, {QStringLiteral("Synth")});
    // init() without arguments uses the default locations, takes the output identity over from the
    // older one and stores it in the user-scope file.
    registry.init();
    EXPECT_EQ(idAt(registry, 1, 1).toString(), oldId);
    const auto now = NS_Utilities::setNewPath();
    EXPECT_TRUE(now->fileName().startsWith(user.path())) << qPrintable(now->fileName());
    EXPECT_TRUE(now->fileName().endsWith(QStringLiteral("Velmar/MW2.conf"))) << qPrintable(now->fileName());
    EXPECT_EQ(now->value(kIds1).toStringList(), QStringList{oldId});
}

TEST(VirtualPortList, ListsTheServicePortsInOrder)
{
    TVirtualMIDIService service;
    // A source counts as an input, a destination as an output, and a loopback as both, so each
    // direction has two ports.
    service.addSource(QStringLiteral("Keys"));
    service.addLoopback(QStringLiteral("Loop"));
    service.addDestination(QString());
    TVirtualServicePortAccessor ports(service);
    EXPECT_EQ(ports.getNumPorts(0), 2);
    EXPECT_EQ(ports.identifierForIndex(0, 0), QStringLiteral("Keys"));
    EXPECT_EQ(ports.identifierForIndex(0, 1), QStringLiteral("Loop"));
    EXPECT_EQ(ports.getNumPorts(1), 2);
    // The nameless destination is listed through displayName() as "Port #2"; an index past the end
    // or an unknown direction gives an empty name.
    EXPECT_EQ(ports.identifierForIndex(1, 1), QStringLiteral("Port #2"));
    EXPECT_EQ(ports.identifierForIndex(1, 2), QString());
    EXPECT_EQ(ports.identifierForIndex(2, 0), QString());
}

TEST(VirtualPortList, ARemovedPortLeavesItsNumberEmpty)
{
    TVirtualMIDIService service;
    const int first = service.addSource(QStringLiteral("Synth"));
    service.addSource(QStringLiteral("Synth"));
    TVirtualServicePortAccessor ports(service);
    // Removing the first Synth keeps its slot: after reload() the list still has two entries, the
    // first empty, while the service itself counts one port.
    service.removePort(first);
    ASSERT_TRUE(ports.reload());
    ASSERT_EQ(ports.getNumPorts(0), 2);
    EXPECT_EQ(ports.identifierForIndex(0, 0), QString());
    EXPECT_EQ(ports.identifierForIndex(0, 1), QStringLiteral("Synth"));
    EXPECT_EQ(service.numPorts(0), 1);
    // After reset() and reload() no ports remain.
    service.reset();
    ASSERT_TRUE(ports.reload());
    EXPECT_EQ(ports.getNumPorts(0), 0);
}

} // namespace
