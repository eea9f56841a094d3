// The Setup dialog's MIDI ports page through the real main window: the page's changed flag,
// applying the ticked ports, default ports stored, recalled, missing or failing at a new
// session, "Find Devices" and the port speeds.
#include "TSetupFixture.h"

#include "CFindDevicesDlg.h"

#include <kav/KAVMIDIIdentity.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>

namespace {
// Warnings gathered while collectWarning is the installed handler; the test that uses it clears
// the list first and restores the previous handler straight after, so nothing is carried between
// tests.
QStringList s_warnings;
// Keeps only QtWarningMsg texts; messages of any other type are not recorded here and are not
// passed on to the previous handler.
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        s_warnings << text;
}
} // namespace

// Filling both trees leaves the page unchanged and Apply off. Ticking one input turns Apply on and
// marks the page changed. Cancel then leaves the Workspace with no ports and clears the flag
// again.
TEST_F(SetupFixture, FillingThePortListsChangesNothingTickingAPortDoes)
{
    makeWindow();
    QStringList outputs, inputs;
    bool applyBefore = true, applyAfter = false, changed = false;
    // Actions taken on the open Setup dialog; the value returned is the result the dialog ends
    // with.
    steps = [&] {
        // View 1 is the output tree and view 0 the input tree, as the header checks below confirm.
        for (int row = 0; row < dlg().portsView(1)->topLevelItemCount(); ++row)
            outputs << dlg().portItem(1, row)->text(0);
        for (int row = 0; row < dlg().portsView(0)->topLevelItemCount(); ++row)
            inputs << dlg().portItem(0, row)->text(0);
        // Read before any tick, so it shows the state right after the lists were filled.
        applyBefore = button("buttonApply")->isEnabled();
        port(0, "In B")->setOn(true);
        applyAfter = button("buttonApply")->isEnabled();
        changed = dlg().midiPortsPageChanged();
        // The changed flag is read before Cancel, because once the dialog is cancelled the flag is
        // false again (checked on the last line).
        button("buttonCancel")->click();
        return dlg().result();
    };
    // With no default Workspace stored, the first session opens Setup, which runs steps.
    window->yNewSession();
    EXPECT_EQ(outputs, QStringList({"Out X", "Out Y"}));
    EXPECT_EQ(inputs, QStringList({"In A", "In B"}));
    EXPECT_EQ(dlg().portsView(0)->headerItem()->text(0), "Input Ports");
    EXPECT_EQ(dlg().portsView(1)->headerItem()->text(0), "Output Ports");
    EXPECT_FALSE(applyBefore);
    EXPECT_TRUE(applyAfter);
    EXPECT_TRUE(changed);
    // selectedPortNames reads the Workspace's ports and not the dialog's ticks, so the cancelled
    // tick of "In B" must not show up here.
    EXPECT_TRUE(selectedPortNames(0).isEmpty()); // cancelled
    EXPECT_FALSE(dlg().midiPortsPageChanged());
}

// One input and one output are ticked and OK is pressed. They become the Workspace ports and the
// document is dirty. Opening Setup again shows exactly that selection ticked.
TEST_F(SetupFixture, TickedPortsBecomeTheWorkspacePortsWhenApplied)
{
    makeWindow();
    window->yNewSession();
    // steps is set only after the first session, so the doSetup below is the call that runs it.
    steps = [&] {
        dlg().showMIDIPortsPage();
        port(0, "In A")->setOn(true);
        port(1, "Out Y")->setOn(true);
        button("buttonOk")->click();
        return dlg().result();
    };
    window->doSetup();
    EXPECT_EQ(selectedPortNames(0), QStringList{"In A"});
    EXPECT_EQ(selectedPortNames(1), QStringList{"Out Y"});
    EXPECT_TRUE(window->documentDirty());

    // Opened again, the page shows the selection.
    bool inA = false, outX = true;
    // This pass only reads the ticks and cancels, so what it sees is what the OK above applied.
    steps = [&] {
        inA = port(0, "In A")->isOn();
        outX = port(1, "Out X")->isOn();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->doSetup();
    EXPECT_TRUE(inA);
    EXPECT_FALSE(outX);
}

// The input rows are rebuilt with one row that carries component names, and an output is ticked.
// Set Default then stores each group's ids and plain names, and Recall turns on without the dialog
// closing.
TEST_F(SetupFixture, SetDefaultStoresTheTickedPortsUnderTheirPlainNames)
{
    makeWindow();
    bool recallBefore = true, recallAfter = false;
    steps = [&] {
        recallBefore = button("buttonRecallMP")->isEnabled();
        // A row carries the names of the components using the port.
        QList<QUuid> ids{sysPort(0, "In A"), sysPort(0, "In B")};
        QStringList names{"In A [Console, Synth]", "In B"};
        QList<int> selected{0};
        // ids and names pair by position, and selected lists the row positions to tick, so only
        // row 0, "In A [Console, Synth]", is ticked.
        dlg().rebuildMIDIPorts(0, ids, names, selected);
        port(1, "Out X")->setOn(true);
        // Only ticked rows are stored, so "In B" is left out, and the bracketed component list is
        // cut from "In A".
        button("buttonSetDefaultMP")->click();
        recallAfter = button("buttonRecallMP")->isEnabled();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->yNewSession();
    EXPECT_FALSE(recallBefore);
    EXPECT_TRUE(recallAfter);
    auto prefs = current();
    EXPECT_EQ(prefs->value("/preferences/midiPortsPage/InputPorts/ids").toStringList(),
              QStringList{sysPort(0, "In A").toString()});
    EXPECT_EQ(prefs->value("/preferences/midiPortsPage/InputPorts/descriptors").toStringList(), QStringList{"In A"});
    EXPECT_EQ(prefs->value("/preferences/midiPortsPage/OutputPorts/ids").toStringList(),
              QStringList{sysPort(1, "Out X").toString()});
    EXPECT_EQ(prefs->value("/preferences/midiPortsPage/OutputPorts/descriptors").toStringList(), QStringList{"Out X"});
}

// Defaults name one present and one absent input, one output and a one-component Workspace. The
// second session opens the present ports and builds the component without showing Setup. The
// absent port is named by its stored name in a single warning.
TEST_F(SetupFixture, ANewSessionOpensTheDefaultPortsAndNamesTheMissingOnes)
{
    makeWindow();
    window->yNewSession();
    auto prefs = current();
    prefs->setValue("/preferences/midiPortsPage/InputPorts/ids",
                    QStringList({sysPort(0, "In A").toString(), QUuid::createUuid().toString()}));
    prefs->setValue("/preferences/midiPortsPage/InputPorts/descriptors", QStringList({"In A", "Gone In"}));
    prefs->setValue("/preferences/midiPortsPage/OutputPorts/ids", QStringList{sysPort(1, "Out Y").toString()});
    prefs->setValue("/preferences/midiPortsPage/OutputPorts/descriptors", QStringList{"Out Y"});
    prefs->setValue("/preferences/workspacePage/ids", QStringList{probeClsid()});
    prefs->setValue("/preferences/workspacePage/descriptors", QStringList{"Synth"});
    // sync flushes the values to the file, so any other settings object on the same file reads
    // them.
    prefs->sync();
    // Forgets the messages shown during the first session, so only the second session's are
    // checked.
    prompter.shown.clear();

    window->newSession();
    EXPECT_EQ(warnings(), QStringList{"Following MIDI ports are unavailable.\nInput:\nGone In"});
    EXPECT_EQ(selectedPortNames(0), QStringList{"In A"});
    EXPECT_EQ(selectedPortNames(1), QStringList{"Out Y"});
    EXPECT_EQ(components(), QStringList{"Synth"});
    EXPECT_EQ(setupRuns, 1); // only the first session's: everything could be opened now
}

// The output default exists when the window is made but is gone before the session, so opening it
// fails. The session still builds the Workspace, then shows Setup on the ports page with the page
// marked changed, and one warning naming "Out Z".
TEST_F(SetupFixture, ADefaultPortThatCannotBeOpenedShowsTheMidiPortsPageFirst)
{
    // Added before makeWindow so the program lists the port and sysPort can give its identifier
    // below.
    const int gone = service.addDestination("Out Z");
    makeWindow();
    current()->setValue("/preferences/midiPortsPage/OutputPorts/ids", QStringList{sysPort(1, "Out Z").toString()});
    current()->setValue("/preferences/midiPortsPage/OutputPorts/descriptors", QStringList{"Out Z"});
    current()->setValue("/preferences/workspacePage/ids", QStringList{probeClsid()});
    current()->setValue("/preferences/workspacePage/descriptors", QStringList{"Synth"});
    current()->sync();
    // The device goes away after the program listed it: opening it fails.
    service.removePort(gone);

    bool pageChanged = false;
    steps = [&] {
        // Read inside the dialog because cancelling clears the flag.
        pageChanged = dlg().midiPortsPageChanged();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->yNewSession();
    EXPECT_EQ(components(), QStringList{"Synth"});
    EXPECT_EQ(setupRuns, 1);
    EXPECT_EQ(shownPage, "midiPortsWidget");
    EXPECT_TRUE(pageChanged);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].startsWith("Following MIDI ports can not be opened at this time.")) << qPrintable(warnings()[0]);
    EXPECT_TRUE(warnings()[0].contains("Out Z"));
}

// The stored inputs have two ids but only one name. Recall still ticks both ports, and exactly one
// warning carrying this assertion text is expected while the handler is installed.
TEST_F(SetupFixture, DefaultPortListsOfDifferentLengthsWarnAndStillTickThePortsFound)
{
    makeWindow();
    window->yNewSession();
    current()->setValue("/preferences/midiPortsPage/InputPorts/ids",
                        QStringList({sysPort(0, "In A").toString(), sysPort(0, "In B").toString()}));
    current()->setValue("/preferences/midiPortsPage/InputPorts/descriptors", QStringList{"In A"});
    current()->sync();
    s_warnings.clear();
    // The handler is installed only around doSetup and the previous one is put back straight after
    // it.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    bool inA = false, inB = false;
    steps = [&] {
        // Stored behind the dialog's back, after it was made: the button knows it now.
        button("buttonRecallMP")->click();
        // Both are ticked although the second id has no name at its position: ticking goes by id.
        inA = port(0, "In A")->isOn();
        inB = port(0, "In B")->isOn();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->doSetup();
    qInstallMessageHandler(previous);
    // Only the text up to the opening parenthesis is matched, so the position that follows it does
    // not affect the check.
    const QString expected = "ASSERT: \"qslDefUuids.count() == qslDefNames.count()\" in ui_setup.ui (";
    // filter keeps each collected warning containing expected; exactly one is required, and on
    // failure the whole list is printed.
    EXPECT_EQ(s_warnings.filter(expected).size(), 1) << qPrintable(s_warnings.join('\n'));
    EXPECT_TRUE(inA);
    EXPECT_TRUE(inB);
}

// A simulated device answers on "Synth". Find Devices asks each ticked output and lists each
// answer or "(no answer)". It ticks the matching input only when its tick button is pressed, which
// turns Apply on but applies nothing.
TEST_F(SetupFixture, FindDevicesListsWhoAnsweredWhereAndTicksOnlyWhenAsked)
{
    // The first six bytes of kMIDIIdentityRequest; the simulated device is registered with this
    // request and the reply to give for it.
    const QByteArray request(reinterpret_cast<const char*>(NS_KAV::kMIDIIdentityRequest), 6);
    const QByteArray reply("\xF0\x7E\x00\x06\x02\x43\x00\x41\x23\x05\x01\x00\x00\x00\xF7", 15);
    service.addSimulatedDevice("Synth", request, reply);
    makeWindow();
    window->yNewSession();

    QList<QStringList> rows;
    QString status;
    bool tickedBeforeAsking = true, inputTicked = false, applyEnabled = false;
    // Handles any other dialog opened while Setup is up; anything that is not the Find Devices
    // dialog is rejected at once.
    other = [&](QDialog& dialog) {
        auto* find = dynamic_cast<CFindDevicesDlg*>(&dialog);
        if (!find)
            return int(QDialog::Rejected);
        // The search runs while events are processed. The loop waits until the finder stops, or at
        // most 30 seconds, so the results tree is complete before it is read.
        const QDeadlineTimer deadline(30000);
        while (find->finder().isRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        for (int i = 0; i < find->results()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = find->results()->topLevelItem(i);
            rows << QStringList{item->text(0), item->text(1), item->text(2)};
        }
        status = find->status()->text();
        // Read before the tick button to show that listing the answers alone ticks nothing.
        tickedBeforeAsking = port(0, "Synth")->isOn();
        find->tickButton()->click();
        return int(QDialog::Accepted);
    };
    steps = [&] {
        // Only ticked outputs are asked, which is why the status counts two ports and "Out Y" has
        // no row.
        port(1, "Synth")->setOn(true);
        port(1, "Out X")->setOn(true);
        button("buttonFindDevices")->click();
        inputTicked = port(0, "Synth")->isOn();
        applyEnabled = button("buttonApply")->isEnabled();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->doSetup();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({"Synth", "Synth", "Yamaha, family 0x2080, model 0x02A3, version 1.0.0.0"}));
    EXPECT_EQ(rows[1], QStringList({"Out X", "(no answer)", ""}));
    EXPECT_EQ(status, "Asked 2 output port(s); 1 answer(s).");
    EXPECT_FALSE(tickedBeforeAsking);
    EXPECT_TRUE(inputTicked);
    EXPECT_TRUE(applyEnabled);
    // Nothing was applied: the Workspace ports stay as they were.
    EXPECT_TRUE(selectedPortNames(0).isEmpty());
}

// Port Speeds opens a separate dialog. Here it is seen only through other, which records its
// window title and rejects it.
TEST_F(SetupFixture, ThePortsPageReachesThePortSpeeds)
{
    makeWindow();
    window->yNewSession();
    QStringList otherDialogs;
    other = [&](QDialog& dialog) {
        otherDialogs << dialog.windowTitle();
        return int(QDialog::Rejected);
    };
    steps = [&] {
        button("buttonPortSpeeds")->click();
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->doSetup();
    EXPECT_EQ(otherDialogs, QStringList{"MIDI Service and Port Speeds"});
}
