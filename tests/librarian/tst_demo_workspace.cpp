// The Workspace a new user meets at the first start on the virtual MIDI service.
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "TDemoWorkspace.h"
#include "TSimSynthVirtualPeer.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TDemoCase {
    const char* what;
    bool shownBefore;
    bool workspaceHasComponent;
    bool deviceThere;
    QStringList components; // after the call
    bool shownAfter;
};

class DemoWorkspace : public ::testing::TestWithParam<TDemoCase>
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(m_dir.filePath("plugins")));
        QDir(m_dir.path()).mkpath("plugins");
        for (const char* bundle : {"SysExLibrarian", "GenericSynthEditor"})
            ASSERT_TRUE(QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/%1.bundle").arg(bundle),
                                    m_dir.filePath(QStringLiteral("plugins/%1.bundle").arg(bundle))));
        TVirtualMIDIService::instance().reset();
    }
    QStringList names(CWorkspace& workspace) const
    {
        QStringList out;
        for (CKAVWrapper* w : workspace.wrappers())
            out.append(w->componentName());
        return out;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_P(DemoWorkspace, ShownOnceIntoAnEmptyWorkspaceWithTheDevice)
{
    const TDemoCase& c = GetParam();
    std::unique_ptr<TSimSynthVirtualPeer> synth;
    if (c.deviceThere)
        synth = std::make_unique<TSimSynthVirtualPeer>();
    QSettings preferences(m_dir.filePath("prefs.ini"), QSettings::IniFormat);
    if (c.shownBefore)
        preferences.setValue(NS_DemoWorkspace::kShownKey, true);
    CWorkspace workspace;
    if (c.workspaceHasComponent) {
        const TPlugList* installed = workspace.installedPlugins();
        ASSERT_TRUE(installed && !installed->empty());
        ASSERT_TRUE(workspace.addComponent(*installed->front(), QStringLiteral("Mine")));
    }
    const int added = NS_DemoWorkspace::openOnFirstStart(workspace, preferences, QStringLiteral("SimSynth"));
    const QStringList before = c.workspaceHasComponent ? QStringList{"Mine"} : QStringList{};
    EXPECT_EQ(names(workspace), before + c.components);
    EXPECT_EQ(added, c.components.size());
    EXPECT_EQ(preferences.value(NS_DemoWorkspace::kShownKey).toBool(), c.shownAfter);
    if (!c.components.isEmpty()) {
        // The Workspace's ports lead to the device.
        TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
        ASSERT_EQ(ports->wsPorts(0).size(), 1);
        ASSERT_EQ(ports->wsPorts(1).size(), 1);
        EXPECT_EQ(ports->systemRegistry()->friendlyName(ports->ws2sysPort(0, ports->wsPorts(0).first())),
                  QStringLiteral("SimSynth"));
        QString nickname;
        ports->appendCompNames2PortName(ports->wsPorts(0).first(), nickname);
        EXPECT_TRUE(nickname.contains(QStringLiteral("SysEx Librarian Librarian In"))) << nickname.toStdString();
    }
    workspace.erase();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoWorkspace,
    ::testing::Values(TDemoCase{"first start", false, false, true, {"SysEx Librarian", "Generic Synth Editor"}, true},
                      TDemoCase{"shown before", true, false, true, {}, true},
                      TDemoCase{"a Workspace with components", false, true, true, {}, false},
                      TDemoCase{"no simulated device", false, false, false, {}, true}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });
