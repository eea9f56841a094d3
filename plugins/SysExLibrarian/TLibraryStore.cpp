/*
 * Turns the librarian's messages and settings into the byte layout described in the header, and
 * back. save streams the payload with QDataStream and prepends the magic and a big-endian size.
 * When reading, readHeader checks those eight bytes and bounds the size, and load parses the
 * payload read after them. load validates each field and message as it goes. On any problem it
 * returns no messages and default settings along with an error sentence.
 */
#include "TLibraryStore.h"

#include "TSyxCodec.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace NS_LibraryStore {

namespace {

// Pinned so that QString, bool and QByteArray are encoded the same way whatever Qt version writes
// or reads.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

void writeUuid(QDataStream& s, const QUuid& id)
{
    // toRfc4122 always gives 16 bytes, written raw with no length prefix.
    const QByteArray bytes = id.toRfc4122();
    s.writeRawData(bytes.constData(), 16);
}

bool readUuid(QDataStream& s, QUuid& id)
{
    char bytes[16];
    // Fails when fewer than 16 bytes remain.
    if (s.readRawData(bytes, 16) != 16)
        return false;
    id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    return true;
}

} // namespace

QByteArray save(const QList<TSysExMessage>& messages, const TLibrarianSettings& settings)
{
    QByteArray payload;
    {
        // The stream lives in its own scope so that it is finished before payload's size is taken
        // below.
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(kStreamVersion);
        s << kVersion << settings.request << settings.group << settings.offline;
        writeUuid(s, settings.inputPort);
        writeUuid(s, settings.outputPort);
        s << settings.silenceMs << quint32(messages.size());
        // An invalid date is stored as 0, so it reads back as the epoch.
        for (const TSysExMessage& m : messages)
            s << m.name << qint64(m.date.isValid() ? m.date.toMSecsSinceEpoch() : 0) << m.checked << m.bytes;
    }
    // Eight header bytes: the four magic bytes, then the payload size big-endian. For example, a
    // 300-byte payload gives size bytes 00 00 01 2C.
    QByteArray out(kHeaderSize, '\0');
    std::memcpy(out.data(), kMagic, 4);
    qToBigEndian<quint32>(quint32(payload.size()), out.data() + 4);
    return out + payload;
}

qint64 readHeader(const QByteArray& header, QString& error)
{
    if (header.size() < kHeaderSize || std::memcmp(header.constData(), kMagic, 4) != 0) {
        error = QStringLiteral("The saved library is not SysEx Librarian data.");
        return -1;
    }
    const quint32 size = qFromBigEndian<quint32>(header.constData() + 4);
    // Bounds the size before Load allocates anything; for example, a header claiming 600 MiB is
    // refused.
    if (size > kMaxPayload) {
        error = QStringLiteral("The saved library is damaged (it claims %1 bytes).").arg(size);
        return -1;
    }
    return size;
}

TLoaded load(const QByteArray& payload)
{
    TLoaded result;
    // Clears anything parsed so far, so a damaged payload never yields part of a library.
    const auto damaged = [&result](const QString& why) {
        result.messages.clear();
        result.settings = TLibrarianSettings{};
        result.error = QStringLiteral("The saved library is damaged (%1); the library starts empty.").arg(why);
        return result;
    };
    QDataStream s(payload);
    s.setVersion(kStreamVersion);
    quint16 version = 0;
    s >> version;
    if (s.status() != QDataStream::Ok)
        return damaged(QStringLiteral("no version"));
    // A newer version is refused with its own message, not reported as damage. Versions up to
    // kVersion are read on.
    if (version > kVersion) {
        result.error = QStringLiteral("The saved library comes from a newer SysEx Librarian (data version %1); "
                                      "the library starts empty.")
                           .arg(version);
        return result;
    }
    TLibrarianSettings& settings = result.settings;
    quint32 count = 0;
    // These reads are checked together by the status test after count, since QDataStream stops
    // reading after its first failure.
    s >> settings.request >> settings.group >> settings.offline;
    if (!readUuid(s, settings.inputPort) || !readUuid(s, settings.outputPort))
        return damaged(QStringLiteral("port settings cut short"));
    s >> settings.silenceMs >> count;
    if (s.status() != QDataStream::Ok)
        return damaged(QStringLiteral("settings cut short"));
    // An empty request is allowed. A non-empty one must pass the same SysEx check as each message;
    // check returns an empty string when it passes.
    if (!settings.request.isEmpty() && !NS_SyxCodec::check(settings.request).isEmpty())
        return damaged(QStringLiteral("the request is not a SysEx message"));
    // Each message takes at least its four length fields, a date and a flag.
    const qint64 left = payload.size() - s.device()->pos();
    // 17 = 4 (name length) + 8 (date) + 1 (checked) + 4 (bytes length), and qint64 keeps the
    // product from overflowing. For example, 1000 messages need at least 17000 bytes, so 10000
    // bytes left is refused before the loop.
    if (qint64(count) * 17 > left)
        return damaged(QStringLiteral("%1 messages promised, %2 bytes left").arg(count).arg(left));
    for (quint32 i = 0; i < count; ++i) {
        TSysExMessage m;
        qint64 date = 0;
        s >> m.name >> date >> m.checked >> m.bytes;
        if (s.status() != QDataStream::Ok)
            return damaged(QStringLiteral("message %1 cut short").arg(i + 1));
        const QString problem = NS_SyxCodec::check(m.bytes);
        if (!problem.isEmpty())
            return damaged(QStringLiteral("message %1: %2").arg(i + 1).arg(problem));
        // Read as UTC milliseconds, matching toMSecsSinceEpoch in save.
        m.date = QDateTime::fromMSecsSinceEpoch(date, Qt::UTC);
        result.messages.append(m);
    }
    // Leftover bytes mean the count or a field disagrees with the data, so the whole load is
    // refused.
    if (!s.atEnd())
        return damaged(QStringLiteral("bytes after the last message"));
    return result;
}

} // namespace NS_LibraryStore
