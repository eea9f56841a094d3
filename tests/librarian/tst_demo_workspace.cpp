// The Workspace a new user meets at the first start on the virtual MIDI service.
#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "TDemoWorkspace.h"
#include "TScriptedPrompter.h"
#include "TSetupPreferences.h"
#include "TSimSynthVirtualPeer.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct TDemoCase {
    const char* what;
    bool shownBefore;
    bool defaultsBefore;
    bool deviceThere;
    bool seeded;
    bool shownAfter;
};

class DemoWorkspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("system").toUtf8());
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(m_dir.filePath("plugins")));
        QDir(m_dir.path()).mkpath("plugins");
        for (const char* bundle : {"SysExLibrarian", "GenericSynthEditor"})
            ASSERT_TRUE(QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/%1.bundle").arg(bundle),
                                    m_dir.filePath(QStringLiteral("plugins/%1.bundle").arg(bundle))));
        TVirtualMIDIService::instance().reset();
    }
    std::unique_ptr<TSetupPreferences> preferences(const QString& file)
    {
        return std::make_unique<TSetupPreferences>(
            std::make_unique<QSettings>(m_dir.filePath(file), QSettings::IniFormat),
            std::make_unique<QSettings>(m_dir.filePath("older.ini"), QSettings::IniFormat));
    }
    QTemporaryDir m_dir;
};

class DemoSeeding : public DemoWorkspace, public ::testing::WithParamInterface<TDemoCase> {};

} // namespace

TEST_P(DemoSeeding, OnlyAFirstStartWithTheDeviceAndNoDefaultsGetsTheDemo)
{
    const TDemoCase& c = GetParam();
    std::unique_ptr<TSimSynthVirtualPeer> synth;
    if (c.deviceThere)
        synth = std::make_unique<TSimSynthVirtualPeer>();
    const std::unique_ptr<TSetupPreferences> prefs = preferences(QStringLiteral("%1.ini").arg(c.what));
    if (c.shownBefore)
        prefs->current().setValue(NS_DemoWorkspace::kShownKey, true);
    if (c.defaultsBefore)
        prefs->setDefaultWorkspace({{QStringLiteral("{00000000-0000-0000-0000-000000000001}"), "Mine", "Mine"}});
    CWorkspace workspace;
    EXPECT_EQ(NS_DemoWorkspace::seedFirstStart(*prefs, workspace, QStringLiteral("SimSynth")), c.seeded) << c.what;
    EXPECT_EQ(prefs->current().value(NS_DemoWorkspace::kShownKey).toBool(), c.shownAfter) << c.what;
    if (c.defaultsBefore) {
        ASSERT_EQ(prefs->defaultWorkspace().size(), 1);
        EXPECT_EQ(prefs->defaultWorkspace().first().name, QStringLiteral("Mine"));
    }
    if (!c.seeded)
        return;
    QStringList names;
    for (const auto& component : prefs->defaultWorkspace())
        names.append(component.name);
    EXPECT_EQ(names, (QStringList{"SysEx Librarian", "Generic Synth Editor"}));
    QStringList ids, ports;
    prefs->defaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kInputGroup), ids, ports);
    EXPECT_EQ(ports, QStringList{"SimSynth"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoSeeding,
                         ::testing::Values(TDemoCase{"first_start", false, false, true, true, true},
                                           TDemoCase{"shown_before", true, false, true, false, true},
                                           TDemoCase{"defaults_of_the_user", false, true, true, false, false},
                                           TDemoCase{"no_simulated_device", false, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The first session applies the demo as its defaults: no Setup dialog, the components are
// there and the Workspace's ports lead to the device, named by the librarian.
TEST_F(DemoWorkspace, FirstSessionOpensTheDemoWithoutSetup)
{
    TSimSynthVirtualPeer synth;
    TScriptedPrompter prompter;
    ApplicationWindow window;
    {
        TSetupPreferences prefs;
        ASSERT_TRUE(NS_DemoWorkspace::seedFirstStart(prefs, *window.workspace(), synth.name()));
    }
    window.yNewSession();
    QStringList names;
    for (CKAVWrapper* w : window.workspace()->wrappers())
        names.append(w->componentName());
    EXPECT_EQ(names, (QStringList{"SysEx Librarian", "Generic Synth Editor"}));
    EXPECT_TRUE(prompter.shown.isEmpty());
    EXPECT_TRUE(prompter.dialogs.isEmpty()) << prompter.dialogs.join(", ").toStdString(); // no Setup dialog
    TVirtualMIDIPortAccessor* ports = window.workspace()->virtualPorts();
    ASSERT_EQ(ports->wsPorts(0).size(), 1);
    ASSERT_EQ(ports->wsPorts(1).size(), 1);
    EXPECT_EQ(ports->systemRegistry()->friendlyName(ports->ws2sysPort(0, ports->wsPorts(0).first())),
              QStringLiteral("SimSynth"));
    QString nickname;
    ports->appendCompNames2PortName(ports->wsPorts(0).first(), nickname);
    EXPECT_TRUE(nickname.contains(QStringLiteral("SysEx Librarian Librarian In"))) << nickname.toStdString();
}
