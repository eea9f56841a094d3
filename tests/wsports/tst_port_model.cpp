// The Workspace port model on the virtual MIDI service: selection, saving and loading the
// port settings, missing ports and re-mapping, documents moved between computers.
#include "TPortModelFixture.h"

#include "ClientIMPClientServices.h"
#include "TContextOwner.h"
#include "TQt3Stream.h"

#include <QtEndian>

#include <atomic>
#include <thread>

namespace {

// Four-byte big-endian form of v, as the saved port settings use. For example, 2 becomes 00 00 00
// 02.
QByteArray be32(qint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}
// The 16 identity bytes in RFC 4122 order, the form in which identities appear in the saved
// settings.
QByteArray uuidBytes(const QUuid& id)
{
    return id.toRfc4122();
}
// Length prefix in bytes (two per UTF-16 unit), then each unit high byte first. "1;A" gives 00 00
// 00 06, then 00 31 00 3b 00 41.
QByteArray qt3String(const QString& text)
{
    QByteArray out = be32(qint32(text.size() * 2));
    for (QChar c : text)
        out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    return out;
}
// One port record of a saved list: the identity followed by the port's name string.
QByteArray portEntry(const QUuid& id, const QString& name)
{
    return uuidBytes(id) + qt3String(name);
}

// A window stand-in that knows one component by name.
class TNamingOwner : public TContextOwner
{
public:
    // No component has a wrapper object here, so the context must find names through
    // wrapperComponentName alone.
    CKAVWrapper* wrapperObject(IUnknown*) override { return nullptr; }
    // Answers only for the `user` pointer, handing back userName. Every other component gets false
    // and no name.
    bool wrapperComponentName(IUnknown* component, QString& name) override
    {
        if (component != user)
            return false;
        name = userName;
        return true;
    }
    QList<IMPEventFilter*> wrapperEventFilters() override { return {}; }
    void advisePortFree(IUnknown*) override {}
    // Compared by pointer only and never called through, which is why any object can serve as the
    // component.
    IUnknown* user = nullptr;
    QString userName;
};

class PortModel : public ::testing::Test
{
protected:
    // Records each message the model would show; tests read prompter.shown to check the warnings.
    TScriptedPrompter prompter;
};

} // namespace

TEST_F(PortModel, FreshSelectionIsSavedAndReloaded)
{
    TComputer studio({"A", "B"}, {"X"});
    QByteArray document;
    QUuid a, b, x;
    {
        TPortSession s(studio);
        // The first argument of sys picks the direction: 0 for inputs and 1 for outputs, matching
        // the two lists given to TComputer.
        a = s.sys(0, "A");
        b = s.sys(0, "B");
        x = s.sys(1, "X");
        EXPECT_TRUE(s.select({"A", "B"}, {"X"}));
        // A fresh selection adopts the system identities unchanged, so no map entries are created.
        EXPECT_EQ(s.model->wsPorts(0), (QList<QUuid>{a, b})) << "same identities as the system ports";
        EXPECT_TRUE(s.model->wsPortMap(0).isEmpty());
        EXPECT_EQ(s.componentPorts(0), (QStringList{"1;A", "2;B"}));
        EXPECT_EQ(s.componentPorts(1), (QStringList{"1;X"}));
        EXPECT_TRUE(s.context->isPortActive(0, 1) && s.context->isPortActive(0, 2));
        EXPECT_TRUE(s.context->isPortActive(1, 1));
        EXPECT_GE(s.sink.portsChanged.load(), 1);
        document = s.saved();
        // Saved layout: input map count, output map count, then the input port count with its
        // records and the output port count with its records. Both maps are empty here.
        const QByteArray expected = be32(0) + be32(0) + be32(2) + portEntry(a, "1;A") + portEntry(b, "2;B") +
                                    be32(1) + portEntry(x, "1;X");
        EXPECT_EQ(document.toHex(' '), expected.toHex(' '));
    }
    TPortSession again(studio);
    // The count is taken before loading, so the later comparison sees only notifications caused by
    // this load.
    const int before = again.sink.portsChanged;
    EXPECT_TRUE(again.load(document));
    EXPECT_EQ(again.model->wsPorts(0), (QList<QUuid>{a, b}));
    EXPECT_EQ(again.componentPorts(0), (QStringList{"1;A", "2;B"}));
    EXPECT_EQ(again.componentPorts(1), (QStringList{"1;X"}));
    EXPECT_GT(again.sink.portsChanged.load(), before);
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(PortModel, DeselectingRemovesTheWorkspacePortAndClosesTheSystemPort)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    s.select({"A", "B"}, {});
    EXPECT_TRUE(s.select({"B"}, {}));
    EXPECT_EQ(s.model->wsPorts(0), (QList<QUuid>{s.sys(0, "B")}));
    EXPECT_FALSE(s.context->isPortActive(0, 1));
    EXPECT_EQ(s.componentPorts(0), (QStringList{"2;B"}));
    // select returns false when the new selection equals the current one.
    EXPECT_FALSE(s.select({"B"}, {})) << "nothing changed";
    EXPECT_TRUE(s.select({"B", "A"}, {}));
    // Workspace port order follows the order of the selection, so B comes before A.
    EXPECT_EQ(s.model->wsPorts(0), (QList<QUuid>{s.sys(0, "B"), s.sys(0, "A")}));
}

TEST_F(PortModel, PortsThatCannotBeOpenedAreReportedOnceByDirection)
{
    TComputer studio({"A", "B"}, {"X", "Y"});
    TPortSession s(studio);
    // The registry saw them; the service lost them since.
    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    // The session's registry still lists B and Y, but the service no longer has them, so opening
    // them fails.
    service.removePort(service.portAt(0, 1));
    service.removePort(service.portAt(1, 1));
    s.select({"A", "B"}, {"X", "Y"});
    EXPECT_TRUE(s.model->isErrPortOpen());
    ASSERT_EQ(prompter.shown.size(), 1);
    EXPECT_EQ(prompter.shown[0].kind, "warning");
    EXPECT_EQ(prompter.shown[0].caption, "VELMAR Mixwarden");
    // A single warning covers both directions, grouping the failed names under Input and Output.
    EXPECT_EQ(prompter.shown[0].text,
              "Following MIDI ports can not be opened at this time.\nInput:\nB\nOutput:\nY");
    EXPECT_EQ(s.model->selectedSysPorts(0).size(), 2) << "a port that failed stays selected";
    EXPECT_EQ(s.componentPorts(0), (QStringList{"1;A"}));
}

TEST_F(PortModel, AComponentNameIsAppendedToThePortName)
{
    TComputer studio({"Port 1"}, {});
    TPortSession s(studio);
    TNamingOwner owner;
    TPortsChangedSink user; // any object will do as the component
    owner.user = &user;
    owner.userName = "Console";
    s.context->setOwner(&owner);
    s.select({"Port 1"}, {});
    // The identity is zero-initialised and then overwritten with all 16 RFC 4122 bytes of port 1.
    CFUUIDBytes id{};
    std::memcpy(id.bytes, s.sys(0, "Port 1").toRfc4122().constData(), 16);
    // Advises port use by `user`. The owner resolves that component to "Console", which must then
    // show up in the port names.
    EXPECT_EQ(s.context->servicesPart()->MPAdvisePortName(eMPPortUsageAdd, &id, nullptr, nullptr, &user, 0), S_OK)
        << "Workspace ports can be advised";

    QList<QUuid> ids;
    QStringList names;
    QList<int> selected;
    s.model->sysPortsInfo(0, ids, names, selected);
    EXPECT_EQ(names, QStringList{"Port 1 [Console]"});
    EXPECT_EQ(selected, QList<int>{0});
    QString name = "1;Port 1";
    s.model->appendCompNames2PortName(s.sys(0, "Port 1"), name);
    EXPECT_EQ(name, "1;Port 1 [Console]");
    // The saved record carries the name with the component suffix, and the output list is empty.
    const QByteArray expected = be32(0) + be32(0) + be32(1) + portEntry(s.sys(0, "Port 1"), "1;Port 1 [Console]") + be32(0);
    EXPECT_EQ(s.saved().toHex(' '), expected.toHex(' '));
    // `owner` is declared after `s` and so is destroyed first; clearing it here keeps the context
    // from holding a destroyed owner.
    s.context->setOwner(nullptr);
}

TEST_F(PortModel, MissingPortIsReportedAndComponentsSeeNoPortsUntilRemapped)
{
    TComputer studio({"A", "B"}, {});
    QByteArray document;
    {
        TPortSession s(studio);
        s.select({"A", "B"}, {});
        document = s.saved();
    }
    // A is unplugged before the second session, which then sees inputs B and C.
    studio.inputs = {"B", "C"}; // A was unplugged
    TPortSession s(studio);
    s.select({"B"}, {});
    // Loading reports false while the stream status stays Ok: the failure is the missing port, not
    // damaged data.
    EXPECT_FALSE(s.load(document));
    EXPECT_EQ(s.lastStatus, QDataStream::Ok);
    QStringList missing;
    s.model->unavailablePortNames(0, missing);
    EXPECT_EQ(missing, QStringList{"A"});
    // While a port is missing, components see no input ports at all.
    EXPECT_TRUE(s.componentPorts(0).isEmpty());

    // Automatic mapping: no matching by name; the unresolved port leaves the Workspace.
    QList<int> proposal;
    // The proposal has one entry per workspace port, in workspace order {A, B}. A finds no system
    // port (C is not matched by name), so it gets -1, and B gets its own position.
    s.model->remapInfo(true, 0, nullptr, nullptr, proposal);
    EXPECT_EQ(proposal, (QList<int>{-1, s.position(0, "B")}));
    // One map per direction, from workspace row to system position, where -1 means Not Assigned.
    QMap<int, int> maps[2];
    for (int i = 0; i < proposal.size(); ++i)
        maps[0].insert(i, proposal[i]);
    EXPECT_TRUE(s.model->remapPorts(nullptr, maps));
    EXPECT_EQ(s.model->wsPorts(0), QList<QUuid>{s.sys(0, "B")});
    EXPECT_EQ(s.componentPorts(0), QStringList{"1;B"});
    missing.clear();
    s.model->unavailablePortNames(0, missing);
    EXPECT_TRUE(missing.isEmpty());
}

TEST_F(PortModel, ProposalMatchesAMissingPortByItsSavedName)
{
    TComputer home({"A"}, {});
    QByteArray document;
    {
        TPortSession s(home);
        s.select({"A"}, {});
        document = s.saved();
    }
    // Both computers have a port named A, but with different identities. The proposal pairs the
    // missing workspace port with the system port of the same saved name, at position 1.
    TComputer elsewhere({"B", "A"}, {}); // own identities: "A" here is another port
    TPortSession s(elsewhere);
    EXPECT_FALSE(s.load(document));
    QStringList sysNames, wsNames;
    QList<int> proposal;
    s.model->remapInfo(true, 0, &sysNames, &wsNames, proposal);
    EXPECT_EQ(sysNames, (QStringList{"B", "A"}));
    EXPECT_EQ(wsNames, QStringList{"A"});
    EXPECT_EQ(proposal, QList<int>{1});
}

TEST_F(PortModel, DocumentMovedBetweenTwoComputersOpensWithoutRemappingOnBoth)
{
    TComputer first({"A"}, {});
    TComputer second({"C"}, {});
    QByteArray fromFirst, fromSecond, backAgain;
    QUuid a;
    {
        TPortSession s(first);
        s.select({"A"}, {});
        a = s.sys(0, "A");
        fromFirst = s.saved();
    }
    {
        TPortSession s(second);
        // ASSERT is used because the remap below is only meaningful when the load left A missing.
        ASSERT_FALSE(s.load(fromFirst));
        QMap<int, int> maps[2];
        maps[0].insert(0, s.position(0, "C"));
        EXPECT_TRUE(s.model->remapPorts(nullptr, maps));
        // The map entry keeps the workspace identity A as key, with C as its only candidate.
        EXPECT_EQ(s.model->wsPortMap(0).value(a), QList<QUuid>{s.sys(0, "C")});
        EXPECT_EQ(s.componentPorts(0), QStringList{"1;C"});
        fromSecond = s.saved();
    }
    {
        TPortSession s(first);
        // Back on the first computer the entry A -> [C] is kept. Since C is absent and A is
        // present, A maps to itself, and the entry survives for the next save.
        EXPECT_TRUE(s.load(fromSecond)) << "A has no present candidate and resolves to itself";
        EXPECT_EQ(s.componentPorts(0), QStringList{"1;A"});
        backAgain = s.saved();
    }
    TPortSession s(second);
    // On the second computer the kept entry points A at C again, with no prompt.
    EXPECT_TRUE(s.load(backAgain));
    EXPECT_EQ(s.componentPorts(0), QStringList{"1;C"});
    EXPECT_TRUE(prompter.shown.isEmpty());
}

TEST_F(PortModel, TwoWorkspacePortsOnOneSystemPortAreRefused)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    const QUuid a = s.sys(0, "A");
    const QUuid other = QUuid::createUuid();
    // Workspace port `other` is mapped onto A, and Workspace port A is A itself.
    const QByteArray document = be32(1) + uuidBytes(other) + be32(1) + uuidBytes(a) + be32(0) + be32(2) +
                                portEntry(a, "1;A") + portEntry(other, "1;A") + be32(0);
    EXPECT_FALSE(s.load(document));
    QList<int> proposal;
    s.model->remapInfo(true, 0, nullptr, nullptr, proposal);
    // Row 0 (A) keeps position 0 and row 1 (other) gets -1, because A is already taken.
    EXPECT_EQ(proposal, (QList<int>{0, -1})) << "no system port proposed twice";
}

TEST_F(PortModel, NotAssignedRemovesTheWorkspacePort)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    s.select({"A", "B"}, {});
    QMap<int, int> maps[2];
    // Row 0 (A) is mapped to -1: A leaves the workspace, its system port closes, and only B stays
    // selected, at system position 1.
    maps[0].insert(0, -1);
    EXPECT_TRUE(s.model->remapPorts(nullptr, maps));
    EXPECT_EQ(s.model->wsPorts(0), QList<QUuid>{s.sys(0, "B")});
    EXPECT_FALSE(s.context->isPortActive(0, 1));
    EXPECT_EQ(s.model->selectedSysPorts(0), QList<int>{1});
}

TEST_F(PortModel, RemappingMovesAWorkspacePortToAnotherSystemPort)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    s.select({"A"}, {});
    const QUuid a = s.sys(0, "A");
    QMap<int, int> maps[2];
    // Workspace row 0, identity A, moves onto system position 1, which is B.
    maps[0].insert(0, 1);
    EXPECT_TRUE(s.model->remapPorts(nullptr, maps));
    EXPECT_EQ(s.model->wsPorts(0), QList<QUuid>{a});
    EXPECT_EQ(s.model->wsPortMap(0).value(a), QList<QUuid>{s.sys(0, "B")});
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;B"}) << "the component keeps identity A, now on B";
    EXPECT_FALSE(s.context->isPortActive(0, 1));
    EXPECT_TRUE(s.context->isPortActive(0, 2));
    // And back: the entry goes away.
    maps[0][0] = 0;
    EXPECT_TRUE(s.model->remapPorts(nullptr, maps));
    EXPECT_TRUE(s.model->wsPortMap(0).isEmpty());
    EXPECT_EQ(s.componentPorts(0), QStringList{"1;A"});
}

TEST_F(PortModel, ResolutionRules)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    const QUuid a = s.sys(0, "A"), b = s.sys(0, "B"), absent = QUuid::createUuid(), w = QUuid::createUuid();
    // Built through a document: W -> [absent, B], A -> [null].
    const QByteArray document = be32(2) + uuidBytes(w) + be32(2) + uuidBytes(absent) + uuidBytes(b) +
                                uuidBytes(a) + be32(1) + uuidBytes(QUuid()) + be32(0) + be32(0) + be32(0);
    EXPECT_TRUE(s.load(document));
    // A null workspace identity resolves to null.
    EXPECT_EQ(s.model->ws2sysPort(0, QUuid()), QUuid());
    EXPECT_EQ(s.model->ws2sysPort(0, b), b) << "no entry: itself";
    EXPECT_EQ(s.model->ws2sysPort(0, a), QUuid()) << "null first candidate: unassigned";
    EXPECT_EQ(s.model->ws2sysPort(0, w), w) << "only the first candidate counts, absent: itself";
    // isSysPort is true for an identity present among the system ports and false for w, which
    // exists only as a map key.
    EXPECT_TRUE(s.model->isSysPort(a));
    EXPECT_FALSE(s.model->isSysPort(w));
}

TEST_F(PortModel, LoadingMovesThePresentCandidateToTheFront)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    const QUuid b = s.sys(0, "B"), absent = QUuid::createUuid(), w = QUuid::createUuid();
    // Candidates [absent, B] are stored for w with the saved name "7;Old B"; the present candidate
    // B must end up first.
    const QByteArray document = be32(1) + uuidBytes(w) + be32(2) + uuidBytes(absent) + uuidBytes(b) + be32(0) +
                                be32(1) + portEntry(w, "7;Old B") + be32(0);
    EXPECT_TRUE(s.load(document));
    EXPECT_EQ(s.model->wsPortMap(0).value(w), (QList<QUuid>{b, absent}));
    // The component sees w under B's current position and name, not the saved "7;Old B".
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;B"});
}

TEST_F(PortModel, WorkspacePortsWithTheSameSavedIndexAreAllKept)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    const QUuid a = s.sys(0, "A"), b = s.sys(0, "B");
    const QUuid gone1 = QUuid::createUuid(), gone2 = QUuid::createUuid();
    // Saved records with index 0 appear first and last, and those with index 2 in the middle.
    const QByteArray document = be32(0) + be32(0) + be32(4) + portEntry(gone1, "0;<unknown port name>") +
                                portEntry(b, "2;B") + portEntry(a, "2;A") +
                                portEntry(gone2, "0;<unknown port name>") + be32(0);
    EXPECT_FALSE(s.load(document));
    // All four records are kept: those with index 0 first in file order, then those with index 2
    // in file order.
    EXPECT_EQ(s.model->wsPorts(0), (QList<QUuid>{gone1, gone2, b, a}));
}

TEST_F(PortModel, DamagedSettingsLeaveTheModelAsItWas)
{
    TComputer studio({"A"}, {});
    TPortSession s(studio);
    s.select({"A"}, {});
    const QByteArray good = s.saved();
    // Each prefix of a valid document, from empty to one byte short, must fail with a bad stream
    // status and leave the workspace ports as they were.
    for (int cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(s.load(good.left(cut))) << cut;
        EXPECT_NE(s.lastStatus, QDataStream::Ok) << cut;
        EXPECT_EQ(s.model->wsPorts(0), QList<QUuid>{s.sys(0, "A")}) << cut;
    }
    // Counts larger than the bytes that follow are refused before anything is read.
    for (const QByteArray& bad : {be32(0x7fffffff), be32(-1), be32(1) + uuidBytes(QUuid::createUuid()) + be32(0x10000000),
                                  be32(0) + be32(0) + be32(0x40000000)}) {
        EXPECT_FALSE(s.load(bad));
        EXPECT_NE(s.lastStatus, QDataStream::Ok);
    }
    EXPECT_EQ(s.componentPorts(0), QStringList{"1;A"});
}

TEST_F(PortModel, SystemPortsChangingWhileRunningReopenAndNotify)
{
    TComputer studio({"A", "B"}, {});
    TPortSession s(studio);
    s.select({"B"}, {});
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;B"});
    // A goes away; B keeps its number.
    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    // Port A is at index 0; removing it moves B to index 0.
    service.removePort(service.portAt(0, 0));
    QSettings current(studio.prefs.filePath("MW2.conf"), QSettings::IniFormat);
    QSettings older(studio.prefs.filePath("old.conf"), QSettings::IniFormat);
    TVirtualServicePortAccessor refreshed;
    // Builds a port table from the test computer's current and older settings files, after A's
    // removal.
    refreshed.init(current, older);
    // Hand the refreshed table over the way a hot-plugging registry would.
    *static_cast<TMIDIPortAccessor*>(s.registry.get()) = refreshed;
    const int before = s.sink.portsChanged;
    s.model->systemPortsChanged(nullptr);
    EXPECT_GT(s.sink.portsChanged.load(), before);
    EXPECT_EQ(s.model->sysPorts(0).size(), 1);
    EXPECT_EQ(s.componentPorts(0), QStringList{"2;B"});
    EXPECT_TRUE(s.context->isPortActive(0, 2));
    EXPECT_FALSE(s.context->isPortActive(0, 1));
    // B is now system index 0 while the component still sees it as "2;B", and the system port that
    // was 1 is closed.
    EXPECT_EQ(s.model->selectedSysPorts(0), QList<int>{0});
}

TEST_F(PortModel, ComponentsListPortsFromAnotherThreadWhileTheSelectionChanges)
{
    TComputer studio({"A", "B", "C"}, {"X"});
    TPortSession s(studio);
    std::atomic<bool> stop{false};
    std::atomic<int> lists{0};
    // Lists input ports on a second thread while the main thread keeps changing the selection and
    // the mappings. Each listed entry must end with a known port name, and the failure shows the
    // entry that doesn't.
    std::thread component([&] {
        while (!stop) {
            const QStringList ports = s.componentPorts(0);
            for (const QString& p : ports)
                if (!p.endsWith(";A") && !p.endsWith(";B") && !p.endsWith(";C"))
                    ADD_FAILURE() << p.toStdString();
            ++lists;
        }
    });
    for (int i = 0; i < 200; ++i) {
        s.select(i % 2 ? QStringList{"A", "C"} : QStringList{"B"}, {"X"});
        QMap<int, int> maps[2];
        // In every third round row 0 becomes Not Assigned; otherwise it is mapped to system
        // position 2 (C).
        maps[0].insert(0, i % 3 == 0 ? -1 : 2);
        s.model->remapPorts(nullptr, maps);
    }
    // Let the reader finish at least one list after the last change (bounded by the join).
    const int seen = lists;
    // Waits until the reader completes at least one more list. The count cap stops the wait from
    // running without end.
    while (lists == seen && lists < 1000000)
        std::this_thread::yield();
    stop = true;
    component.join();
    EXPECT_GT(lists.load(), 0);
}
