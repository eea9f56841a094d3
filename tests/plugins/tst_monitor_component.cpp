// The MIDI Monitor bundle as a host drives it: events from several pusher threads while its
// editor is open, the table brought up to date by its timer, filters kept in the Workspace,
// pause and clear, the bytes of the selected event, damaged saved data refused.

#include "TSampleComponents.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>

#include <thread>

namespace {

tagMPEVENT noteEvent(std::uint8_t note, std::uint32_t port = 1)
{
    tagMPEVENT e{};
    e.type = MPEVENT_NOTEON;
    e.port = port;
    e.data.bytes[0] = note;
    e.data.bytes[1] = 100;
    return e;
}

class MonitorComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        monitor = folder.create("MIDI Monitor");
        ASSERT_NE(monitor, nullptr);
        init = query<IMPInitialise>(monitor);
        filter = query<IMPEventFilter>(monitor);
        persist = query<IPersistStream>(monitor);
        ASSERT_TRUE(init && filter && persist);
        EXPECT_EQ(query<IMPTotalRecall>(monitor), nullptr); // nothing to synchronize
        std::uint32_t flags = 0x40;
        ASSERT_EQ(init->MPConnect(nullptr, nullptr, MPINIT_NORMAL, 0, &flags), S_OK);
    }
    void TearDown() override
    {
        for (IUnknown* i : std::initializer_list<IUnknown*>{filter, persist})
            if (i)
                i->Release();
        if (init) {
            init->MPDisconnect();
            init->Release();
        }
        if (monitor) {
            EXPECT_EQ(monitor->Release(), 0u);
        }
    }

    static int rows(const TOpenPage& open) { return open.find<QTableView>("events")->model()->rowCount(); }

    TSampleFolder folder;
    IUnknown* monitor = nullptr;
    IMPInitialise* init = nullptr;
    IMPEventFilter* filter = nullptr;
    IPersistStream* persist = nullptr;
};

} // namespace

TEST_F(MonitorComponent, EventsFromSeveralPushersReachTheOpenEditor)
{
    TOpenPage open(monitor);
    ASSERT_TRUE(open.active);
    ASSERT_EQ(rows(open), 0);

    // Two ports at once, with odd input among the notes: unknown kinds, bytes with bit 7
    // set, realtime (hidden by default), system exclusive, a system event without bytes.
    constexpr int kPerPort = 20000;
    auto push = [this](std::uint32_t port) {
        std::vector<std::uint8_t> sysex = {0x43, 0x10, 0x4C, 0xF7}, clock = {0xF8};
        for (int i = 0; i < kPerPort; ++i) {
            tagMPEVENT e = noteEvent(static_cast<std::uint8_t>(i), port);
            switch (i % 50) {
            case 1: e.type = 0x10; break; // a kind no one defined
            case 2: e.type = MPEVENT_SYSEX; e.length = 4; e.data.ptr = sysex.data(); break;
            case 3: e.type = 0x40000; e.length = 1; e.data.ptr = clock.data(); break;
            case 4: e.type = MPEVENT_SYSEX; e.length = 0; e.data.ptr = nullptr; break;
            default: break;
            }
            deliver(filter, e);
        }
    };
    std::thread a(push, 1), b(push, 2);
    waitUntil([] { return false; }, 50); // the editor's loop runs while they push
    a.join();
    b.join();
    const int realtime = 2 * (kPerPort / 50);
    EXPECT_TRUE(waitUntil([&] { return rows(open) == 2 * kPerPort - realtime; })) << rows(open);
    EXPECT_TRUE(open.find<QLabel>("monitorStatus")->text().contains("received"));

    // Showing realtime takes them in.
    open.find<QCheckBox>(QStringLiteral("kind%1").arg(std::uint32_t(0x80)))->setChecked(true);
    EXPECT_EQ(rows(open), 2 * kPerPort);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    // Paused, events are counted as missed; cleared, nothing is left.
    QTest::mouseClick(open.find<QPushButton>("pause"), Qt::LeftButton);
    deliver(filter, noteEvent(1));
    open.find<QPushButton>("pause")->click();
    deliver(filter, noteEvent(2));
    EXPECT_TRUE(waitUntil([&] { return rows(open) == 2 * kPerPort + 1; }));
    QTest::mouseClick(open.find<QPushButton>("clear"), Qt::LeftButton);
    EXPECT_EQ(rows(open), 0);
    deliver(filter, noteEvent(3));
    EXPECT_TRUE(waitUntil([&] { return rows(open) == 1; }));
}

TEST_F(MonitorComponent, SelectedEventShowsItsBytes)
{
    TOpenPage open(monitor);
    std::vector<std::uint8_t> dump(40);
    for (std::size_t i = 0; i < dump.size(); ++i)
        dump[i] = static_cast<std::uint8_t>(i);
    dump[0] = 0x41;
    dump.back() = 0xF7;
    tagMPEVENT e{};
    e.type = MPEVENT_SYSEX;
    e.port = 1;
    e.length = static_cast<std::uint32_t>(dump.size());
    e.data.ptr = dump.data();
    deliver(filter, e);
    auto* table = open.find<QTableView>("events");
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
    EXPECT_EQ(table->model()->index(0, 3).data().toString(), "System exclusive");
    EXPECT_EQ(table->model()->index(0, 4).data().toString(), "Roland, 41 bytes");
    table->selectRow(0);
    const QString hex = open.find<QPlainTextEdit>("hex")->toPlainText();
    EXPECT_TRUE(hex.startsWith("0000  F0 41 01 02 03")) << hex.toStdString();
    EXPECT_TRUE(hex.contains("\n0010  0F 10")) << hex.toStdString();
    EXPECT_TRUE(hex.endsWith("26 F7")) << hex.toStdString();
}

TEST_F(MonitorComponent, FiltersAreKeptInTheWorkspace)
{
    {
        TOpenPage open(monitor);
        open.find<QCheckBox>(QStringLiteral("kind%1").arg(std::uint32_t(0x1)))->setChecked(false); // notes
    }
    auto* stream = new TMemoryStream;
    ASSERT_EQ(persist->Save(stream, true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    IUnknown* copy = folder.create("MIDI Monitor");
    IPersistStream* copyPersist = query<IPersistStream>(copy);
    ASSERT_EQ(copyPersist->Load(stream), S_OK);
    EXPECT_EQ(stream->pos, stream->bytes.size());
    IMPEventFilter* copyFilter = query<IMPEventFilter>(copy);
    deliver(copyFilter, noteEvent(60));
    deliver(copyFilter, controlEvent(0, 7, 100));
    {
        TOpenPage open(copy);
        EXPECT_FALSE(open.find<QCheckBox>(QStringLiteral("kind%1").arg(std::uint32_t(0x1)))->isChecked());
        EXPECT_TRUE(open.find<QCheckBox>(QStringLiteral("kind%1").arg(std::uint32_t(0x2)))->isChecked());
        EXPECT_FALSE(open.find<QCheckBox>(QStringLiteral("kind%1").arg(std::uint32_t(0x80)))->isChecked());
        EXPECT_EQ(rows(open), 1);
        EXPECT_EQ(open.find<QTableView>("events")->model()->index(0, 3).data().toString(), "Control change");
    }

    // Damaged data is refused and the filters stay as they were.
    std::vector<std::vector<std::uint8_t>> damaged = {{}, {'M', 'W', 'M'}, {'M', 'W', 'M', '1', 1, 0, 0, 0, 5, 0, 0, 0},
                                                      {'M', 'W', 'M', '1', 0, 0, 0, 0x80, 0, 0, 0, 0}};
    std::vector<std::uint8_t> cut = stream->bytes;
    cut.pop_back();
    damaged.push_back(cut);
    for (const auto& bytes : damaged) {
        auto* bad = new TMemoryStream;
        bad->bytes = bytes;
        EXPECT_LT(copyPersist->Load(bad), 0) << bytes.size();
        bad->Release();
    }
    auto* again = new TMemoryStream;
    ASSERT_EQ(copyPersist->Save(again, false), S_OK);
    EXPECT_EQ(again->bytes, stream->bytes);
    again->Release();
    copyFilter->Release();
    copyPersist->Release();
    copy->Release();
    stream->Release();
}

TEST_F(MonitorComponent, ExportWritesTheShownEventsOrSaysWhyNot)
{
    TOpenPage open(monitor);
    deliver(filter, noteEvent(60));
    deliver(filter, controlEvent(0, 7, 100));
    auto* table = open.find<QTableView>("events");
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; }));

    // The user answers the file dialog (and reads a message box, if one comes). The dialog
    // offers "MIDI Monitor.txt" in the home folder, which the test points at a folder of its
    // own; it reads folders in the background, so the answer waits until it shows that file.
    // A dialog still open after 10 s is a failure, closed.
    QString path, vanishing;
    QString message;
    QTimer answer;
    QDeadlineTimer deadline;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (deadline.hasExpired()) {
                ADD_FAILURE() << "the file dialog offered " << dialog->selectedFiles().join('|').toStdString();
                dialog->reject();
            } else if (dialog->selectedFiles() == QStringList{path}) {
                if (!vanishing.isEmpty())
                    QDir(vanishing).removeRecursively(); // the folder goes while the dialog is open
                QMetaObject::invokeMethod(dialog, "accept");
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            message = box->text();
            box->accept();
        }
    });
    answer.start(10);

    // The file dialog keeps its history in the user's Qt settings: here in a folder of the test.
    QTemporaryDir dir;
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME"), home = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const auto restore = qScopeGuard([&] {
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        if (home.isEmpty())
            qunsetenv("HOME");
        else
            qputenv("HOME", home);
    });
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home")));
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    path = QDir::home().filePath("MIDI Monitor.txt");
    deadline.setRemainingTime(10000);
    QTest::mouseClick(open.find<QPushButton>("export"), Qt::LeftButton);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString(); // title, header, two events, end
    EXPECT_EQ(lines[0], "MIDI Monitor log: 2 events shown of 2 kept, 2 received");
    EXPECT_EQ(lines[1], "Time (s)\tPort\tChannel\tEvent\tDetails\tBytes");
    EXPECT_TRUE(lines[2].endsWith("\tPort 1\t1\tNote on\tC4 (60) velocity 100\t90 3C 64")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("\tControl change\t7 Volume = 100\tB0 07 64")) << lines[3].toStdString();
    EXPECT_TRUE(message.isEmpty());

    // A folder that is gone when the file is written (permissions would not stop root).
    vanishing = dir.filePath("gone");
    ASSERT_TRUE(QDir().mkpath(vanishing));
    qputenv("HOME", QFile::encodeName(vanishing));
    path = QDir::home().filePath("MIDI Monitor.txt");
    deadline.setRemainingTime(10000);
    QTest::mouseClick(open.find<QPushButton>("export"), Qt::LeftButton);
    EXPECT_TRUE(message.startsWith("The log could not be written to " + path + ": ")) << message.toStdString();
}
