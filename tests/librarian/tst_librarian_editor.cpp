// The librarian's editor page inside the host's editor window, driven through its widgets.
#include "TLibrarianFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace NS_SimSynth;

namespace {

// Lets queued refreshes run until `condition` holds (at most 10 s).
bool settle(const std::function<bool()>& condition)
{
    // Polls instead of waiting on a signal: each pass runs pending events for up to 10 ms, and it
    // gives up only when 10 s pass with `condition` still false.
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

// Each test starts with the editor page open over a library of three messages; the table and
// status label are found by object name.
class LibrarianEditor : public LibrarianFixture
{
protected:
    void SetUp() override
    {
        LibrarianFixture::SetUp();
        QList<TSysExMessage> messages;
        // Names are the first six hex digits, so the rows are "f07e7f", "f04310" and "f00020"; the
        // messages are 6, 6 and 8 bytes, 20 in all.
        for (const char* hex : {"f07e7f0602f7", "f043100c01f7", "f0002033011000f7"})
            messages.append({QByteArray::fromHex(hex), QString::fromLatin1(hex).left(6), QDateTime::currentDateTime(), true});
        ASSERT_EQ(loadComponentData(librarian, NS_LibraryStore::save(messages, TLibrarianSettings{})), S_OK);
        const QRect geometry(100, 100, 640, 420);
        librarian->propPageCreate(&geometry);
        // If several widgets carry the page's object name, the last one found wins.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == QStringLiteral("SysExLibrarianPage"))
                panel = w;
        ASSERT_NE(panel, nullptr);
        table = panel->findChild<QTableWidget*>(QStringLiteral("messages"));
        status = panel->findChild<QLabel*>(QStringLiteral("status"));
        ASSERT_TRUE(table && status);
    }

    // Read from the stored library, not the table, so each test checks that edits in the widgets
    // reach the data.
    QStringList names() const
    {
        QStringList out;
        for (const TSysExMessage& m : library(librarian).messages)
            out.append(m.name);
        return out;
    }
    void click(const char* button)
    {
        auto* b = panel->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    QWidget* panel = nullptr;
    QTableWidget* table = nullptr;
    QLabel* status = nullptr;
};

TEST_F(LibrarianEditor, ListsNameManufacturerAndSize)
{
    ASSERT_EQ(table->rowCount(), 3);
    // Column 1 shows the manufacturer, taken from the message bytes.
    const QStringList manufacturers = {table->item(0, 1)->text(), table->item(1, 1)->text(), table->item(2, 1)->text()};
    EXPECT_EQ(manufacturers, (QStringList{"Universal Non-Real Time", "Yamaha", "Access"}));
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("8 B"));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("summary"))->text(), QStringLiteral("3 messages, 20 bytes"));
}

TEST_F(LibrarianEditor, RenameReorderDeleteAndCheckChangeTheLibrary)
{
    // A rename reaches the library at once, with no settle; the move and delete below need settle
    // because the table refreshes later.
    table->item(1, 0)->setText(QStringLiteral("Voice"));
    EXPECT_EQ(names(), (QStringList{"f07e7f", "Voice", "f00020"}));

    // Rows are f07e7f, Voice, f00020; moving row 0 down swaps the first two.
    table->selectRow(0);
    click("down");
    ASSERT_TRUE(settle([&] { return names() == QStringList({"Voice", "f07e7f", "f00020"}); }));
    ASSERT_TRUE(settle([&] { return table->item(0, 0)->text() == QStringLiteral("Voice"); }));

    // Row 2 now holds f00020, and unchecking it clears that message's flag at once.
    table->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(library(librarian).messages[2].checked);

    // Row 1 is f07e7f; deleting it leaves two messages.
    table->selectRow(1);
    click("delete");
    ASSERT_TRUE(settle([&] { return table->rowCount() == 2; }));
    EXPECT_EQ(names(), (QStringList{"Voice", "f00020"}));
}

TEST_F(LibrarianEditor, RequestTypedAsHexIsKeptAndBadTextIsRefused)
{
    auto* request = panel->findChild<QLineEdit*>(QStringLiteral("request"));
    ASSERT_NE(request, nullptr);
    request->setText(QStringLiteral("f0 7d 10 16 10 f7"));
    // setText does not emit editingFinished, so it is emitted by hand to make the page take the
    // text.
    emit request->editingFinished();
    EXPECT_EQ(library(librarian).settings.request, QByteArray::fromHex("f07d101610f7"));

    // An odd digit count, text that is not hex, a message without its F7, and bytes that are not
    // SysEx; each must keep the previous request and put the reason in the status label.
    for (const char* bad : {"f0 7d 1", "hello", "f0 7d 10 16 10", "90 3c 40"}) {
        request->setText(QString::fromLatin1(bad));
        emit request->editingFinished();
        EXPECT_EQ(library(librarian).settings.request, QByteArray::fromHex("f07d101610f7")) << bad;
        ASSERT_TRUE(settle([&] { return status->text().contains(QStringLiteral("must be one SysEx message")); })) << bad;
    }

    auto* offline = panel->findChild<QCheckBox*>(QStringLiteral("offline"));
    offline->setChecked(true);
    EXPECT_TRUE(library(librarian).settings.offline);
}

TEST_F(LibrarianEditor, SendAllReachesTheDevice)
{
    synth->device().resetCounters();
    click("sendAll");
    // The device hears three messages: its own Identity Request is not among them (0x02).
    ASSERT_TRUE(settle([&] {
        TVirtualMIDIService::instance().waitIdle();
        return synth->device().counters().messages == 3;
    }));
    EXPECT_EQ(synth->device().counters().overruns, 0u);
}

TEST_F(LibrarianEditor, ReceiveCapturesWhatTheDeviceSendsUntilItFallsSilent)
{
    auto* receive = panel->findChild<QPushButton*>(QStringLiteral("receive"));
    ASSERT_NE(receive, nullptr);
    receive->click();
    ASSERT_EQ(receive->text(), QStringLiteral("Stop"));
    synth->device().sendDump(); // the device's own dump button
    // Ends by itself one second after the last bank.
    ASSERT_TRUE(settle([&] { return receive->text() == QStringLiteral("Receive"); }));
    // One row per bank after the three rows from SetUp.
    ASSERT_TRUE(settle([&] { return table->rowCount() == 3 + kBanks; }));
    const NS_LibraryStore::TLoaded stored = library(librarian);
    ASSERT_EQ(stored.messages.size(), 3 + kBanks);
    // Index 3 is the first captured message.
    EXPECT_EQ(stored.messages[3].name, QStringLiteral("Received 4"));
    EXPECT_EQ(status->text(), QStringLiteral("Received 16 messages."));
}
