// .syx reading and writing, importing and exporting files, and the saved library data.
#include "TLibraryStore.h"
#include "TSyxCodec.h"
#include "TSyxFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

QByteArray bigMessage(qsizetype dataBytes)
{
    // dataBytes bytes of 0x11 between F0 and F7, so the message is dataBytes + 2 bytes long.
    QByteArray m(dataBytes + 2, char(0x11));
    m[0] = char(0xF0);
    m[m.size() - 1] = char(0xF7);
    return m;
}

TSysExMessage message(const char* bytes, const QString& name, bool checked = true)
{
    // A fixed timestamp lets messages compare equal after a round trip.
    return {hex(bytes), name, QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC), checked};
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // The file is flushed and closed when `file` is destroyed on return, so the returned path can
    // be read at once.
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

} // namespace

TEST(SyxCodec, ReadsWhatItWritesOneOrManyMessages)
{
    // One message, three in a row, and one of 100002 bytes.
    const QList<QList<QByteArray>> cases = {
        {hex("f07e7f0601f7")},
        {hex("f043100c01f7"), hex("f0002033011000f7"), hex("f07d10161000f7")},
        {bigMessage(100000)},
    };
    for (const QList<QByteArray>& messages : cases) {
        const NS_SyxCodec::TReadResult r = NS_SyxCodec::read(NS_SyxCodec::write(messages));
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.messages, messages);
    }
}

TEST(SyxCodec, RefusesBadFilesWithAClearReason)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    // Every bad input must yield no messages, even when a complete message comes before the fault,
    // plus an error holding the reason; bigMessage(kMaxMessage) is two bytes over the limit.
    const Case cases[] = {
        {"empty", QByteArray(), "empty"},
        {"only real-time bytes", QByteArray::fromHex("f8fefe"), "no SysEx message"},
        {"a text file", QByteArray("hello\n"), "not a SysEx file"},
        {"a note before the message", hex("903c40f07e7f0601f7"), "not a SysEx file"},
        {"bytes after the last F7", hex("f07e7f0601f700"), "not a SysEx file"},
        {"no F7 at the end", hex("f07e7f0601f7f0431001"), "Message 2 is cut short: the file ends"},
        {"a status byte inside", hex("f07e7f06b001f7"), "Message 1 is cut short: status byte B0"},
        {"over 16 MiB", bigMessage(NS_SyxCodec::kMaxMessage), "longer than 16 MiB"},
    };
    for (const Case& c : cases) {
        const NS_SyxCodec::TReadResult r = NS_SyxCodec::read(c.bytes);
        EXPECT_TRUE(r.messages.isEmpty()) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << c.what << ": " << r.error.toStdString();
    }
    // Real-time bytes are not data: dropped wherever they are.
    const NS_SyxCodec::TReadResult clock = NS_SyxCodec::read(hex("f8f07ef87f0601f7fe"));
    // The F8 before, the F8 inside and the FE after are all removed, leaving the six-byte message.
    EXPECT_EQ(clock.messages, QList<QByteArray>{hex("f07e7f0601f7")});
    // The longest message kept is exactly 16 MiB.
    EXPECT_TRUE(NS_SyxCodec::check(bigMessage(NS_SyxCodec::kMaxMessage - 2)).isEmpty());
}

TEST(SyxFiles, ImportAndExportRoundTripAndARefusedFileChangesNothing)
{
    QTemporaryDir dir;
    TSysExLibrary library;
    // One message already present shows that imports append after it.
    library.setMessages({message("f07e7f0601f7", QStringLiteral("Inquiry"))});
    const QByteArray twoMessages = hex("f043100c01f7f07d10161000f7");
    ASSERT_TRUE(NS_SyxFiles::importFile(library, write(dir, "Bank A.syx", twoMessages)).isEmpty());
    const QList<TSysExMessage> after = library.messages();
    ASSERT_EQ(after.size(), 3);
    // Imported messages are named after the file, without ".syx", plus a number counted from 1.
    EXPECT_EQ(after[1].name, QStringLiteral("Bank A 1"));
    EXPECT_EQ(after[2].name, QStringLiteral("Bank A 2"));
    EXPECT_EQ(after[1].manufacturer(), QStringLiteral("Yamaha"));
    EXPECT_EQ(after[2].manufacturer(), QStringLiteral("Non-commercial"));

    const QString out = dir.filePath("out.syx");
    // Indices 1 and 2 are the two imported messages, so the written file must equal the imported
    // bytes exactly.
    ASSERT_TRUE(NS_SyxFiles::exportFile(library, out, {1, 2}).isEmpty());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), twoMessages);

    // Text, a message with no F7, and a status byte inside a message; each import must fail with a
    // reason that starts with the quoted file name and leave the library as it was.
    const QByteArray bad[] = {QByteArray("not sysex"), hex("f0431001"), hex("f0431090f7")};
    for (const QByteArray& bytes : bad) {
        const QString error = NS_SyxFiles::importFile(library, write(dir, "bad.syx", bytes));
        EXPECT_TRUE(error.startsWith(QStringLiteral("\"bad.syx\" was not imported."))) << error.toStdString();
        EXPECT_EQ(library.messages(), after);
    }
    // A file that does not exist also gives an error and changes nothing.
    EXPECT_FALSE(NS_SyxFiles::importFile(library, dir.filePath("missing.syx")).isEmpty());
    EXPECT_EQ(library.messages(), after);
}

TEST(LibraryStore, SavedDataRoundTripsMessagesAndSettings)
{
    // Every field is set, so any field that save or load drops shows in the comparison.
    TLibrarianSettings settings;
    settings.request = hex("f07d10161000f7");
    settings.group = 3;
    settings.offline = true;
    settings.inputPort = QUuid::createUuid();
    settings.outputPort = QUuid::createUuid();
    settings.silenceMs = 250;
    const QList<TSysExMessage> messages = {message("f07e7f0601f7", QStringLiteral("Inquiry ü")),
                                           message("f043100c01f7", QString(), false)};
    const QByteArray saved = NS_LibraryStore::save(messages, settings);
    QString error;
    // readHeader returns the length of the payload after the header, here everything past
    // kHeaderSize bytes.
    ASSERT_EQ(NS_LibraryStore::readHeader(saved, error), saved.size() - NS_LibraryStore::kHeaderSize);
    const NS_LibraryStore::TLoaded loaded = NS_LibraryStore::load(saved.mid(NS_LibraryStore::kHeaderSize));
    EXPECT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    EXPECT_EQ(loaded.messages, messages);
    EXPECT_EQ(loaded.settings, settings);
}

TEST(LibraryStore, DamagedDataGivesAnEmptyLibraryAndAReason)
{
    // The payload of a single message, without the header.
    const QByteArray good = NS_LibraryStore::save({message("f07e7f0601f7", QStringLiteral("A"))}, TLibrarianSettings{})
                                .mid(NS_LibraryStore::kHeaderSize);
    QByteArray badMessage = good;
    badMessage[badMessage.size() - 1] = char(0x00); // the message's F7
    QByteArray hugeCount = good;
    // Overwrites the four bytes after the first 00 00 03 E8 with 7F FF FF FF; the case below
    // treats them as a message count far larger than the payload.
    hugeCount.replace(hugeCount.indexOf(QByteArray("\x00\x00\x03\xe8", 4)) + 4, 4, QByteArray("\x7f\xff\xff\xff", 4));
    QByteArray newer = good;
    // Byte 1 raised to 9 is expected to read as a version newer than this code.
    newer[1] = char(9);
    struct Case {
        const char* what;
        QByteArray payload;
        const char* reason;
    };
    // Every case must give no messages and an error that names the fault and says the library
    // starts empty.
    const Case cases[] = {
        {"nothing", QByteArray(), "no version"},
        {"cut short in the settings", good.left(10), "cut short"},
        {"cut short in the message", good.left(good.size() - 3), "message 1 cut short"},
        {"a message that is not SysEx", badMessage, "message 1:"},
        {"a count the bytes cannot hold", hugeCount, "messages promised"},
        {"bytes after the end", good + QByteArray(3, 'x'), "bytes after the last message"},
        {"a newer version", newer, "newer SysEx Librarian"},
    };
    for (const Case& c : cases) {
        const NS_LibraryStore::TLoaded loaded = NS_LibraryStore::load(c.payload);
        EXPECT_TRUE(loaded.messages.isEmpty()) << c.what;
        EXPECT_TRUE(loaded.error.contains(QLatin1String(c.reason))) << c.what << ": " << loaded.error.toStdString();
        EXPECT_TRUE(loaded.error.contains(QLatin1String("the library starts empty"))) << c.what;
    }
    QString error;
    // A header with unknown first bytes and one with all bits set in its last four bytes both get
    // a negative result.
    EXPECT_LT(NS_LibraryStore::readHeader(QByteArray("XXXX\0\0\0\0", 8), error), 0);
    EXPECT_LT(NS_LibraryStore::readHeader(QByteArray("MWSL\xff\xff\xff\xff", 8), error), 0);
}
