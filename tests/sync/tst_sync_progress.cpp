// The progress handler on its own: reports from the GUI thread and from other threads,
// late reports, the group counter and the bar's rules.

#include "CSyncMainDlg.h"
#include "ClientIMPClientProgressHandler.h"
#include "TGuiThread.h"
#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Marks the test thread as the GUI thread, unless one is already set, before the dialog is built.
// The tests depend on this: a report from this thread is shown at once, while a report from any
// other thread waits for posted events.
class ProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setGuiThreadIfUnset(QThread::currentThread());
        dialog = std::make_unique<CSyncMainDlg>();
        row = dialog->addRow("Synth");
    }
    std::unique_ptr<CSyncMainDlg> dialog;
    singleProgress* row = nullptr;
    // Counts the rows still running in the group; the fixture has one row. A final status counts
    // it down, and a Failed status sets `error`.
    long counter = 1;
    bool error = false;
};

// MPProgress takes a non-const char16_t*, so the string literals are passed through this cast.
char16_t* text16(const char16_t* text) { return const_cast<char16_t*>(text); }

} // namespace

TEST_F(ProgressTest, ReportOnTheGuiThreadShowsAtOnce)
{
    ClientIMPClientProgressHandler handler(row, dialog->bar(), &counter, &error, true);
    // Report 3 of 10 with text, made on the GUI thread: the label, value and maximum all change
    // before the call returns.
    EXPECT_EQ(handler.MPProgress(nullptr, 3, 10, text16(u"Patch 3")), S_OK);
    EXPECT_EQ(row->progressLabel->text(), "Patch 3");
    EXPECT_EQ(row->progresbar->value(), 3);
    EXPECT_EQ(row->progresbar->maximum(), 10);
}

TEST_F(ProgressTest, ReportFromAnotherThreadArrivesAsAnEvent)
{
    ClientIMPClientProgressHandler handler(row, dialog->bar(), &counter, &error, true);
    // A report from a std::thread is not applied directly. Until its event is delivered, the row
    // keeps its initial "Preparing..." text.
    std::thread reporter([&] { handler.MPProgress(nullptr, 1, 4, text16(u"Bank A")); });
    reporter.join();
    EXPECT_EQ(row->progressLabel->text(), "Preparing...");
    // Delivers the queued event on this thread, and only then does the row show the report.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(row->progressLabel->text(), "Bank A");
    EXPECT_EQ(row->progresbar->value(), 1);
}

TEST_F(ProgressTest, ReportForADeletedHandlerOrRowIsDropped)
{
    auto* handler = new ClientIMPClientProgressHandler(row, dialog->bar(), &counter, &error, true);
    // A Done report is queued from another thread, and its handler is deleted before the event is
    // delivered.
    std::thread reporter([&] { handler->reportStatus(TSyncReporter::Done, QString(), 0, 0); });
    reporter.join();
    delete handler;
    // Delivering the event after the delete must neither relabel the row's Cancel button nor count
    // the group down.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(row->buttonCancel->text(), "Cancel");
    EXPECT_EQ(counter, 1);

    ClientIMPClientProgressHandler orphan(row, dialog->bar(), &counter, &error, true);
    // Destroys the dialog and its rows while `orphan` still holds the row pointer. The call below
    // runs on the GUI thread, so it would act at once if it acted at all.
    dialog.reset();
    orphan.UpdateProgress(TSyncReporter::Failed, "gone", 0, 0); // must not touch the row
    EXPECT_EQ(counter, 1);
}

TEST_F(ProgressTest, FinalStatusesCountDownAndDecideTheBar)
{
    // status is what the first row reports, and lastGroup is passed to both handlers. The rest is
    // what is expected afterwards: the row's button text, the bar's Cancel text, whether Continue
    // shows, and the dialog result. For example, Failed in a group that is not the last keeps
    // "Cancel Ravuz Uzuvuv", shows Continue and leaves the result Rejected. Failed in the last
    // group changes the bar to "OK" and hides Continue.
    struct Case
    {
        int status;
        bool lastGroup;
        const char* button;
        const char* bar;
        bool continueShown;
        int result;
    } cases[] = {
        {TSyncReporter::Done, true, "Done", "Cancel Ravuz Uzuvuv", false, QDialog::Accepted},
        {TSyncReporter::Canceled, false, "Canceled", "Cancel Ravuz Uzuvuv", false, QDialog::Accepted},
        {TSyncReporter::Failed, true, "Failed", "OK", false, QDialog::Rejected},
        {TSyncReporter::Failed, false, "Failed", "Cancel Ravuz Uzuvuv", true, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case starts from a new two-row dialog, with Continue hidden, the result set to
        // Rejected and the counter at 2. Any change seen afterwards therefore comes from the
        // handlers.
        dialog = std::make_unique<CSyncMainDlg>();
        singleProgress* first = dialog->addRow("One");
        singleProgress* second = dialog->addRow("Two");
        dialog->bar()->buttonContinue->hide();
        dialog->setResult(QDialog::Rejected);
        counter = 2;
        error = false;
        ClientIMPClientProgressHandler one(first, dialog->bar(), &counter, &error, c.lastGroup);
        ClientIMPClientProgressHandler two(second, dialog->bar(), &counter, &error, c.lastGroup);
        // The second row finishes first, taking the counter from 2 to 1. The first row's status
        // then takes it from 1 to 0, and the bar and the result are checked only after that.
        two.UpdateProgress(TSyncReporter::Done, QString(), 0, 0);
        EXPECT_EQ(counter, 1);
        one.UpdateProgress(c.status, QString(), 0, 0);
        EXPECT_EQ(counter, 0);
        EXPECT_EQ(first->buttonCancel->text(), c.button);
        EXPECT_FALSE(first->buttonCancel->isEnabled());
        EXPECT_EQ(dialog->bar()->buttonCancel->text(), c.bar);
        EXPECT_EQ(!dialog->bar()->buttonContinue->isHidden(), c.continueShown);
        EXPECT_EQ(dialog->result(), c.result);
        // The second row always reports Done, so `error` is set exactly when the first row's
        // status is Failed.
        EXPECT_EQ(error, c.status == TSyncReporter::Failed);
    }
}

TEST_F(ProgressTest, ReportsAfterTheGroupNoLongerCount)
{
    ClientIMPClientProgressHandler handler(row, dialog->bar(), &counter, &error, true);
    // Once detached, a Failed report neither counts the group down nor sets `error`.
    handler.detach();
    handler.UpdateProgress(TSyncReporter::Failed, QString(), 0, 0);
    EXPECT_EQ(counter, 1);
    EXPECT_FALSE(error);
}
