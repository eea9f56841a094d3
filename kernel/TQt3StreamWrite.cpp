/*
 * Encodes values into the big-endian layout of the Qt 3 data stream format and writes them to a
 * QDataStream. Each writer first builds all its bytes in a QByteArray with the append helpers,
 * then hands the buffer to writeEncoded. A value that cannot be encoded therefore leaves nothing
 * half-written and only sets WriteFailed. Typed values carry a type tag before their payload, and
 * lists recurse up to kMaxTypedListDepth. TTypedFields collects several typed fields in m_bytes
 * and emits them in one write through writeTo, which also resets the buffer and the failure flag.
 */
#include "TQt3Stream.h"

#include <QtEndian>

#include <cstring>

namespace NS_Utilities {

namespace {

// QDataStream moves raw data in int-sized pieces.
constexpr qint64 kMaxRawSlice = 1 << 30;

// Largest string whose byte count stays below the null marker.
constexpr qsizetype kMaxStringUnits = qsizetype((kQt3NullStringCount - 1) / 2);

// ---- encoding into a byte array --------------------------------------------------------

void appendUInt32(QByteArray& out, quint32 value)
{
    char bytes[4];
    // The most significant byte goes first, so 0x01020304 becomes the bytes 01 02 03 04.
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void appendInt32(QByteArray& out, qint32 value)
{
    // Negative numbers go out as their two's-complement bit pattern, so -1 becomes FF FF FF FF.
    appendUInt32(out, quint32(value));
}

bool appendString(QByteArray& out, const QString& text)
{
    // A null QString gets the marker count and no payload, while an empty non-null string gets
    // count 0, so a reader can tell the two apart.
    if (text.isNull()) {
        appendUInt32(out, kQt3NullStringCount);
        return true;
    }
    const qsizetype units = text.size();
    // The cap keeps units * 2 below the null marker, so a real length never reads back as null. An
    // oversized string appends nothing and reports failure.
    if (units > kMaxStringUnits)
        return false;
    // The prefix counts bytes, not characters: a 3-unit string writes 6.
    appendUInt32(out, quint32(units * 2));
    const qsizetype at = out.size();
    // The buffer grows first, then each UTF-16 unit is converted straight into it as two
    // big-endian bytes.
    out.resize(at + units * 2);
    qToBigEndian<quint16>(text.utf16(), units, out.data() + at);
    return true;
}

void appendRect(QByteArray& out, const QRect& rect)
{
    // Tag, then left, top, right, bottom; right and bottom are QRect's inclusive edges, not the
    // width and height.
    appendUInt32(out, eQt3Rect);
    appendInt32(out, rect.left());
    appendInt32(out, rect.top());
    appendInt32(out, rect.right());
    appendInt32(out, rect.bottom());
}

void appendPoint(QByteArray& out, const QPoint& point)
{
    appendUInt32(out, eQt3Point);
    appendInt32(out, point.x());
    appendInt32(out, point.y());
}

bool appendTypedValue(QByteArray& out, const QVariant& value, int depth)
{
    // Only these variant types are encodable; any other returns false. Part of the value may
    // already be in out by then, so callers drop the buffer.
    switch (value.typeId()) {
    case QMetaType::QString:
        appendUInt32(out, eQt3String);
        return appendString(out, value.toString());
    case QMetaType::QRect:
        appendRect(out, value.toRect());
        return true;
    case QMetaType::QPoint:
        appendPoint(out, value.toPoint());
        return true;
    case QMetaType::Int:
        appendUInt32(out, eQt3Int);
        appendInt32(out, value.toInt());
        return true;
    case QMetaType::Bool:
        // Bool has no tag of its own and goes out as Int 0 or 1, so it reads back as an integer.
        appendUInt32(out, eQt3Int);
        appendInt32(out, value.toBool() ? 1 : 0);
        return true;
    case QMetaType::UInt:
        appendUInt32(out, eQt3UInt);
        appendUInt32(out, value.toUInt());
        return true;
    case QMetaType::QVariantList: {
        // The top-level value has depth 0, and each nested list adds one.
        if (depth >= kMaxTypedListDepth)
            return false;
        const QVariantList list = value.toList();
        if (quint64(list.size()) > 0xFFFFFFFFu)
            return false;
        appendUInt32(out, eQt3List);
        appendUInt32(out, quint32(list.size()));
        for (const QVariant& element : list) {
            if (!appendTypedValue(out, element, depth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

bool appendPropertyMap(QByteArray& out, const TPropertyMap& map)
{
    if (quint64(map.size()) > 0xFFFFFFFFu)
        return false;
    // The count comes first, then each key as an untagged string followed by its value as a typed
    // value at depth 0.
    appendUInt32(out, quint32(map.size()));
    // QMap iterates in ascending key order (UTF-16 code unit order), as the format wants.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!appendString(out, it.key()) || !appendTypedValue(out, it.value(), 0))
            return false;
    }
    return true;
}

void writeEncoded(QDataStream& s, const QByteArray& bytes)
{
    // A stream already in error is left untouched, so after one failure no further bytes are
    // written.
    if (s.status() != QDataStream::Ok)
        return;
    for (qint64 at = 0; at < bytes.size();) {
        // writeRawData takes an int length, so large buffers go out in slices of at most 1 << 30
        // bytes.
        const int slice = int(qMin<qint64>(kMaxRawSlice, bytes.size() - at));
        // A short write marks the stream failed, and the rest of the buffer is dropped.
        if (s.writeRawData(bytes.constData() + at, slice) != slice) {
            s.setStatus(QDataStream::WriteFailed);
            return;
        }
        at += slice;
    }
}

} // namespace

// ---- writers -------------------------------------------------------------------------------

void writeInt32(QDataStream& s, qint32 value)
{
    QByteArray out;
    out.reserve(4);
    appendInt32(out, value);
    writeEncoded(s, out);
}

void writeUInt32(QDataStream& s, quint32 value)
{
    QByteArray out;
    out.reserve(4);
    appendUInt32(out, value);
    writeEncoded(s, out);
}

void writeString(QDataStream& s, const QString& text)
{
    QByteArray out;
    // The capped reserve avoids a large allocation for a string that appendString will refuse
    // anyway.
    out.reserve(4 + qMin(text.size(), kMaxStringUnits) * 2);
    if (!appendString(out, text)) {
        s.setStatus(QDataStream::WriteFailed);
        return;
    }
    writeEncoded(s, out);
}

void writeTypedString(QDataStream& s, const QString& text)
{
    // One allocation per field: a document writes several for every component.
    QByteArray out;
    // 8 covers the type tag and the length prefix.
    out.reserve(8 + qMin(text.size(), kMaxStringUnits) * 2);
    appendUInt32(out, eQt3String);
    if (!appendString(out, text)) {
        s.setStatus(QDataStream::WriteFailed);
        return;
    }
    writeEncoded(s, out);
}

void writeTypedRect(QDataStream& s, const QRect& rect)
{
    QByteArray out;
    out.reserve(20);
    appendRect(out, rect);
    writeEncoded(s, out);
}

void writeTypedPoint(QDataStream& s, const QPoint& point)
{
    QByteArray out;
    out.reserve(12);
    appendPoint(out, point);
    writeEncoded(s, out);
}

void writeTypedInt(QDataStream& s, qint32 value)
{
    QByteArray out;
    out.reserve(8);
    appendUInt32(out, eQt3Int);
    appendInt32(out, value);
    writeEncoded(s, out);
}

void writeTypedUInt(QDataStream& s, quint32 value)
{
    QByteArray out;
    out.reserve(8);
    appendUInt32(out, eQt3UInt);
    appendUInt32(out, value);
    writeEncoded(s, out);
}

void writeTypedBool(QDataStream& s, bool value)
{
    writeTypedInt(s, value ? 1 : 0);
}

bool writeTypedList(QDataStream& s, const QVariantList& list)
{
    // Wrapping the list in a QVariant puts it through the same tag, count and depth checks as any
    // typed value.
    return writeTypedValue(s, QVariant(list));
}

bool writeTypedValue(QDataStream& s, const QVariant& value)
{
    const QByteArray out = encodeTypedValue(value);
    // Every encodable value yields at least its tag, so an empty result can only mean failure.
    if (out.isEmpty()) {
        s.setStatus(QDataStream::WriteFailed);
        return false;
    }
    writeEncoded(s, out);
    // The stream status is returned, so a stream that had already failed before this call also
    // gives false.
    return s.status() == QDataStream::Ok;
}

bool writePropertyMap(QDataStream& s, const TPropertyMap& map)
{
    QByteArray out;
    if (!appendPropertyMap(out, map)) {
        s.setStatus(QDataStream::WriteFailed);
        return false;
    }
    writeEncoded(s, out);
    return s.status() == QDataStream::Ok;
}

void TTypedFields::typedString(const QString& text)
{
    appendUInt32(m_bytes, eQt3String);
    // The tag is already in m_bytes, but writeTo discards the whole batch when m_failed is set.
    if (!appendString(m_bytes, text))
        m_failed = true;
}

void TTypedFields::typedRect(const QRect& rect)
{
    appendRect(m_bytes, rect);
}

void TTypedFields::typedPoint(const QPoint& point)
{
    appendPoint(m_bytes, point);
}

void TTypedFields::typedUInt(quint32 value)
{
    appendUInt32(m_bytes, eQt3UInt);
    appendUInt32(m_bytes, value);
}

void TTypedFields::typedBool(bool value)
{
    appendUInt32(m_bytes, eQt3Int);
    appendInt32(m_bytes, value ? 1 : 0);
}

void TTypedFields::writeTo(QDataStream& s)
{
    if (m_failed)
        s.setStatus(QDataStream::WriteFailed);
    else
        writeEncoded(s, m_bytes);
    // Both are cleared even after a failure, so the next batch starts afresh.
    m_bytes.resize(0);
    m_failed = false;
}

void writeRawBytes(QDataStream& s, const QByteArray& bytes)
{
    writeEncoded(s, bytes);
}

void writeUuid(QDataStream& s, const QUuid& id)
{
    // The 16 bytes are written raw, in RFC 4122 order, with no length prefix.
    writeEncoded(s, id.toRfc4122());
}

bool isEncodableTypedValue(const QVariant& value)
{
    QByteArray scratch;
    // The check encodes into a throwaway buffer, so it accepts exactly what encodeTypedValue
    // would.
    return appendTypedValue(scratch, value, 0);
}

QByteArray encodeTypedValue(const QVariant& value)
{
    QByteArray out;
    // On failure the partly filled buffer is not returned.
    if (!appendTypedValue(out, value, 0))
        return QByteArray();
    return out;
}

} // namespace NS_Utilities
