// The Workspace model and its document without any window: this program links the model
// library only.
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TScriptedPrompter.h"
#include "TWorkspaceDocument.h"

#include <QBuffer>
#include <QDataStream>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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

    ASSERT_TRUE(workspace.moveComponent(2, 0));
    EXPECT_EQ(reordered.count(), 1);
    EXPECT_FALSE(workspace.moveComponent(0, 3));
    EXPECT_EQ(names(workspace.wrappers()), QStringList({"Gate", "Lead", "Mixer"}));

    EXPECT_TRUE(workspace.removeComponent(mixer));
    EXPECT_FALSE(workspace.removeComponent(mixer)) << "no longer part of the Workspace";
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(workspace.wrapperObject(mixer->component()), nullptr);
    EXPECT_EQ(names(workspace.wrappers()), QStringList({"Gate", "Lead"}));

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
    EXPECT_TRUE(loaded[0]->iconPinned());
    EXPECT_TRUE(loaded[0]->recallEnabled());
    EXPECT_FALSE(loaded[1]->recallEnabled());
    EXPECT_TRUE(fresh.sorting());
    EXPECT_EQ(fresh.arrangement(), CWorkspace::Arrangement::TopToBottom);
    EXPECT_EQ(names(fresh.iconOrder()), QStringList({"Gate", "Lead"}));
    EXPECT_EQ(save(fresh), bytes) << "what was loaded saves to the same bytes";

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
    EXPECT_EQ(names(workspace.iconOrder()).mid(0, 4), QStringList({"C1", "C10", "C11", "C2"}));
}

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
