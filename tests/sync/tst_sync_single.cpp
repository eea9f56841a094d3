// Ravuz Uzuvuv of one component, choosing and confirming, the run after opening a document.

#include "TSyncFixture.h"

#include "SetupDlg.h"

#include <QMenu>

// onGroup receives each group's dialog and returns the dialog's result; runDialog runs the dialog
// until it closes. The component here succeeds, so the dialog must close by itself with Accepted.
// The row then shows "Done", visible but disabled.
TEST_F(SyncFixture, OneSucceedingComponentClosesTheDialogByItself)
{
    add("A", "progress=thread;text=Sending bank 1");
    int result = -1;
    onGroup = [&](CSyncMainDlg* dialog, int) {
        EXPECT_EQ(dialog->bar()->buttonCancel->text(), "Cancel");
        result = runDialog(dialog);
        return result;
    };
    runAll();

    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(shot.rows.size(), 1);
    EXPECT_EQ(shot.rows[0].button, "Done");
    EXPECT_TRUE(shot.rows[0].buttonVisible);
    EXPECT_FALSE(shot.rows[0].buttonEnabled);
    EXPECT_EQ(shot.rows[0].label, "Sending bank 1"); // reported from the component's own thread
    // A run started with no special confirmation reaches the component as direction=1 with mask 0.
    EXPECT_TRUE(probe.log().contains("A MPSynchronize(direction=1, mask=0)"));
}

TEST_F(SyncFixture, OneFailingComponentShowsOkAndTheDialogStaysOpen)
{
    // The result=42 script makes the component fail, and the row label then carries the device
    // message built from that number.
    add("A", "result=42");
    bool stayedOpen = false;
    int result = -1;
    onGroup = [&](CSyncMainDlg* dialog, int) {
        // runDialog waits until the first lambda holds, which is when the bar's button reads "OK".
        // The second lambda then records that the dialog is still visible with the row marked
        // Failed, and clicks OK to close it. The result is therefore Rejected, with Continue never
        // shown.
        result = runDialog(
            dialog, [&] { return dialog->bar()->buttonCancel->text() == "OK"; },
            [&] {
                stayedOpen = dialog->isVisible() && dialog->rows()[0]->buttonCancel->text() == "Failed";
                dialog->bar()->buttonCancel->click();
            });
        return result;
    };
    runAll();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(shot.continueVisible);
    ASSERT_EQ(shot.rows.size(), 1);
    EXPECT_EQ(shot.rows[0].label, "Device 42 did not answer");
}

TEST_F(SyncFixture, NullProgressTextClearsTheStepLine)
{
    // The progress=null script reports a null text pointer. The step line ends empty, and the
    // component still finishes as Done.
    add("A", "progress=null");
    runAll();
    ASSERT_EQ(shot.rows.size(), 1);
    EXPECT_EQ(shot.rows[0].label, "");
    EXPECT_EQ(shot.rows[0].button, "Done");
}

TEST_F(SyncFixture, FromHardwareChosenInTheConfirmationGoesToTheComponent)
{
    // Mask 3 sets bits 0 and 1. With the list All|Patches|Global, the confirmation shows "Patches,
    // Global", so bit 0 maps to the second name and bit 1 to the third. The same mask reaches
    // MPSynchronize as mask=3 with direction=0.
    add("A", "optionList=All|Patches|Global;optionMask=3;selectionMode=-1");
    window->wrappers().first()->setOptionMask(3);
    confirmFromHardware = true;
    runAll();
    EXPECT_EQ(confirmTitle, "Confirm Ravuz Uzuvuv Synchronization");
    EXPECT_TRUE(confirmToHardware);
    EXPECT_EQ(confirmLines, QStringList{"A - Patches, Global"});
    EXPECT_TRUE(probe.log().contains("A MPSynchronize(direction=0, mask=3)"));
    EXPECT_EQ(shot.title, "Synchronization Progress - From Hardware");
}

TEST_F(SyncFixture, DeclinedConfirmationRunsNothing)
{
    add("A");
    // Declining the confirmation shows it once, runs no group and sends no MPSynchronize.
    confirmAnswer = QDialog::Rejected;
    runAll();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(groupsRun, 0);
    EXPECT_TRUE(probe.lines("MPSynchronize").isEmpty());
}

TEST_F(SyncFixture, MenuSkipsDisabledComponentsButSynchronizeRunsOne)
{
    CKAVWrapper* a = add("A");
    add("B");
    // A has Ravuz Uzuvuv disabled, so the run over the whole Workspace confirms only B.
    a->setRecallEnabled(false);
    runAll();
    EXPECT_EQ(confirmLines, QStringList{"B"});

    // This runner picks "Synchronize..." from A's context menu. It is cleared again right after,
    // so later menus do not choose anything by themselves.
    ApplicationWindow::setMenuRunner([](QMenu* menu, const QPoint&) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == "Synchronize...")
                return action;
        return nullptr;
    });
    window->handle_contextMenuRequested(a, QPoint(5, 5));
    ApplicationWindow::setMenuRunner({});
    EXPECT_EQ(confirmTitle, "Confirm Synchronization");
    // A run started from the menu confirms and synchronizes A, even though A is disabled, and uses
    // the plain "Confirm Synchronization" title.
    EXPECT_EQ(confirmLines, QStringList{"A"});
    EXPECT_EQ(probe.lines("A MPSynchronize").size(), 1);
}

TEST_F(SyncFixture, ComponentWithoutTheInterfaceFailsVisibly)
{
    // A component from the kNoSetup bundle has no totalRecall interface, which the second
    // assertion checks.
    CKAVWrapper* plain = add("Plain", QString(), TestBundles::kNoSetup);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->totalRecall(), nullptr);
    onGroup = [&](CSyncMainDlg* dialog, int) {
        return runDialog(dialog, [&] { return dialog->bar()->buttonCancel->text() == "OK"; },
                         [&] { dialog->bar()->buttonCancel->click(); });
    };
    // The component is run directly with afterLoad false. Its row must show Failed, and its label
    // must show E_NOTIMPL as a number.
    window->totalRecall(window->winId(), plain, QString(), true, false);
    ASSERT_EQ(shot.rows.size(), 1);
    EXPECT_EQ(shot.rows[0].button, "Failed");
    EXPECT_EQ(shot.rows[0].label, QString::number(E_NOTIMPL));
}

// Off-line components: Yes takes them, No leaves them out; with none left the user is told,
// after opening a document only when a component was declined.
struct TOfflineCase
{
    const char* name;
    bool afterLoad;
    bool offline;
    bool enabled;
    int answer; // 0 Yes, 1 No, -1 no question expected
    // runs: a confirmation is expected; message: the "no available components" warning is
    // expected.
    bool runs;
    bool message;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const TOfflineCase& c, std::ostream* os) { *os << c.name; }

class SyncOffline : public SyncFixture, public ::testing::WithParamInterface<TOfflineCase> {};

TEST_P(SyncOffline, Rule)
{
    const TOfflineCase c = GetParam();
    CKAVWrapper* a = add("A", c.offline ? "offline=1" : "");
    a->setRecallEnabled(c.enabled);
    // An answer is queued only when a question is expected. At the end, prompter.unexpected must
    // still be 0.
    if (c.answer >= 0)
        prompter.answer(c.answer);
    // A run over the whole Workspace (null wrapper); c.afterLoad says whether it follows opening a
    // document.
    window->totalRecall(window->winId(), nullptr, QString(), true, c.afterLoad);

    QStringList questions, warnings;
    for (const TShownPrompt& p : prompter.shown) {
        if (p.kind == "question") {
            questions << p.text;
            EXPECT_EQ(p.caption, "VELMAR Mixwarden - Offline Override?");
            EXPECT_EQ(p.buttons.size(), 2);
        } else if (p.kind == "warning") {
            warnings << p.text;
            EXPECT_EQ(p.caption, "VELMAR Mixwarden");
        }
    }
    EXPECT_EQ(questions.size(), c.answer >= 0 ? 1 : 0);
    if (!questions.isEmpty()) {
        EXPECT_EQ(questions[0], "A component called A is set to off-line editing mode.\n"
                                "Do you want to override this setting?");
    }
    EXPECT_EQ(confirmations, c.runs ? 1 : 0);
    EXPECT_EQ(warnings, c.message ? QStringList{"There are no available components supporting Ravuz Uzuvuv in your Workspace."}
                                  : QStringList{});
    EXPECT_EQ(prompter.unexpected, 0);
}

// Traced from the rows: a declined off-line component gives the warning whether or not a document
// was just opened. When nothing is enabled, the warning appears only on a run that does not follow
// opening a document.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncOffline,
    ::testing::Values(TOfflineCase{"OverrideYes", false, true, true, 0, true, false},
                      TOfflineCase{"DeclinedOnly", false, true, true, 1, false, true},
                      TOfflineCase{"DeclinedOnlyAfterLoad", true, true, true, 1, false, true},
                      TOfflineCase{"NoneEnabled", false, false, false, -1, false, true},
                      TOfflineCase{"NoneEnabledAfterLoad", true, false, false, -1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncFixture, OpeningADocumentRunsRavuzUzuvuvAfterwards)
{
    // The run after opening a document relies on the setup dialog's auto-sync setting being on.
    ASSERT_TRUE(window->setupDialog() && window->setupDialog()->isAutoSync());
    add("A", "offline=1");
    const QString file = m_config.filePath("sync.MWD");
    // Answers the save dialog with a path inside the temporary config folder, so the document is
    // written there.
    prompter.answerFile(file);
    window->doSaveAs();
    ASSERT_TRUE(QFile::exists(file));

    // The reloaded component starts off-line too; declining it must be reported.
    probe.script(nullptr, "offline=1");
    prompter.answerFile(file);
    prompter.answer(1); // No to the override
    window->doLoad();
    // The run after loading comes through the event loop, so events are processed in waits of up
    // to 50 ms until a warning appears or 30 seconds pass.
    const QDeadlineTimer deadline(30000);
    auto warned = [&] {
        for (const TShownPrompt& p : prompter.shown)
            if (p.kind == "warning")
                return true;
        return false;
    };
    while (!warned() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(warned());
    // The warning is the last prompt shown, and with the override declined no confirmation
    // follows.
    EXPECT_EQ(prompter.shown.last().text, "There are no available components supporting Ravuz Uzuvuv in your Workspace.");
    EXPECT_EQ(confirmations, 0);
}
