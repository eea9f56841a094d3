#pragma once
// .syx files: system-exclusive messages one after another, each F0 ... F7, nothing in
// between. Reading checks the framing of every message and takes all or nothing.
//
// Pure functions: any thread.

#include <QByteArray>
#include <QList>
#include <QString>

namespace NS_SyxCodec {

// The longest message the librarian keeps.
inline constexpr qsizetype kMaxMessage = 16 * 1024 * 1024;

struct TReadResult {
    QList<QByteArray> messages; // empty when error is set
    QString error;              // empty on success
};

// Reads a whole file's bytes. Real-time bytes (F8..FF) between or inside messages are
// dropped, as a MIDI receiver would. Errors: no data or no message at all, data outside
// F0 ... F7, a message cut short (no F7, or a status byte inside), a message longer than
// kMaxMessage.
TReadResult read(const QByteArray& bytes);

// The messages one after another.
QByteArray write(const QList<QByteArray>& messages);

// Empty when `message` is one whole, valid message; else why not (the texts of read()).
QString check(const QByteArray& message);

} // namespace NS_SyxCodec
