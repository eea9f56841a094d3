// Ravuz Uzuvuv through the main window with real probe components on real worker threads:
// order of groups, components of a group side by side, cancelling, "Continue".

#include "TSyncFixture.h"

#include <atomic>
#include <thread>

// Groups run highest first: A and C (group 5) share the first run, B (group 2) the second, and D,
// whose option query fails, a last run of its own.
TEST_F(SyncFixture, GroupsRunHighestFirstSideBySideAndAFailedQueryRunsLast)
{
    CKAVWrapper* a = add("A", "group=5;wait=release");
    CKAVWrapper* b = add("B", "group=2");
    CKAVWrapper* c = add("C", "group=5;wait=release");
    add("D", "options=fail");
    QList<QStringList> started;
    onGroup = [&](CSyncMainDlg* dialog, int group) {
        if (group == 0) {
            // Both transfers of group 5 are running at once before either may end.
            EXPECT_TRUE(probe.waitFor("A MPSynchronize"));
            EXPECT_TRUE(probe.waitFor("C MPSynchronize"));
            // The log keeps growing, so started receives 2, then 3, then 4 MPSynchronize lines,
            // which the size checks below rely on.
            started << probe.lines("MPSynchronize");
            // If A and C ran one after the other, C could not start before A's release, and
            // waitFor for C would time out.
            probe.release(a->component());
            probe.release(c->component());
        } else {
            // Later runs only wait for the return, since neither B nor D waits for a release.
            EXPECT_TRUE(probe.waitFor(group == 1 ? "B returns" : "D returns"));
            started << probe.lines("MPSynchronize");
        }
        return runDialog(dialog);
    };
    runAll();

    // The confirmation lists components in the order they were added, while the rows below come in
    // run order.
    EXPECT_EQ(confirmLines, (QStringList{"A", "B", "C", "D"}));
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started[0].size(), 2);
    EXPECT_EQ(started[1].size(), 3);
    EXPECT_TRUE(started[1].last().startsWith("B "));
    EXPECT_EQ(started[2].size(), 4);
    EXPECT_TRUE(started[2].last().startsWith("D "));
    ASSERT_EQ(shot.rows.size(), 4);
    QStringList order;
    for (const TRowShot& row : shot.rows) {
        order << row.name;
        EXPECT_EQ(row.button, "Done") << row.name.toStdString();
        EXPECT_FALSE(row.buttonEnabled);
    }
    EXPECT_EQ(order, (QStringList{"A", "C", "B", "D"}));
    EXPECT_EQ(shot.title, "Synchronization Progress - To Hardware");
    // After a finished run the wrapper no longer holds a worker thread.
    EXPECT_EQ(b->syncThread(), nullptr);
}

// Cancelling during the first run waits for both of its transfers, including A, which ignores the
// request, and never starts B's group.
TEST_F(SyncFixture, CancelRavuzUzuvuvWaitsForTheGroupAndNeverStartsTheNext)
{
    CKAVWrapper* a = add("A", "group=5;wait=cancel;ignoreCancel=1");
    add("C", "group=5;wait=cancel");
    add("B", "group=2");
    // A separate thread must release A because the main thread is blocked in dialog->exec().
    std::thread releaser;
    // Atomic because releaser writes it while the main thread reads it after runAll.
    std::atomic<bool> released{false};
    onGroup = [&](CSyncMainDlg* dialog, int group) {
        EXPECT_EQ(group, 0);
        EXPECT_TRUE(probe.waitFor("A MPSynchronize"));
        EXPECT_TRUE(probe.waitFor("C MPSynchronize"));
        // A goes on after being asked to stop; it is let go only once C has ended, so the
        // engine must really wait for it.
        releaser = std::thread([&] {
            EXPECT_TRUE(probe.waitFor("A MPCancelSynchronize"));
            EXPECT_TRUE(probe.waitFor("C returns"));
            released = true;
            probe.release(a->component());
        });
        // The zero-timeout single shot makes the click happen inside exec()'s event loop, once the
        // dialog is running.
        QTimer::singleShot(0, dialog->bar()->buttonCancel, &QPushButton::click);
        // Called directly, without runDialog's 30 s deadline.
        return dialog->exec();
    };
    runAll();
    // Ravuz Uzuvuv only returned once A, which ignored the request for a while, had ended.
    EXPECT_TRUE(released);
    // A still-joinable std::thread would call std::terminate when destroyed.
    releaser.join();

    EXPECT_EQ(groupsRun, 1);
    EXPECT_TRUE(probe.lines("B MPSynchronize").isEmpty());
    const QStringList log = probe.log();
    EXPECT_TRUE(log.contains("A returns 1223"));
    EXPECT_TRUE(log.contains("C returns 1223"));
    ASSERT_EQ(shot.rows.size(), 3);
    EXPECT_EQ(shot.rows[0].button, "Canceled");
    EXPECT_EQ(shot.rows[1].button, "Canceled");
    // Rows follow run order, so rows 0 and 1 are A and C, and row 2 is B.
    EXPECT_FALSE(shot.rows[2].buttonVisible); // B's group never started
    for (CKAVWrapper* wrapper : window->wrappers())
        EXPECT_EQ(wrapper->syncThread(), nullptr);
}

// A row's own cancel button marks that row Canceled even though A then returns 0; only A is asked
// to stop, and B, released afterwards, ends Done.
TEST_F(SyncFixture, OwnCancelButtonEndsCanceledEvenWhenTheComponentThenSucceeds)
{
    add("A", "wait=cancel;cancelResult=0");
    CKAVWrapper* b = add("B", "wait=release");
    onGroup = [&](CSyncMainDlg* dialog, int) {
        EXPECT_TRUE(probe.waitFor("A MPSynchronize"));
        EXPECT_FALSE(dialog->rows()[0]->buttonCancel->isHidden());
        dialog->rows()[0]->buttonCancel->click();
        // Waiting for A to return before releasing B fixes the order, so the row states do not
        // depend on thread timing.
        EXPECT_TRUE(probe.waitFor("A returns 0"));
        probe.release(b->component());
        return runDialog(dialog);
    };
    runAll();

    ASSERT_EQ(shot.rows.size(), 2);
    EXPECT_EQ(shot.rows[0].button, "Canceled");
    EXPECT_EQ(shot.rows[1].button, "Done");
    EXPECT_EQ(probe.lines("MPCancelSynchronize").size(), 1); // only A was asked
}

// A failure in the first group shows Continue, and the second group starts only after Continue is
// clicked.
TEST_F(SyncFixture, FailureInAnEarlierGroupWaitsForContinue)
{
    add("A", "group=5;result=3");
    add("B", "group=2");
    bool continueShown = false;
    onGroup = [&](CSyncMainDlg* dialog, int group) {
        // The condition is polled on each tick until Continue appears; the click is then made from
        // inside the event loop.
        if (group == 0)
            return runDialog(
                dialog, [&] { return !dialog->bar()->buttonContinue->isHidden(); },
                [&] {
                    // Recorded before the click, to show the dialog was still open while Continue
                    // waited.
                    continueShown = dialog->isVisible();
                    dialog->bar()->buttonContinue->click();
                });
        // The same dialog serves the next group, so Continue must be hidden again by the time that
        // group starts.
        EXPECT_TRUE(dialog->bar()->buttonContinue->isHidden()); // hidden again for the next group
        return runDialog(dialog);
    };
    runAll();

    EXPECT_TRUE(continueShown);
    EXPECT_EQ(groupsRun, 2);
    ASSERT_EQ(shot.rows.size(), 2);
    EXPECT_EQ(shot.rows[0].button, "Failed");
    EXPECT_EQ(shot.rows[0].label, "Device 3 did not answer");
    EXPECT_EQ(shot.rows[1].button, "Done");
}

// The abort code a component asks for decides its row (A ends Canceled, B ends Failed with its
// text) even though both components later return 0.
TEST_F(SyncFixture, AbortRequestsEndCanceledOrFailedWithTheComponentsText)
{
    add("A", "abort=1223");
    add("B", "abort=7");
    bool stayedOpen = false;
    onGroup = [&](CSyncMainDlg* dialog, int) {
        return runDialog(
            dialog, [&] { return dialog->bar()->buttonCancel->text() == "OK"; },
            [&] {
                stayedOpen = dialog->isVisible();
                dialog->bar()->buttonCancel->click();
            });
    };
    runAll();

    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(shot.rows.size(), 2);
    EXPECT_EQ(shot.rows[0].button, "Canceled");
    EXPECT_EQ(shot.rows[1].button, "Failed");
    EXPECT_EQ(shot.rows[1].label, "Device 7 did not answer");
    // The components returned success afterwards; the code they asked for wins.
    EXPECT_TRUE(probe.log().contains("A returns 0"));
}

// A second runAll and a recall of A, made while the first run waits, are both ignored: one
// confirmation, one group, one MPSynchronize.
TEST_F(SyncFixture, SecondStartWhileRunningDoesNothing)
{
    CKAVWrapper* a = add("A", "wait=release");
    onGroup = [&](CSyncMainDlg* dialog, int) {
        EXPECT_TRUE(probe.waitFor("A MPSynchronize"));
        runAll(); // e.g. the run after opening a document, due meanwhile
        QList<CKAVWrapper*> again{a};
        window->recall(window->winId(), true, again);
        // Released only after both extra starts, so they happen while the transfer is still
        // running.
        probe.release(a->component());
        return runDialog(dialog);
    };
    runAll();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(groupsRun, 1);
    EXPECT_EQ(probe.lines("MPSynchronize").size(), 1);
}

// Erasing the document during a run asks the running transfers to stop before they return, and the
// next group (C) never starts.
TEST_F(SyncFixture, WorkspaceErasedWhileATransferRunsStopsIt)
{
    add("A", "group=3;wait=cancel");
    add("B", "group=3;wait=cancel");
    add("C", "group=1");
    onGroup = [&](CSyncMainDlg* dialog, int group) {
        EXPECT_EQ(group, 0);
        EXPECT_TRUE(probe.waitFor("A MPSynchronize"));
        EXPECT_TRUE(probe.waitFor("B MPSynchronize"));
        // Done on the main thread inside the group handler, while A and B wait for a cancel.
        window->eraseCurrentDocument(); // an outer host disconnecting, say
        EXPECT_TRUE(window->wrappers().isEmpty());
        return runDialog(dialog);
    };
    runAll();
    const QStringList log = probe.log();
    // Asked to stop by the components' going, not left to run on without them.
    EXPECT_TRUE(log.contains("A MPCancelSynchronize()"));
    EXPECT_TRUE(log.contains("B MPCancelSynchronize()"));
    // contains was checked above, so neither index is -1; their order shows the cancel request
    // came before A's return.
    EXPECT_LT(log.indexOf("A MPCancelSynchronize()"), log.indexOf("A returns 1223"));
    EXPECT_TRUE(probe.lines("C MPSynchronize").isEmpty());
}
