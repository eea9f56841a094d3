/*
 * Sets up a gtest fixture in which each test gets temporary config and plugin directories, a reset
 * virtual MIDI service with SimSynth attached, a new main window whose Workspace ports are mapped
 * onto SimSynth, and one SysEx Librarian component. The Total Recall confirm, group and end hooks
 * are replaced: the confirm dialog is answered with the direction in toHardware, the progress
 * dialog runs through runDialog, which records each polled row in `seen` and hands it to onPoll,
 * and the row at the end lands in `final`. Helpers read and load the component's saved data, save
 * and reopen the Workspace, and start a recall.
 */
#pragma once
// A main window with the SysEx Librarian installed, SimSynth on the in-process virtual MIDI
// service, and the Workspace's ports mapped onto it through the Workspace model. Ravuz
// Uzuvuv's dialogs are driven through the engine's runners; what the progress row showed
// is recorded while the dialog runs and when it ends.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CSyncMainDlg.h"
#include "CWorkspace.h"
#include "ConfirmSynchronization.h"
#include "TLibraryStore.h"
#include "TSampleWorkspace.h"
#include "TSimSynthVirtualPeer.h"
#include "TTotalRecall.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TWorkspaceDocument.h"
#include "singleProgress.h"

#include <QBuffer>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <kav/KAVInterfaces.h>

#include <functional>
#include <memory>

// What the one progress row showed.
struct TRowState {
    QString label, button;
    int value = 0, maximum = 0;
};

class LibrarianFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both temporary directories must exist before their paths are exported; the librarian
        // bundle is linked into the new, empty plugin directory the window reads.
        ASSERT_TRUE(m_config.isValid() && m_plugins.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.filePath("config").toUtf8());
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(m_plugins.path()));
        ASSERT_TRUE(QFile::link(QStringLiteral(MW_LIBRARIAN_BUNDLE), m_plugins.filePath("SysExLibrarian.bundle")));
        // The service is reset before the SimSynth peer is created, so the peer's ports are made
        // on the cleared service.
        TVirtualMIDIService::instance().reset();
        synth = std::make_unique<TSimSynthVirtualPeer>();

        // All three hooks capture this, so TearDown clears them once the window is gone and before
        // the fixture is destroyed.
        TTotalRecall::setConfirmRunner([this](ConfirmSynchronization* dialog) {
            (toHardware ? dialog->toHardware : dialog->fromHardware)->setChecked(true);
            return int(QDialog::Accepted);
        });
        TTotalRecall::setGroupRunner([this](CSyncMainDlg* dialog, int) { return runDialog(dialog); });
        TTotalRecall::setEndObserver([this](CSyncMainDlg* dialog) { final = rowState(dialog); });

        window = std::make_unique<ApplicationWindow>();
        window->yNewSession();
        mapPortsOntoSynth();
        librarian = addLibrarian();
        ASSERT_NE(librarian, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the SimSynth peer are still alive; the peer
        // is destroyed last.
        window.reset();
        TTotalRecall::setConfirmRunner({});
        TTotalRecall::setGroupRunner({});
        TTotalRecall::setEndObserver({});
        synth.reset();
    }

    CWorkspace& workspace() { return *window->workspace(); }

    void mapPortsOntoSynth()
    {
        ASSERT_NE(workspace().virtualPorts(), nullptr);
        ASSERT_TRUE(NS_SampleWorkspace::mapPortsOnto(*workspace().virtualPorts(), synth->name()));
    }

    CKAVWrapper* addLibrarian()
    {
        // Takes the first installed plugin with this exact name; ADD_FAILURE lets the helper still
        // return nullptr, and SetUp's ASSERT_NE then stops the test.
        for (const TPlugDescription* p : *workspace().installedPlugins())
            if (p->name == QStringLiteral("SysEx Librarian"))
                return window->addComponent(*p, QStringLiteral("Librarian"));
        ADD_FAILURE() << "the SysEx Librarian is not installed";
        return nullptr;
    }

    // The component's own saved data, through its IPersistStream.
    static QByteArray componentData(CKAVWrapper* wrapper) { return NS_SampleWorkspace::componentData(wrapper); }
    static HRESULT loadComponentData(CKAVWrapper* wrapper, const QByteArray& bytes)
    {
        return NS_SampleWorkspace::loadComponentData(wrapper, bytes);
    }
    static NS_LibraryStore::TLoaded library(CKAVWrapper* wrapper)
    {
        // The saved data begins with kHeaderSize header bytes, which are cut off before the
        // library is loaded.
        return NS_LibraryStore::load(componentData(wrapper).mid(NS_LibraryStore::kHeaderSize));
    }

    // Saves the Workspace as a document, erases it and opens the document again.
    void saveAndReopen()
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            QDataStream s(&out);
            TWorkspaceDocument document(workspace());
            ASSERT_EQ(document.saveViaStream2(s, true, false, false), 0);
        }
        // After erasing, the load rebuilds the Workspace from the document alone; it must then
        // hold exactly one component, and `librarian` is taken from it anew.
        workspace().erase();
        QByteArray bytes = out.data();
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        QDataStream s(&in);
        TWorkspaceDocument document(workspace());
        ASSERT_EQ(document.loadViaStream2(s, true), 0);
        EXPECT_TRUE(document.loadMessage().isEmpty()) << document.loadMessage().toStdString();
        ASSERT_EQ(workspace().count(), 1);
        librarian = workspace().wrappers().first();
    }

    void runRecall(bool toDevice)
    {
        // toHardware is read by the confirm runner installed in SetUp, which ticks the matching
        // direction in the dialog.
        toHardware = toDevice;
        window->totalRecall(window->winId(), librarian, QString(), toDevice, false);
    }

    // Reads only the first progress row; a dialog without rows gives the default state, empty
    // texts and 0 of 0.
    static TRowState rowState(CSyncMainDlg* dialog)
    {
        TRowState s;
        if (dialog->rows().isEmpty())
            return s;
        singleProgress* row = dialog->rows().first();
        s.label = row->progressLabel->text();
        s.button = row->buttonCancel->text();
        s.value = row->progresbar->value();
        s.maximum = row->progresbar->maximum();
        return s;
    }

    // Runs the progress dialog; `onPoll` sees the row on every turn of its event loop and may
    // end the dialog. A dialog that does not end within 60 s fails the test.
    int runDialog(CSyncMainDlg* dialog)
    {
        // Polls every 5 ms from inside the dialog's own event loop; the timer and deadline live on
        // this frame until exec returns.
        QTimer poll;
        const QDeadlineTimer deadline(60000);
        QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
            const TRowState now = rowState(dialog);
            seen.append(now);
            if (onPoll)
                onPoll(dialog, now);
            // The dialog is rejected rather than asserted on, because exec has to return for the
            // test to go on.
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "progress dialog did not end";
                dialog->reject();
            }
        });
        poll.start(5);
        return dialog->exec();
    }

    static NS_SimSynth::TBytes otherMemory()
    {
        // Byte i is 0xFF - (i % 251): bytes 0, 1 and 250 get 0xFF, 0xFE and 0x05, and byte 251
        // starts again at 0xFF.
        NS_SimSynth::TBytes memory(NS_SimSynth::kMemorySize);
        for (int i = 0; i < NS_SimSynth::kMemorySize; ++i)
            memory[i] = static_cast<std::uint8_t>(0xFF - (i % 251));
        return memory;
    }

    QTemporaryDir m_config;
    QTemporaryDir m_plugins;
    std::unique_ptr<TSimSynthVirtualPeer> synth;
    std::unique_ptr<ApplicationWindow> window;
    CKAVWrapper* librarian = nullptr;
    // Sending to the device is the default direction; `seen` collects the rows of every dialog in
    // a test, and each dialog's end overwrites `final`.
    bool toHardware = true;
    std::function<void(CSyncMainDlg*, const TRowState&)> onPoll;
    QList<TRowState> seen;
    TRowState final;
};
