/*
 * Splits a .syx file's bytes into framed F0 ... F7 messages in one pass, with `inside` telling
 * whether the scan is within a message. Every error returns at once with `messages` left empty, so
 * a caller gets all messages or none. write just joins messages back together, and check reuses
 * read to validate one message on its own.
 */
#include "TSyxCodec.h"

namespace NS_SyxCodec {

namespace {

QString tooLong(qsizetype index)
{
    // `index` counts the messages already completed, from zero; the +1 gives the user a number
    // from one, so the first message is "Message 1".
    return QStringLiteral("Message %1 is longer than 16 MiB.").arg(index + 1);
}

} // namespace

TReadResult read(const QByteArray& bytes)
{
    TReadResult result;
    if (bytes.isEmpty()) {
        result.error = QStringLiteral("The file is empty.");
        return result;
    }
    QList<QByteArray> messages;
    QByteArray current;
    bool inside = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Real-time bytes are skipped wherever they fall, even inside a message, so they never
        // reach `current`.
        if (b >= 0xF8)
            continue;
        if (!inside) {
            if (b != 0xF0) {
                result.error = QStringLiteral("This is not a SysEx file: byte %1 (%2) is outside any F0 ... F7 message.")
                                   .arg(i)
                                   .arg(QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0')));
                return result;
            }
            inside = true;
            // The message starts with its F0 here, because the loop appends only the bytes that
            // follow it.
            current = QByteArray(1, char(0xF0));
            continue;
        }
        if (b == 0xF7) {
            current.append(char(b));
            messages.append(current);
            current.clear();
            inside = false;
            continue;
        }
        // Any status byte other than F7 ends the message badly, including a second F0; F8 and
        // above were already skipped.
        if (b & 0x80) {
            result.error = QStringLiteral("Message %1 is cut short: status byte %2 before its F7.")
                               .arg(messages.size() + 1)
                               .arg(QString::number(b, 16).toUpper());
            return result;
        }
        // Counting the byte about to be appended leaves room for the closing F7. At 16 MiB minus 2
        // bytes one more data byte is taken, and an F7 then makes exactly 16 MiB; a further data
        // byte would be refused.
        if (current.size() + 1 >= kMaxMessage) {
            result.error = tooLong(messages.size());
            return result;
        }
        current.append(char(b));
    }
    if (inside) {
        result.error = QStringLiteral("Message %1 is cut short: the file ends before its F7.").arg(messages.size() + 1);
        return result;
    }
    if (messages.isEmpty()) {
        result.error = QStringLiteral("The file holds no SysEx message.");
        return result;
    }
    result.messages = messages;
    return result;
}

QByteArray write(const QList<QByteArray>& messages)
{
    QByteArray out;
    for (const QByteArray& m : messages)
        out += m;
    return out;
}

QString check(const QByteArray& message)
{
    // An oversized message is refused before it is scanned and is reported as message 1.
    if (message.size() > kMaxMessage)
        return tooLong(0);
    const TReadResult r = read(message);
    if (!r.error.isEmpty())
        return r.error;
    // The size comparison also refuses a message with real-time bytes inside it, since read drops
    // them and returns fewer bytes.
    if (r.messages.size() != 1 || r.messages[0].size() != message.size())
        return QStringLiteral("Not exactly one SysEx message.");
    return QString();
}

} // namespace NS_SyxCodec
