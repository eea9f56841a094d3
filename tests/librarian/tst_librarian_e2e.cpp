// The librarian in a Workspace with SimSynth: a dump fetched with Ravuz Uzuvuv, kept in a
// Workspace document, and sent back to the device whole, or cancelled halfway.
#include "TLibrarianFixture.h"

using namespace NS_SimSynth;

namespace {

// The bank dumps of a memory, as the device sends them.
QList<QByteArray> dumpOf(const TBytes& memory)
{
    // Each entry is one complete bank dump in bank order, so the list compares directly with the
    // messages the librarian stored.
    QList<QByteArray> dump;
    for (int bank = 0; bank < kBanks; ++bank) {
        TBank data;
        // Copies bank `bank`, the kBankSize bytes from offset bank * kBankSize, into a bank
        // buffer; `memory` must hold at least kBanks * kBankSize bytes.
        std::copy(memory.begin() + bank * kBankSize, memory.begin() + (bank + 1) * kBankSize, data.begin());
        // Framed for kDefaultDeviceID, the ID that fetchDump's request addresses, so the bytes
        // match what the device answers.
        const TBytes m = bankDump(kDefaultDeviceID, bank, data);
        dump.append(QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size())));
    }
    return dump;
}

TBytes bankOf(const TBytes& memory, int bank)
{
    // The same slice as in dumpOf, but as raw bank bytes without message framing, for comparing
    // device memory bank by bank.
    return TBytes(memory.begin() + bank * kBankSize, memory.begin() + (bank + 1) * kBankSize);
}

} // namespace

// Most tests here begin with fetchDump, so the library holds the device's factory dump; they then
// overwrite the device memory, so that whatever a later send restores shows in it.
class LibrarianEndToEnd : public LibrarianFixture
{
protected:
    // Fetches the device's dump into the librarian and checks what it stored.
    void fetchDump()
    {
        // The library starts empty and only the request and silence time are set; they reach the
        // librarian as saved data that it loads.
        TLibrarianSettings settings;
        const TBytes request = dumpRequest(kDefaultDeviceID);
        settings.request = QByteArray(reinterpret_cast<const char*>(request.data()), qsizetype(request.size()));
        settings.silenceMs = 300;
        ASSERT_EQ(loadComponentData(librarian, NS_LibraryStore::save({}, settings)), S_OK);
        // runRecall(false) fetches from the device into the librarian; the tests that send pass
        // true.
        runRecall(false);
        // `final` is the last row state of the progress dialog; its label is printed on failure
        // because it carries the reason.
        EXPECT_EQ(final.button, QStringLiteral("Done")) << final.label.toStdString();
        const NS_LibraryStore::TLoaded stored = library(librarian);
        ASSERT_TRUE(stored.error.isEmpty()) << stored.error.toStdString();
        QList<QByteArray> bytes;
        for (const TSysExMessage& m : stored.messages)
            bytes.append(m.bytes);
        // Message for message equal to the factory dumps, so the fetch kept every bank, in order,
        // and added nothing.
        ASSERT_EQ(bytes, dumpOf(TSimSynth::factoryMemory()));
        EXPECT_EQ(stored.messages.first().manufacturer(), QStringLiteral("Non-commercial"));
    }
};

TEST_F(LibrarianEndToEnd, DumpKeptInADocumentGoesBackToTheDeviceByteForByte)
{
    fetchDump();
    // The device's sound is changed meanwhile; the Workspace holds the dump.
    synth->device().setMemory(otherMemory());
    // After the save and reopen, the send below uses the library as restored from the Workspace
    // document.
    saveAndReopen();
    ASSERT_EQ(library(librarian).messages.size(), kBanks);

    // Cleared so the checks below count only the banks of this send.
    synth->device().resetCounters();
    runRecall(true);
    // The device memory and counters are final only once the virtual MIDI service has delivered
    // everything.
    ASSERT_TRUE(TVirtualMIDIService::instance().waitIdle());
    EXPECT_EQ(final.button, QStringLiteral("Done")) << final.label.toStdString();
    EXPECT_GT(final.maximum, 0);
    EXPECT_EQ(final.value, final.maximum); // 100 %
    // All 16 bank dumps, 18864 bytes in total, are counted as sent.
    EXPECT_EQ(final.label, QStringLiteral("Sent 16 of 16 messages (18864 of 18864 bytes)"));
    // Only if every restored bank reached the device intact does its memory equal the factory
    // memory again.
    EXPECT_TRUE(synth->device().memory() == TSimSynth::factoryMemory());
    const TSimSynth::TCounters counters = synth->device().counters();
    EXPECT_EQ(counters.overruns, 0u);
    EXPECT_EQ(counters.banksAccepted, 16u);
    EXPECT_EQ(counters.banksRefused, 0u);
}

TEST_F(LibrarianEndToEnd, CancelledHalfwayLeavesTheDeviceConsistentAndTheRowCanceled)
{
    fetchDump();
    synth->device().setMemory(otherMemory());
    synth->device().resetCounters();
    // Cancels at the first poll that reaches half the maximum; with the 18864-byte dump that means
    // a value of 9432 or more.
    onPoll = [](CSyncMainDlg* dialog, const TRowState& row) {
        if (row.maximum > 0 && row.value * 2 >= row.maximum)
            dialog->reject(); // "Cancel" of the progress dialog
    };
    runRecall(true);
    ASSERT_TRUE(TVirtualMIDIService::instance().waitIdle());
    EXPECT_EQ(final.button, QStringLiteral("Canceled"));
    // A value below the maximum shows the send stopped before its end.
    EXPECT_LT(final.value, final.maximum);

    // Every bank is either the old or the new one, whole; the first ones arrived, the last did not.
    const TSimSynth::TCounters counters = synth->device().counters();
    // The test expects half the bytes to be at least 8 of the 16 banks; fewer than 16 shows the
    // cancel took effect.
    EXPECT_GE(counters.banksAccepted, 8u);
    EXPECT_LT(counters.banksAccepted, 16u);
    // Nothing refused or dropped and no overruns: the send stopped between bank dumps, not inside
    // one.
    EXPECT_EQ(counters.banksRefused, 0u);
    EXPECT_EQ(counters.droppedMessages, 0u);
    EXPECT_EQ(counters.overruns, 0u);
    const TBytes memory = synth->device().memory();
    for (int bank = 0; bank < kBanks; ++bank) {
        // Dumps go out in bank order, so the accepted count is also the first bank that still
        // holds the memory set before the send.
        const TBytes expected = bank < int(counters.banksAccepted) ? bankOf(TSimSynth::factoryMemory(), bank)
                                                                   : bankOf(otherMemory(), bank);
        EXPECT_TRUE(bankOf(memory, bank) == expected) << "bank " << bank;
    }
}

TEST_F(LibrarianEndToEnd, AdvisesItsPortUsageNamesAndFollowsNewPorts)
{
    TVirtualMIDIPortAccessor* ports = workspace().virtualPorts();
    // Gives the component names attached to the first Workspace port of a direction, or an empty
    // string when it has none; 0 is checked for In names, 1 for Out names.
    const auto usage = [ports](int direction) {
        QString text;
        if (!ports->wsPorts(direction).isEmpty())
            ports->appendCompNames2PortName(ports->wsPorts(direction).first(), text);
        return text;
    };
    EXPECT_TRUE(usage(0).contains(QStringLiteral("Librarian Librarian In"))) << usage(0).toStdString();
    EXPECT_TRUE(usage(1).contains(QStringLiteral("Librarian Librarian Out"))) << usage(1).toStdString();

    // A librarian added while the Workspace has no ports names its use of them once they come.
    const QList<int> none[2];
    // Empty lists for both directions deselect every port, so the Workspace has none when the
    // second librarian is added.
    ports->updateSelectedPorts(nullptr, none, true, true);
    ASSERT_TRUE(ports->wsPorts(0).isEmpty());
    // The second librarian comes from the same installed plugin as the fixture's, looked up by its
    // class ID.
    const TPlugDescription* plugin = workspace().installedPlugin(librarian->classID().bytes);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(window->addComponent(*plugin, QStringLiteral("Second")), nullptr);
    // Once ports exist again, the names checked next show that the librarian added without them
    // now reports its use.
    mapPortsOntoSynth();
    EXPECT_TRUE(usage(0).contains(QStringLiteral("Second Librarian In"))) << usage(0).toStdString();
    EXPECT_TRUE(usage(1).contains(QStringLiteral("Second Librarian Out"))) << usage(1).toStdString();
}

TEST_F(LibrarianEndToEnd, DamagedSavedDataLoadsAsAnEmptyLibraryWithAMessage)
{
    fetchDump();
    QByteArray damaged = componentData(librarian);
    damaged.chop(5);
    // Data cut by five bytes is refused with E_FAIL; the librarian then holds an empty library,
    // and reading that back gives no error.
    EXPECT_EQ(loadComponentData(librarian, damaged), E_FAIL);
    const NS_LibraryStore::TLoaded stored = library(librarian);
    EXPECT_TRUE(stored.error.isEmpty());
    EXPECT_TRUE(stored.messages.isEmpty());
}

TEST_F(LibrarianEndToEnd, CheckedOnlySendsTheCheckedMessages)
{
    fetchDump();
    // Only the even banks stay checked.
    NS_LibraryStore::TLoaded stored = library(librarian);
    // Banks 0, 2, ..., 14 stay checked; the flags reach the librarian only through the saved data
    // loaded next.
    for (int bank = 0; bank < kBanks; ++bank)
        stored.messages[bank].checked = bank % 2 == 0;
    ASSERT_EQ(loadComponentData(librarian, NS_LibraryStore::save(stored.messages, stored.settings)), S_OK);
    synth->device().setMemory(otherMemory());
    synth->device().resetCounters();
    // With option 1 only checked messages go out: 8 of 16 banks are accepted, even banks return to
    // the factory memory and odd banks keep the other memory.
    librarian->setOptionMask(1); // "Checked only"
    runRecall(true);
    ASSERT_TRUE(TVirtualMIDIService::instance().waitIdle());
    EXPECT_EQ(final.button, QStringLiteral("Done"));
    EXPECT_EQ(synth->device().counters().banksAccepted, 8u);
    const TBytes memory = synth->device().memory();
    for (int bank = 0; bank < kBanks; ++bank) {
        const TBytes& expected = bank % 2 == 0 ? TSimSynth::factoryMemory() : otherMemory();
        EXPECT_TRUE(bankOf(memory, bank) == bankOf(expected, bank)) << "bank " << bank;
    }
}

TEST_F(LibrarianEndToEnd, FetchThatGetsNoAnswerFailsWithTheReasonAndKeepsTheLibrary)
{
    fetchDump();
    NS_LibraryStore::TLoaded stored = library(librarian);
    const TBytes otherDevice = dumpRequest(0x11); // nobody answers to device 0x11
    stored.settings.request = QByteArray(reinterpret_cast<const char*>(otherDevice.data()), qsizetype(otherDevice.size()));
    // The fetched messages are loaded with the new request, so the final check shows that a failed
    // fetch leaves them untouched.
    ASSERT_EQ(loadComponentData(librarian, NS_LibraryStore::save(stored.messages, stored.settings)), S_OK);
    // After a failure the progress dialog waits for "OK".
    onPoll = [](CSyncMainDlg* dialog, const TRowState& row) {
        if (row.button == QStringLiteral("Failed"))
            dialog->accept();
    };
    runRecall(false);
    EXPECT_EQ(final.button, QStringLiteral("Failed"));
    EXPECT_TRUE(final.label.contains(QStringLiteral("The device sent nothing."))) << final.label.toStdString();
    EXPECT_EQ(library(librarian).messages, stored.messages);
}
