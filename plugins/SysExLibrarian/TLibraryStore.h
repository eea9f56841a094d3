#pragma once
// The librarian's saved data in a Workspace document:
//
//   "MWSL"  u32 payload size (big-endian)  payload
//   payload (QDataStream, big-endian, Qt 6.0 encoding):
//     u16 version (1), QByteArray request, u32 group, bool offline, 16 bytes input port,
//     16 bytes output port, u32 silence ms, u32 count,
//     count x (QString name, i64 date in ms since the epoch (UTC), bool checked, QByteArray bytes)
//
// Reading treats the data as untrusted: every message must be one valid SysEx message, a
// count may not promise more than the bytes left, and a newer version is refused by name.
// Pure functions: any thread.

#include "TSysExLibrary.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace NS_LibraryStore {

inline constexpr char kMagic[4] = {'M', 'W', 'S', 'L'};
inline constexpr quint16 kVersion = 1;
inline constexpr qsizetype kHeaderSize = 8;
// The largest payload accepted (the host's document holds it in memory anyway).
inline constexpr quint32 kMaxPayload = 512u * 1024 * 1024;

QByteArray save(const QList<TSysExMessage>& messages, const TLibrarianSettings& settings);

struct TLoaded {
    QList<TSysExMessage> messages;
    TLibrarianSettings settings;
    QString error; // empty on success; then messages and settings are what was saved
};
// `payload` is what follows the header, which readHeader checked.
TLoaded load(const QByteArray& payload);
// The payload size of a header, or -1 with `error` set.
qint64 readHeader(const QByteArray& header, QString& error);

} // namespace NS_LibraryStore
