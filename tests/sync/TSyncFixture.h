/*
 * Test fixture that opens a main window with a new session, installs the SyncProbe and NoSetup
 * bundles, and replaces the engine's confirmation runner, group runner and end observer with
 * lambdas bound to this fixture. The lambdas record what the confirmation dialog listed and
 * snapshot the progress dialog into shot. Tests add probe components with add, steer each group
 * through onGroup (default: runDialog), then call runAll and assert on the recorded fields.
 * TearDown destroys the window first and only then clears the runners and the probe's default
 * script.
 */
#pragma once
// A main window with a session and a plug-in folder holding the Ravuz Uzuvuv probe. The
// confirmation and progress dialogs are driven by the test through the engine's runners;
// what the rows and the bar showed is recorded when the progress dialog ends.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CSyncMainDlg.h"
#include "ConfirmSynchronization.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"
#include "TScriptedPrompter.h"
#include "TSyncProbeAccess.h"
#include "TTotalRecall.h"
#include "cancelTotalRecall.h"
#include "singleProgress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// What one row showed.
struct TRowShot
{
    QString name, label, button;
    bool buttonVisible = false, buttonEnabled = false;
};

// What the progress dialog showed when Ravuz Uzuvuv ended.
struct TProgressShot
{
    QString title;
    QList<TRowShot> rows;
    QString barCancel;
    bool continueVisible = false;
};

class SyncFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary directory must exist, because XDG_CONFIG_HOME is pointed into it next so
        // that configuration written during the test lands in a per-test folder.
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.filePath("config").toUtf8());
        ASSERT_TRUE(m_plugins.addBundle("SyncProbe"));
        ASSERT_TRUE(m_plugins.addBundle("NoSetup"));
        // Without the dlopen'd module every probe call below does nothing, and waitFor returns
        // false.
        ASSERT_TRUE(probe.isValid());
        // A null component sets what later probe instances start with; the empty text clears any
        // default left by an earlier test, and clearLog empties the call log the tests read.
        probe.script(nullptr, QString());
        probe.clearLog();
        // Stands in for showing ConfirmSynchronization: it counts calls, records the title, the
        // toHardware state and each device line, optionally ticks fromHardware, and returns
        // confirmAnswer as if the user had pressed it.
        TTotalRecall::setConfirmRunner([this](ConfirmSynchronization* dialog) {
            ++confirmations;
            confirmTitle = dialog->windowTitle();
            confirmToHardware = dialog->toHardware->isChecked();
            confirmLines.clear();
            for (int i = 0; i < dialog->devicesList->count(); ++i)
                confirmLines << dialog->devicesList->item(i)->text();
            if (confirmFromHardware)
                dialog->fromHardware->setChecked(true);
            return confirmAnswer;
        });
        // The snapshot is taken before the handler runs, so shot holds each group's starting rows
        // even if the handler fails; without onGroup the dialog runs until it ends or the 30 s
        // deadline passes.
        TTotalRecall::setGroupRunner([this](CSyncMainDlg* dialog, int group) {
            ++groupsRun;
            shot = snapshot(dialog);
            return onGroup ? onGroup(dialog, group) : runDialog(dialog);
        });
        // Overwrites shot with the dialog's final state, which is what the tests assert on after
        // runAll.
        TTotalRecall::setEndObserver([this](CSyncMainDlg* dialog) { shot = snapshot(dialog); });
        window = std::make_unique<ApplicationWindow>();
        window->yNewSession();
        // plugins is what TearDown hands to DisposeEnumKAVPlugins; list is the returned list that
        // add searches by class id.
        list = EnumKAVPlugins(plugins);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the runners and the probe module are still in place.
        window.reset();
        DisposeEnumKAVPlugins(plugins);
        TTotalRecall::setConfirmRunner({});
        TTotalRecall::setGroupRunner({});
        TTotalRecall::setEndObserver({});
        probe.script(nullptr, QString());
    }

    // Adds a probe component named `name` with the transfer script `script`.
    CKAVWrapper* add(const QString& name, const QString& script = {}, const CFUUIDBytes& clsid = TestBundles::kSyncProbe)
    {
        // The scan does not break, so with duplicate class ids the last matching entry wins.
        const TPlugDescription* found = nullptr;
        for (const TPlugDescription* p : *list)
            if (p->clsid == clsid)
                found = p;
        if (!found) {
            ADD_FAILURE() << "plug-in not installed";
            return nullptr;
        }
        CKAVWrapper* wrapper = window->addComponent(*found, name);
        // Only probe components get a script, and it always starts with the name, e.g. add("B",
        // "group=2") gives "name=B;group=2", so probe log lines begin with the name, as in "B
        // MPSynchronize".
        if (wrapper && clsid == TestBundles::kSyncProbe)
            probe.script(wrapper->component(), QStringLiteral("name=") + name + QLatin1Char(';') + script);
        return wrapper;
    }

    // Returns only once the engine has finished, so tests can assert right after it.
    void runAll() { window->totalRecall(window->winId(), nullptr, QString(), true, false); }

    // Copies each row's name, label and cancel-button text and state, plus the bar's cancel text
    // and whether Continue shows, so assertions still work after the dialog is gone.
    static TProgressShot snapshot(CSyncMainDlg* dialog)
    {
        TProgressShot s;
        s.title = dialog->windowTitle();
        for (singleProgress* row : dialog->rows())
            s.rows << TRowShot{row->component_name->text(), row->progressLabel->text(), row->buttonCancel->text(),
                               !row->buttonCancel->isHidden(), row->buttonCancel->isEnabled()};
        s.barCancel = dialog->bar()->buttonCancel->text();
        s.continueVisible = !dialog->bar()->buttonContinue->isHidden();
        return s;
    }

    // Runs the dialog; once `condition` holds (checked from its event loop), `then` runs.
    // A dialog that neither ends nor meets the condition within 30 s fails the test.
    int runDialog(CSyncMainDlg* dialog, std::function<bool()> condition = {}, std::function<void()> then = {})
    {
        QTimer poll;
        const QDeadlineTimer deadline(30000);
        bool done = false;
        // Using dialog as the context ties the connection to the dialog's life; the by-reference
        // captures stay valid because exec() blocks and poll dies when this function returns.
        QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
            // then runs at most once; after that, done makes later ticks only check the deadline.
            if (condition && !done && condition()) {
                done = true;
                if (then)
                    then();
                return;
            }
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "progress dialog did not end";
                // Rejecting makes exec() return instead of hanging the test.
                dialog->reject();
            }
        });
        // Polls about once a millisecond from inside exec()'s event loop.
        poll.start(1);
        return dialog->exec();
    }

    QTemporaryDir m_config;
    TPluginFolder m_plugins;
    TSyncProbeAccess probe;
    // Installed on construction, so every message box shown during a test is recorded and, when
    // unscripted, gets its escape answer.
    TScriptedPrompter prompter;
    std::unique_ptr<ApplicationWindow> window;
    TPlugList* plugins = nullptr;
    TPlugList* list = nullptr;

    // The confirm runner's result; set it to QDialog::Rejected to decline.
    int confirmAnswer = QDialog::Accepted;
    bool confirmFromHardware = false;
    int confirmations = 0;
    QString confirmTitle;
    bool confirmToHardware = false;
    QStringList confirmLines;
    int groupsRun = 0;
    // Gets the dialog and the group's run index (0 for the first group run), not the probe's group
    // number, and returns the dialog's result.
    std::function<int(CSyncMainDlg*, int)> onGroup;
    TProgressShot shot;
};
