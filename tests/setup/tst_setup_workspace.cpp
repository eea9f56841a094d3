// The Setup dialog's Workspace and preferences pages through the real main window: adding
// and removing components, the default Workspace at a new session, automatic Ravuz Uzuvuv
// after opening a document, the take-over from the older settings location.
#include "TSetupFixture.h"

#include "ConfirmSynchronization.h"
#include "TTotalRecall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace {
// The first two lines of the warning about components that could not be created; the names follow
// after a blank line, since this text already ends in a newline.
const char* const kNotLoaded = "Following component(s) could not be loaded.\n"
                               "Please ensure that you have installed required component(s) correctly.\n";
// The exact confirmation text asked once for each component being removed.
QString removalQuestion(const QString& name)
{
    return QString("Are you sure you want to remove \"%1\" component?\n\n"
                   "Pressing Yes will permanently remove it from your Workspace.")
        .arg(name);
}
} // namespace

// With no default Workspace, the first session opens Setup once, on the Workspace page, titled
// "Setup for" plus the document name. Apply and both Recall buttons are off and the installed list
// is sorted. Cancelling leaves an empty, clean document.
TEST_F(SetupFixture, ANewSessionWithoutDefaultWorkspaceShowsTheWorkspacePage)
{
    makeWindow();
    bool applyEnabled = true, recallWS = true, recallMP = true;
    QStringList installed;
    steps = [&] {
        applyEnabled = button("buttonApply")->isEnabled();
        recallWS = button("buttonRecallWS")->isEnabled();
        recallMP = button("buttonRecallMP")->isEnabled();
        installed = texts(dlg().masterList());
        button("buttonCancel")->click();
        return dlg().result();
    };
    window->yNewSession();
    EXPECT_EQ(setupRuns, 1);
    EXPECT_EQ(shownCaption, "Setup for " + window->documentName());
    EXPECT_EQ(shownPage, "modifyWorkspaceWidget");
    EXPECT_FALSE(applyEnabled);
    EXPECT_FALSE(recallWS);
    EXPECT_FALSE(recallMP);
    EXPECT_EQ(installed, QStringList({"Missing Module", "Probe"})); // sorted
    EXPECT_TRUE(components().isEmpty());
    EXPECT_FALSE(window->documentDirty());
}

// Adding one plug-in three times gives three distinct names by the counting uniqueComponentName
// uses. OK builds all three, dirties the document and asks nothing.
TEST_F(SetupFixture, ThreeAddsGiveNameName2Name3AndOkBuildsThem)
{
    makeWindow();
    QStringList listed;
    bool applyEnabled = false;
    steps = [&] {
        select(dlg().masterList(), {"Probe"});
        for (int i = 0; i < 3; ++i)
            button("addButton")->click();
        listed = texts(dlg().selectedList());
        applyEnabled = button("buttonApply")->isEnabled();
        button("buttonOk")->click();
        return dlg().result();
    };
    window->yNewSession();
    EXPECT_EQ(listed, QStringList({"Probe", "Probe 2", "Probe 3"}));
    EXPECT_TRUE(applyEnabled);
    EXPECT_EQ(components(), QStringList({"Probe", "Probe 2", "Probe 3"}));
    EXPECT_TRUE(window->documentDirty());
    EXPECT_TRUE(questions().isEmpty());
}

// Of two selected plug-ins one cannot be created. Apply builds the other, turns itself off and
// drops the failed entry from the list, and one warning names the failure.
TEST_F(SetupFixture, AComponentThatCannotBeCreatedIsReportedAndTheOthersAreBuilt)
{
    makeWindow();
    steps = [&] {
        select(dlg().masterList(), {"Probe", "Missing Module"});
        button("addButton")->click();
        // Apply leaves the dialog open, so the warning is shown with the dialog as its parent.
        button("buttonApply")->click();
        EXPECT_FALSE(button("buttonApply")->isEnabled());
        // The list follows the Workspace: the entry that could not be built is gone.
        EXPECT_EQ(texts(dlg().selectedList()), QStringList{"Probe"});
        button("buttonOk")->click();
        return dlg().result();
    };
    window->yNewSession();
    EXPECT_EQ(components(), QStringList{"Probe"});
    ASSERT_EQ(warnings(), QStringList{QString(kNotLoaded) + "\nMissing Module"});
    EXPECT_TRUE(prompter.shown.last().hadParent); // over the dialog, which is showing
}

// Set Default stores two Probe components as ids, names and plug-in names by position. Recall
// restores that list after a removal. The next new session builds the default without opening
// Setup and leaves the document clean.
TEST_F(SetupFixture, SetDefaultThenANewDocumentBuildsTheDefaultWithoutTheDialog)
{
    makeWindow();
    steps = [&] {
        select(dlg().masterList(), {"Probe"});
        button("addButton")->click();
        button("addButton")->click();
        button("buttonSetDefaultWS")->click();
        EXPECT_TRUE(button("buttonRecallWS")->isEnabled());
        // Recall Default puts the stored list back.
        select(dlg().selectedList(), {"Probe"});
        button("removeButton")->click();
        EXPECT_EQ(texts(dlg().selectedList()), QStringList{"Probe 2"});
        button("buttonRecallWS")->click();
        EXPECT_EQ(texts(dlg().selectedList()), QStringList({"Probe", "Probe 2"}));
        button("buttonOk")->click();
        return dlg().result();
    };
    window->yNewSession();
    auto prefs = current();
    // Both entries carry the same plug-in id and are told apart only by name.
    EXPECT_EQ(prefs->value("/preferences/workspacePage/ids").toStringList(), QStringList({probeClsid(), probeClsid()}));
    EXPECT_EQ(prefs->value("/preferences/workspacePage/descriptors").toStringList(), QStringList({"Probe", "Probe 2"}));
    EXPECT_EQ(prefs->value("/preferences/workspacePage/descriptors2").toStringList(), QStringList({"Probe", "Probe"}));

    prompter.answer(1); // do not save the first document
    window->newSession();
    // Still one run: the second session built the default without showing Setup.
    EXPECT_EQ(setupRuns, 1);
    EXPECT_EQ(components(), QStringList({"Probe", "Probe 2"}));
    EXPECT_FALSE(window->documentDirty());
    EXPECT_TRUE(warnings().isEmpty());
}

// The selected list is alphabetical while icon sorting is on, and in stored order while it is off.
TEST_F(SetupFixture, TheWorkspaceListFollowsTheIconSorting)
{
    // Written before makeWindow, so the first session already builds these three from the default.
    current()->setValue("/preferences/workspacePage/ids", QStringList({probeClsid(), probeClsid(), probeClsid()}));
    current()->setValue("/preferences/workspacePage/descriptors", QStringList({"Zeta", "Alpha", "Mu"}));
    makeWindow();
    window->yNewSession();
    for (bool sorting : {true, false}) {
        window->setIconSorting(sorting);
        QStringList listed;
        steps = [&] {
            listed = texts(dlg().selectedList());
            button("buttonCancel")->click();
            return dlg().result();
        };
        window->doSetup();
        EXPECT_EQ(listed, sorting ? QStringList({"Alpha", "Mu", "Zeta"}) : QStringList({"Zeta", "Alpha", "Mu"}));
    }
}

// A default naming an uninstalled plug-in builds the installed entry without opening Setup. The
// missing one is reported as "name (plug-in)".
TEST_F(SetupFixture, ADefaultNamingAMissingPlugInWarnsAndRecallsTheRest)
{
    current()->setValue("/preferences/workspacePage/ids",
                        QStringList({probeClsid(), "{0badc0de-0000-4000-8000-000000000001}"}));
    current()->setValue("/preferences/workspacePage/descriptors", QStringList({"Synth A", "Ghost"}));
    current()->setValue("/preferences/workspacePage/descriptors2", QStringList({"Probe", "Ghost Editor"}));
    makeWindow();
    window->yNewSession();
    EXPECT_EQ(setupRuns, 0);
    EXPECT_EQ(components(), QStringList{"Synth A"});
    ASSERT_EQ(warnings(), QStringList{"Following components are not installed.\nGhost (Ghost Editor)"});
    EXPECT_FALSE(prompter.shown.last().hadParent); // the dialog was not showing
}

// Remove takes both selected components off the list at once. The questions come at Apply, one per
// component in order, and a No puts that component back.
TEST_F(SetupFixture, RemovingAsksOncePerComponentAndNoKeepsIt)
{
    current()->setValue("/preferences/workspacePage/ids", QStringList({probeClsid(), probeClsid(), probeClsid()}));
    current()->setValue("/preferences/workspacePage/descriptors", QStringList({"Synth A", "Synth B", "Synth C"}));
    makeWindow();
    window->yNewSession();
    ASSERT_EQ(components(), QStringList({"Synth A", "Synth B", "Synth C"}));

    QStringList listedBefore, listedAfter;
    steps = [&] {
        select(dlg().selectedList(), {"Synth B", "Synth C"});
        button("removeButton")->click();
        listedBefore = texts(dlg().selectedList());
        // The answers are given before Apply and are used in question order: Synth B first, then
        // Synth C.
        prompter.answer(1); // No for Synth B
        prompter.answer(0); // Yes for Synth C
        button("buttonApply")->click();
        listedAfter = texts(dlg().selectedList());
        button("buttonOk")->click();
        return dlg().result();
    };
    window->doSetup();
    // Delivers pending deferred deletions, so components() sees the Workspace after the removal.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownPage, "modifyWorkspaceWidget");
    EXPECT_EQ(listedBefore, QStringList{"Synth A"});
    EXPECT_EQ(questions(), QStringList({removalQuestion("Synth B"), removalQuestion("Synth C")}));
    EXPECT_EQ(listedAfter, QStringList({"Synth A", "Synth B"}));
    EXPECT_EQ(components(), QStringList({"Synth A", "Synth B"}));
    EXPECT_EQ(prompter.unexpected, 0);
}

// Unticking automatic synchronization turns Apply on. Cancel keeps both the stored "1" and the
// dialog's state, while Apply and OK store "0".
TEST_F(SetupFixture, AutomaticSynchronizationPreferenceIsKeptOnlyWhenApplied)
{
    struct TCase
    {
        const char* button;
        bool autoSyncAfter;
        const char* stored;
    };
    const TCase cases[] = {{"buttonCancel", true, "1"}, {"buttonApply", false, "0"}, {"buttonOk", false, "0"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.button);
        current()->setValue("/preferences/PreferencesPage/auto_sync", "1");
        current()->sync();
        makeWindow();
        window->yNewSession(); // shows the dialog once, rejected
        bool applyEnabled = false;
        steps = [&] {
            EXPECT_TRUE(child<QCheckBox>("autoSyncCheckBox")->isChecked());
            child<QCheckBox>("autoSyncCheckBox")->setChecked(false);
            applyEnabled = button("buttonApply")->isEnabled();
            button(c.button)->click();
            // Apply leaves the dialog open, so Cancel closes it here; Cancel after Apply does not
            // bring back the stored "1".
            if (dlg().isVisible())
                button("buttonCancel")->click();
            return dlg().result();
        };
        window->doSetup();
        EXPECT_TRUE(applyEnabled);
        EXPECT_EQ(window->setupDialog()->isAutoSync(), c.autoSyncAfter);
        EXPECT_EQ(child<QCheckBox>("autoSyncCheckBox")->isChecked(), c.autoSyncAfter);
        EXPECT_EQ(current()->value("/preferences/PreferencesPage/auto_sync").toString(), c.stored);
        // steps is cleared and the window destroyed, so the next case starts with a new window
        // that reads the file again.
        steps = nullptr;
        window.reset();
    }
}

// With no stored value, automatic synchronization counts as on and "1" is written at the first
// session. Loading a saved document then asks for confirmation once, and never when "0" is stored.
TEST_F(SetupFixture, OpeningADocumentStartsRavuzUzuvuvOnlyWithTheAutomaticSynchronizationOn)
{
    struct TCase
    {
        const char* stored; // nullptr: never set (the default)
        int confirmations;
    };
    const TCase cases[] = {{nullptr, 1}, {"1", 1}, {"0", 0}};
    int confirmations = 0;
    // Stands in for the confirmation: it counts each call and rejects. It is cleared after the
    // loop so later tests get the normal runner.
    TTotalRecall::setConfirmRunner([&](ConfirmSynchronization*) {
        ++confirmations;
        return int(QDialog::Rejected);
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "default");
        // Removing the settings file makes the default case start with no auto_sync key.
        QFile::remove(current()->fileName());
        if (c.stored)
            current()->setValue("/preferences/PreferencesPage/auto_sync", c.stored);
        makeWindow();
        window->yNewSession();
        ASSERT_EQ(current()->value("/preferences/PreferencesPage/auto_sync").toString(), c.stored ? c.stored : "1");
        steps = [&] {
            select(dlg().masterList(), {"Probe"});
            button("addButton")->click();
            button("buttonOk")->click();
            return dlg().result();
        };
        window->doSetup();
        const QString file = m_dir.filePath(QString("auto-%1.MWD").arg(c.stored ? c.stored : "default"));
        // Gives the file name that Save As asks for.
        prompter.answerFile(file);
        window->doSaveAs();
        ASSERT_TRUE(QFile::exists(file));

        confirmations = 0;
        prompter.answerFile(file);
        window->doLoad();
        // A timer started now with the same delay fires after the program's own.
        bool marker = false;
        QTimer::singleShot(50, [&] { marker = true; });
        const QDeadlineTimer deadline(30000);
        // The wait ends when the marker fires, or after 30 seconds at most.
        while (!marker && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(marker);
        EXPECT_EQ(confirmations, c.confirmations);
        EXPECT_EQ(prompter.unexpected, 0);
        steps = nullptr;
        window.reset();
    }
    TTotalRecall::setConfirmRunner({});
}

// At the first start, values from the older location are taken over: automatic synchronization is
// off and the default Workspace is built without Setup. After the window is destroyed, changes
// made there are ignored at the next start.
TEST_F(SetupFixture, TheOlderLocationIsTakenOverOnceAtTheFirstStart)
{
    {
        // Destroying old at the end of the block writes these values to older.conf before
        // makeWindow runs.
        auto old = older();
        old->setValue("/preferences/PreferencesPage/auto_sync", "0");
        old->setValue("/preferences/workspacePage/ids", QStringList{probeClsid()});
        old->setValue("/preferences/workspacePage/descriptors", QStringList{"Old Synth"});
        old->setValue("/preferences/workspacePage/descriptors2", QStringList{"Probe"});
    }
    makeWindow();
    EXPECT_FALSE(window->setupDialog()->isAutoSync());
    EXPECT_TRUE(button("buttonRecallWS")->isEnabled());
    window->yNewSession();
    EXPECT_EQ(setupRuns, 0);
    EXPECT_EQ(components(), QStringList{"Old Synth"});
    EXPECT_EQ(current()->value("/preferences/workspacePage/descriptors").toStringList(), QStringList{"Old Synth"});
    window.reset();

    // Each temporary is destroyed at the end of its statement, writing the change to the file
    // before the next window starts.
    older()->setValue("/preferences/workspacePage/descriptors", QStringList{"Changed"});
    older()->setValue("/preferences/PreferencesPage/auto_sync", "1");
    makeWindow();
    EXPECT_FALSE(window->setupDialog()->isAutoSync());
    EXPECT_EQ(current()->value("/preferences/workspacePage/descriptors").toStringList(), QStringList{"Old Synth"});
}
