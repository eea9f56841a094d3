// The demo Workspace a new user is offered at the first start on the virtual MIDI service.
#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "SetupDlg.h"
#include "TDemoWorkspace.h"
#include "TScriptedPrompter.h"
#include "TSetupPreferences.h"
#include "TSimSynthVirtualPeer.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The demo's components in the order the demo lists them, which is also the Workspace expected
// when the user accepts it.
const QStringList kDemo{"SysEx Librarian", "Generic Synth Editor"};

class DemoWorkspace : public ::testing::Test
{
protected:
    // Each test gets its own config, system and plugin paths under m_dir, with links to just the
    // two demo bundles, and a reset virtual service.
    void SetUp() override
    {
        // Fresh preferences for each test (Qt reads the environment only once).
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, m_dir.filePath("config"));
            QSettings::setPath(format, QSettings::SystemScope, m_dir.filePath("system"));
        }
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(m_dir.filePath("plugins")));
        QDir(m_dir.path()).mkpath("plugins");
        for (const char* bundle : {"SysExLibrarian", "GenericSynthEditor"})
            ASSERT_TRUE(QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/%1.bundle").arg(bundle),
                                    m_dir.filePath(QStringLiteral("plugins/%1.bundle").arg(bundle))));
        TVirtualMIDIService::instance().reset();
    }
    // Preferences backed by an INI file under m_dir with older.ini as the second file; each case
    // passes its own file name, so no case sees another's values.
    std::unique_ptr<TSetupPreferences> preferences(const QString& file)
    {
        return std::make_unique<TSetupPreferences>(
            std::make_unique<QSettings>(m_dir.filePath(file), QSettings::IniFormat),
            std::make_unique<QSettings>(m_dir.filePath("older.ini"), QSettings::IniFormat));
    }
    QTemporaryDir m_dir;
};

// One proposal case: the state before (shown flag, user defaults, SimSynth present), whether a
// demo is proposed, and the shown flag expected afterwards.
struct TProposalCase {
    const char* what;
    bool shownBefore;
    bool defaultsBefore;
    bool deviceThere;
    bool proposed;
    bool shownAfter;
};

class DemoProposal : public DemoWorkspace, public ::testing::WithParamInterface<TProposalCase> {};

} // namespace

TEST_P(DemoProposal, OnlyAFirstStartWithTheDeviceAndNoDefaultsProposesTheDemo)
{
    const TProposalCase& c = GetParam();
    std::unique_ptr<TSimSynthVirtualPeer> synth;
    if (c.deviceThere)
        synth = std::make_unique<TSimSynthVirtualPeer>();
    // The file is named after the case.
    const std::unique_ptr<TSetupPreferences> prefs = preferences(QStringLiteral("%1.ini").arg(c.what));
    if (c.shownBefore)
        prefs->current().setValue(NS_DemoWorkspace::kShownKey, true);
    if (c.defaultsBefore)
        prefs->setDefaultWorkspace({{QStringLiteral("{00000000-0000-0000-0000-000000000001}"), "Mine", "Mine"}});
    CWorkspace workspace;
    const NS_DemoWorkspace::TProposal proposal =
        NS_DemoWorkspace::proposeFirstStart(*prefs, workspace, QStringLiteral("SimSynth"));
    // A proposal counts as made when it is not empty.
    EXPECT_EQ(!proposal.isEmpty(), c.proposed) << c.what;
    // Across the four cases the shown flag ends true except where the user already had defaults.
    EXPECT_EQ(prefs->current().value(NS_DemoWorkspace::kShownKey).toBool(), c.shownAfter) << c.what;
    // Defaults stay the user's: none is stored, one of the user's own is left as it was.
    EXPECT_EQ(prefs->hasDefaultWorkspace(), c.defaultsBefore) << c.what;
    EXPECT_FALSE(prefs->hasDefaultMIDIPorts()) << c.what;
    if (c.defaultsBefore) {
        ASSERT_EQ(prefs->defaultWorkspace().size(), 1);
        EXPECT_EQ(prefs->defaultWorkspace().first().name, QStringLiteral("Mine"));
    }
    if (!c.proposed)
        return;
    // The proposal names both demo components and, in each direction, a port whose friendly name
    // is SimSynth.
    EXPECT_EQ(proposal.plugins, kDemo);
    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    for (int direction : {0, 1})
        EXPECT_EQ(ports->systemRegistry()->friendlyName(proposal.ports[direction]), QStringLiteral("SimSynth"));
    // The next start is not offered it again.
    EXPECT_TRUE(NS_DemoWorkspace::proposeFirstStart(*prefs, workspace, QStringLiteral("SimSynth")).isEmpty());
}

// Each case's `what` becomes its test name.
INSTANTIATE_TEST_SUITE_P(Cases, DemoProposal,
                         ::testing::Values(TProposalCase{"first_start", false, false, true, true, true},
                                           TProposalCase{"shown_before", true, false, true, false, true},
                                           TProposalCase{"defaults_of_the_user", false, true, true, false, false},
                                           TProposalCase{"no_simulated_device", false, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.what); });

namespace {

// How the scripted Setup dialog is left: OK, Cancel, or removing the first pending entry, the
// librarian in kDemo's order, before OK.
enum class TUserAction { Ok, Cancel, RemoveLibrarianThenOk };

struct TSessionCase {
    const char* what;
    bool secondStart;          // the demo was already offered at an earlier start
    TUserAction action;
    QStringList pending;       // the Setup dialog's Workspace list as it opens
    QStringList components;    // the Workspace afterwards
};

class FirstSession : public DemoWorkspace, public ::testing::WithParamInterface<TSessionCase> {};

// True when a ticked row in that direction's port tree has a first column starting with the name.
bool ticked(SetupDlg& dlg, int direction, const QString& name)
{
    for (int row = 0; row < dlg.portsView(direction)->topLevelItemCount(); ++row)
        if (MidiPortsCheckListItem* item = dlg.portItem(direction, row); item && item->isOn())
            if (item->text(0).startsWith(name))
                return true;
    return false;
}

QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// The first session always opens Setup. At the first start it holds the demo as pending
// choices (nothing made yet); what the user does with them decides the Workspace.
TEST_P(FirstSession, OpensSetupWithTheDemoProposedAndTheUserDecides)
{
    const TSessionCase& c = GetParam();
    // SimSynth, the scripted prompter and the window exist before the proposal is made, so the
    // proposal can find SimSynth's ports.
    TSimSynthVirtualPeer synth;
    TScriptedPrompter prompter;
    ApplicationWindow window;
    {
        // For a second start the second call returns an empty proposal, because the first set the
        // shown flag; these preferences are gone before the session starts.
        TSetupPreferences prefs;
        NS_DemoWorkspace::TProposal proposal = NS_DemoWorkspace::proposeFirstStart(prefs, *window.workspace(), synth.name());
        if (c.secondStart)
            proposal = NS_DemoWorkspace::proposeFirstStart(prefs, *window.workspace(), synth.name());
        window.proposeAtNextSetup(proposal);
    }
    QStringList pending;
    int madeWhileOpen = -1;
    bool inTicked = false, outTicked = false;
    QString page;
    // Stands in for every modal dialog; any other dialog is rejected, and for Setup it records the
    // pending list, the component count, SimSynth's tick in both directions and the open tab
    // before acting.
    prompter.onDialog = [&](QDialog& dialog) {
        SetupDlg& dlg = *window.setupDialog();
        if (&dialog != &dlg)
            return int(QDialog::Rejected);
        dialog.show();
        QListWidget* list = dlg.selectedList();
        pending = texts(list);
        madeWhileOpen = int(window.wrappers().size());
        inTicked = ticked(dlg, 0, synth.name());
        outTicked = ticked(dlg, 1, synth.name());
        page = dlg.findChild<QTabWidget*>("setupTab")->currentWidget()->objectName();
        if (c.action == TUserAction::RemoveLibrarianThenOk) {
            list->clearSelection();
            if (QListWidgetItem* first = list->item(0))
                first->setSelected(true);
            dlg.findChild<QPushButton*>("removeButton")->click();
        }
        // The click sets the dialog's result, which is returned as if exec had ended.
        dlg.findChild<QPushButton*>(c.action == TUserAction::Cancel ? "buttonCancel" : "buttonOk")->click();
        dialog.hide();
        return dialog.result();
    };

    window.yNewSession();

    // Exactly one dialog and no messages: taking the demo asks nothing further.
    ASSERT_EQ(prompter.dialogs.size(), 1) << c.what; // Setup, and nothing else
    EXPECT_TRUE(prompter.dialogs.first().startsWith(QStringLiteral("Setup for "))) << c.what;
    EXPECT_EQ(page, QStringLiteral("modifyWorkspaceWidget")) << c.what;
    EXPECT_EQ(pending, c.pending) << c.what;
    // Components are made only once the dialog closes, never while the pending choices are shown.
    EXPECT_EQ(madeWhileOpen, 0) << c.what;
    EXPECT_EQ(inTicked, !c.secondStart) << c.what;
    EXPECT_EQ(outTicked, !c.secondStart) << c.what;
    EXPECT_TRUE(prompter.shown.isEmpty()) << c.what;

    QStringList names;
    for (CKAVWrapper* w : window.workspace()->wrappers())
        names.append(w->componentName());
    EXPECT_EQ(names, c.components) << c.what;

    TVirtualMIDIPortAccessor* ports = window.workspace()->virtualPorts();
    // Ports are mapped only when a demo was proposed and not cancelled; removing the librarian
    // keeps the mapping.
    const bool mapped = c.action != TUserAction::Cancel && !c.secondStart;
    ASSERT_EQ(ports->wsPorts(0).size(), mapped ? 1 : 0) << c.what;
    ASSERT_EQ(ports->wsPorts(1).size(), mapped ? 1 : 0) << c.what;
    if (mapped)
        for (int direction : {0, 1})
            EXPECT_EQ(ports->systemRegistry()->friendlyName(ports->ws2sysPort(direction, ports->wsPorts(direction).first())),
                      synth.name()) << c.what;
    // With the librarian kept, the nickname of the first Workspace input port must include its
    // component and port names.
    if (c.components.contains(QStringLiteral("SysEx Librarian"))) {
        QString nickname;
        ports->appendCompNames2PortName(ports->wsPorts(0).first(), nickname);
        EXPECT_TRUE(nickname.contains(QStringLiteral("SysEx Librarian Librarian In"))) << nickname.toStdString();
    }

    // Taking the demo is not storing it as the user's default.
    TSetupPreferences after;
    EXPECT_FALSE(after.hasDefaultWorkspace()) << c.what;
    EXPECT_FALSE(after.hasDefaultMIDIPorts()) << c.what;
}

// Four sessions: accept, cancel, remove the librarian then accept, and a second start where
// nothing is pending or mapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstSession,
    ::testing::Values(TSessionCase{"ok_takes_the_demo", false, TUserAction::Ok, kDemo, kDemo},
                      TSessionCase{"cancel_leaves_it_empty", false, TUserAction::Cancel, kDemo, {}},
                      TSessionCase{"a_removal_is_kept", false, TUserAction::RemoveLibrarianThenOk, kDemo,
                                   {"Generic Synth Editor"}},
                      TSessionCase{"second_start_proposes_nothing", true, TUserAction::Ok, {}, {}}),
    [](const auto& info) { return std::string(info.param.what); });
