// The Workspace model and its document without any window: this program links the model
// library only.
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TScriptedPrompter.h"
#include "TPortModelFixture.h"
#include "TSystemPortsWatch.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TWorkspaceDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Like WorkspaceFixture without a window or menu runner: a temporary config folder, only the Probe
// bundle, and a reset probe.
class WorkspaceModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.filePath("config").toUtf8());
        ASSERT_TRUE(m_plugins.addBundle("Probe"));
        probe.resetConfig();
        probe.clearLog();
    }

    // Looks up the Probe plug-in through the given workspace's own installed list.
    const TPlugDescription& plugin(CWorkspace& workspace) const
    {
        const TPlugDescription* found = workspace.installedPlugin(TestBundles::kProbe.bytes);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    static QStringList names(const QList<CKAVWrapper*>& wrappers)
    {
        QStringList out;
        for (CKAVWrapper* w : wrappers)
            out << w->componentName();
        return out;
    }

    // Writes the workspace through TWorkspaceDocument with the same flags the icon-view tests use,
    // and expects 0 as the result.
    static QByteArray save(CWorkspace& workspace)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        TWorkspaceDocument document(workspace);
        EXPECT_EQ(document.saveViaStream2(out, true, false, false), 0);
        return buffer.data();
    }

    static void load(CWorkspace& workspace, QByteArray bytes)
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        TWorkspaceDocument document(workspace);
        EXPECT_EQ(document.loadViaStream2(in, false), 0);
    }

    QTemporaryDir m_config;
    TPluginFolder m_plugins;
    TProbeAccess probe{TestBundles::modulePath("Probe")};
    TScriptedPrompter prompter;
};

} // namespace

// Rename cases, traced: another component's name gives NameTaken, an empty name gives NameEmpty,
// the same name gives Unchanged, and none of the three signals. "Lead" renames and signals once.
TEST_F(WorkspaceModelTest, ComponentsSurviveRenameReorderRemoveAndADocumentRoundTrip)
{
    CWorkspace workspace;
    QSignalSpy added(&workspace, &CWorkspace::componentAdded);
    QSignalSpy renamed(&workspace, &CWorkspace::componentRenamed);
    QSignalSpy reordered(&workspace, &CWorkspace::componentsReordered);
    QSignalSpy removed(&workspace, &CWorkspace::componentRemoved);

    CKAVWrapper* synth = workspace.addComponent(plugin(workspace), "Synth");
    CKAVWrapper* mixer = workspace.addComponent(plugin(workspace), "Mixer");
    CKAVWrapper* gate = workspace.addComponent(plugin(workspace), "Gate");
    ASSERT_TRUE(synth && mixer && gate);
    EXPECT_EQ(added.count(), 3);
    EXPECT_EQ(workspace.wrapperObject(mixer->component()), mixer);

    EXPECT_EQ(workspace.renameComponent(synth, "Mixer"), CWorkspace::Rename::NameTaken);
    EXPECT_EQ(workspace.renameComponent(synth, ""), CWorkspace::Rename::NameEmpty);
    EXPECT_EQ(workspace.renameComponent(synth, "Synth"), CWorkspace::Rename::Unchanged);
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_EQ(workspace.renameComponent(synth, "Lead"), CWorkspace::Rename::Renamed);
    EXPECT_EQ(synth->text(), "Lead");
    EXPECT_EQ(renamed.count(), 1);

    // Moving index 2 to 0 turns Lead, Mixer, Gate into Gate, Lead, Mixer. Moving to index 3, past
    // the end of three items, fails and changes nothing.
    ASSERT_TRUE(workspace.moveComponent(2, 0));
    EXPECT_EQ(reordered.count(), 1);
    EXPECT_FALSE(workspace.moveComponent(0, 3));
    EXPECT_EQ(names(workspace.wrappers()), QStringList({"Gate", "Lead", "Mixer"}));

    EXPECT_TRUE(workspace.removeComponent(mixer));
    EXPECT_FALSE(workspace.removeComponent(mixer)) << "no longer part of the Workspace";
    EXPECT_EQ(removed.count(), 1);
    // After removal, the component no longer maps back to its wrapper.
    EXPECT_EQ(workspace.wrapperObject(mixer->component()), nullptr);
    EXPECT_EQ(names(workspace.wrappers()), QStringList({"Gate", "Lead"}));

    // Each value saved differs from what a new component or workspace starts with, so the loaded
    // copy proves every one of them came through the document.
    gate->setOptionMask(6);
    gate->setIconPosition(QPoint(150, 60));
    synth->setRecallEnabled(false);
    workspace.setSorting(true);
    workspace.setArrangement(CWorkspace::Arrangement::TopToBottom);
    const QByteArray bytes = save(workspace);

    CWorkspace fresh;
    load(fresh, bytes);
    EXPECT_TRUE(prompter.shown.isEmpty());
    const QList<CKAVWrapper*> loaded = fresh.wrappers();
    ASSERT_EQ(names(loaded), QStringList({"Gate", "Lead"}));
    EXPECT_EQ(loaded[0]->optionMask(), 6u);
    EXPECT_EQ(loaded[0]->iconPosition(), QPoint(150, 60));
    // A position set explicitly is loaded as pinned.
    EXPECT_TRUE(loaded[0]->iconPinned());
    EXPECT_TRUE(loaded[0]->recallEnabled());
    // loaded[1] is the component renamed from Synth to Lead, whose Ravuz Uzuvuv was disabled.
    EXPECT_FALSE(loaded[1]->recallEnabled());
    EXPECT_TRUE(fresh.sorting());
    EXPECT_EQ(fresh.arrangement(), CWorkspace::Arrangement::TopToBottom);
    EXPECT_EQ(names(fresh.iconOrder()), QStringList({"Gate", "Lead"}));
    // Byte equality shows that loading loses or adds nothing the document holds.
    EXPECT_EQ(save(fresh), bytes) << "what was loaded saves to the same bytes";

    // erase removes every component and also resets sorting.
    fresh.erase();
    EXPECT_EQ(fresh.count(), 0);
    EXPECT_FALSE(fresh.sorting());
}

TEST_F(WorkspaceModelTest, IconOrderComparesKeysAsText)
{
    CWorkspace workspace;
    for (int i = 1; i <= 11; ++i)
        ASSERT_NE(workspace.addComponent(plugin(workspace), QString("C%1").arg(i)), nullptr);
    EXPECT_EQ(names(workspace.iconOrder()),
              QStringList({"C1", "C2", "C11", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"}));
    workspace.setSorting(true);
    // Sorted order compares names as text, so C10 and C11 come before C2.
    EXPECT_EQ(names(workspace.iconOrder()).mid(0, 4), QStringList({"C1", "C10", "C11", "C2"}));
}

// Even after the host context is released early, erasing must release every object the probe
// created.
TEST_F(WorkspaceModelTest, ReleasedHostContextLeavesLateCallbacksWithoutAWorkspace)
{
    CWorkspace workspace;
    CKAVWrapper* synth = workspace.addComponent(plugin(workspace), "Synth");
    ASSERT_NE(synth, nullptr);
    ASSERT_NE(workspace.hostContext(), nullptr);
    workspace.releaseHostContext();
    EXPECT_EQ(workspace.hostContext(), nullptr);
    workspace.erase();
    EXPECT_EQ(probe.liveObjects(), 0);
}

namespace {

// Runs the event loop until `done` holds (bounded).
template <class Pred>
bool spinUntil(Pred done)
{
    // At most 2000 passes of up to 10 ms each. The predicate is checked once more at the end, so a
    // last-moment success still counts.
    for (int i = 0; i < 2000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The port of that name among the model's present system ports (position), or -1.
int sysPosition(CWorkspace& workspace, int direction, const QString& name)
{
    // The index of the port within the model's system ports for that direction, matched by
    // friendly name.
    TVirtualMIDIPortAccessor* model = workspace.virtualPorts();
    const QList<QUuid>& ports = model->sysPorts(direction);
    for (int i = 0; i < ports.size(); ++i)
        if (model->systemRegistry()->friendlyName(ports[i]) == name)
            return i;
    return -1;
}

} // namespace

// Hot-plug end to end: the service's news reaches the host's registry, the Workspace port
// model closes the endpoint of a port that went away and reopens it when the port returns
// (under another number), and advised components hear that the ports changed each time.
TEST_F(WorkspaceModelTest, AWorkspacePortWhoseSystemPortReturnsIsReopenedAndComponentsHear)
{
    CWorkspace workspace;
    ClientIUnknown* context = workspace.hostContext();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(workspace.virtualPorts(), nullptr);
    TPortsChangedSink sink;
    IConnectionPoint* point = nullptr;
    context->connectionPart()->FindConnectionPoint(IID_IMPNotificationSink, &point);
    ASSERT_NE(point, nullptr);
    std::uint32_t cookie = 0;
    // The sink counts the port-change notices sent through the context's notification connection
    // point.
    point->Advise(&sink, &cookie);

    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    const QString name = QStringLiteral("Hot-plugged keys");
    // The id returned by addSource is kept so the same port can be removed later.
    const int first = service.addSource(name);
    // notifyPortsChanged starts the update, and its news arrives through the event loop, hence the
    // spinUntil waits.
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] { return sysPosition(workspace, 0, name) >= 0; }));
    QList<int> selection[2];
    selection[0] = {sysPosition(workspace, 0, name)};
    // Puts that system port (direction 0) among the Workspace ports. The selection array holds one
    // list per direction.
    workspace.virtualPorts()->updateSelectedPorts(nullptr, selection, true, false);
    ASSERT_EQ(workspace.virtualPorts()->wsPorts(0).size(), 1);
    const QUuid wsPort = workspace.virtualPorts()->wsPorts(0).first();
    // A port number of 0 would mean the Workspace port has no open endpoint, so it must be
    // positive and active.
    const std::uint32_t number = std::uint32_t(context->portAccessor()->portID(wsPort));
    ASSERT_GT(number, 0u);
    ASSERT_TRUE(context->isPortActive(0, number));

    // Unplugged: the endpoint closes, components hear of it.
    int heard = sink.portsChanged;
    service.removePort(first);
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] { return !context->isPortActive(0, number) && sink.portsChanged > heard; }));

    // Plugged in again: a new port of the same name, which the service numbers anew.
    heard = sink.portsChanged;
    service.addSource(name);
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] {
        const std::uint32_t now = std::uint32_t(context->portAccessor()->portID(wsPort));
        return now > 0 && context->isPortActive(0, now) && sink.portsChanged > heard;
    }));
    // The returning port is reopened under a new number, yet the Workspace still holds the same
    // single port id.
    EXPECT_NE(std::uint32_t(context->portAccessor()->portID(wsPort)), number);
    EXPECT_EQ(workspace.virtualPorts()->wsPorts(0), QList<QUuid>{wsPort});
    // Ends the advice and releases the connection point that FindConnectionPoint returned.
    point->Unadvise(cookie);
    point->Release();
}
