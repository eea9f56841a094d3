/*
 * Reads the Qt 3 encoding byte by byte. readExact and readBlock pull raw bytes while the stream's
 * status is Ok. readUInt32 decodes big-endian words, and the string, typed-value and map readers
 * are built on top of these. A failure is recorded in the stream's status through fail, so every
 * later read returns false at once. Counts are checked against remainingBytes before any loop
 * runs, and the frame helpers write and check the document header, the end marker and class
 * identifier text.
 */
#include "TQt3Stream.h"

#include <QIODevice>
#include <QStringList>
#include <QStringView>
#include <QtEndian>

#include <cstring>

namespace NS_Utilities {

namespace {

// Sequential devices cannot say how much is left, so long blocks are read in slices
// and memory grows only with the bytes that really arrived.
constexpr qint64 kSequentialChunk = 64 * 1024;

// QDataStream moves raw data in int-sized pieces.
constexpr qint64 kMaxRawSlice = 1 << 30;

// Smallest encodings: a typed value is a type code plus at least four bytes of payload;
// a map entry is a key (at least its count) plus a typed value.
constexpr qint64 kMinTypedValueSize = 8;
// A map key has no type code, so its smallest form is the four-byte count of an empty string: 4 +
// 8 = 12 bytes per entry.
constexpr qint64 kMinMapEntrySize = 4 + kMinTypedValueSize;

const char kHeaderPrefix[] = "Version;";
const char kFormatVersion[] = "2.00";
const char kHeaderSuffix[] = ";Application Name;VELMAR Mixwarden";

// ---- reading -----------------------------------------------------------------------------

bool fail(QDataStream& s, QDataStream::Status status)
{
    s.setStatus(status); // keeps an earlier error
    return false;
}

// Fills `target` in slices of at most kMaxRawSlice, because readRawData takes an int length; a
// short read marks ReadPastEnd.
bool readExact(QDataStream& s, char* target, qint64 count)
{
    if (s.status() != QDataStream::Ok)
        return false;
    if (!s.device())
        return fail(s, QDataStream::ReadPastEnd);
    for (qint64 at = 0; at < count;) {
        const int slice = int(qMin<qint64>(kMaxRawSlice, count - at));
        if (s.readRawData(target + at, slice) != slice)
            return fail(s, QDataStream::ReadPastEnd);
        at += slice;
    }
    return true;
}

// Reads exactly `count` bytes without ever holding much more than what arrived.
bool readBlock(QDataStream& s, qint64 count, QByteArray& out)
{
    // Cleared first, so every failure path leaves `out` empty.
    out.clear();
    if (s.status() != QDataStream::Ok)
        return false;
    QIODevice* device = s.device();
    if (!device)
        return fail(s, QDataStream::ReadPastEnd);
    if (count == 0)
        return true;
    if (!device->isSequential()) {
        // A seekable device reports what is left, so an oversized count fails before anything is
        // allocated.
        if (count > device->bytesAvailable())
            return fail(s, QDataStream::ReadPastEnd);
        out.resize(count);
        if (!readExact(s, out.data(), count)) {
            out.clear();
            return false;
        }
        return true;
    }
    // Example: a count of 150000 on a sequential device is read as 65536, 65536 and 18928 bytes,
    // and `out` grows only after each earlier slice has arrived.
    while (out.size() < count) {
        const qint64 at = out.size();
        const qint64 slice = qMin(kSequentialChunk, count - at);
        out.resize(at + slice);
        if (!readExact(s, out.data() + at, slice)) {
            out.clear();
            return false;
        }
    }
    return true;
}

// A count of entries that cannot fit into what remains is damage, found before any work.
bool countFits(QDataStream& s, quint32 count, qint64 minEntrySize)
{
    const qint64 remaining = remainingBytes(s);
    // An unknown size (-1) skips the check. Example: with 100 bytes left and 12-byte entries, at
    // most 8 entries fit, so a count of 9 fails.
    if (remaining >= 0 && qint64(count) > remaining / minEntrySize)
        return fail(s, QDataStream::ReadPastEnd);
    return true;
}

bool readTypedValueAt(QDataStream& s, QVariant& value, int depth)
{
    // Reset first, so a failure anywhere returns an invalid variant.
    value = QVariant();
    quint32 type = 0;
    if (!readUInt32(s, type))
        return false;
    // The four-byte type code selects the payload; any code not handled here marks the data
    // corrupt.
    switch (type) {
    case eQt3String: {
        QString text;
        if (!readString(s, text))
            return false;
        value = text;
        return true;
    }
    case eQt3Rect: {
        qint32 left = 0, top = 0, right = 0, bottom = 0;
        if (!readInt32(s, left) || !readInt32(s, top) || !readInt32(s, right) || !readInt32(s, bottom))
            return false;
        // The four values are the corners in the order left, top, right, bottom, and QRect keeps
        // both corners as given.
        value = QRect(QPoint(left, top), QPoint(right, bottom));
        return true;
    }
    case eQt3Point: {
        qint32 x = 0, y = 0;
        if (!readInt32(s, x) || !readInt32(s, y))
            return false;
        value = QPoint(x, y);
        return true;
    }
    case eQt3Int: {
        qint32 number = 0;
        if (!readInt32(s, number))
            return false;
        value = int(number);
        return true;
    }
    case eQt3UInt: {
        quint32 number = 0;
        if (!readUInt32(s, number))
            return false;
        value = uint(number);
        return true;
    }
    case eQt3List: {
        // The outermost list is at depth 0, so lists nest at most 16 levels and a list at depth 16
        // is refused.
        if (depth >= kMaxTypedListDepth)
            return fail(s, QDataStream::ReadCorruptData);
        quint32 count = 0;
        // Each element needs at least kMinTypedValueSize bytes, so an impossible count fails
        // before the loop.
        if (!readUInt32(s, count) || !countFits(s, count, kMinTypedValueSize))
            return false;
        QVariantList list; // grows with what was read, never reserved from the count
        for (quint32 i = 0; i < count; ++i) {
            QVariant element;
            if (!readTypedValueAt(s, element, depth + 1))
                return false;
            list.append(element);
        }
        value = list;
        return true;
    }
    default:
        return fail(s, QDataStream::ReadCorruptData);
    }
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace


// ---- readers -------------------------------------------------------------------------------

qint64 remainingBytes(const QDataStream& s)
{
    const QIODevice* device = s.device();
    if (!device)
        return 0;
    // -1 tells countFits to skip its size check; a negative bytesAvailable is reported as 0.
    if (device->isSequential())
        return -1;
    return qMax<qint64>(device->bytesAvailable(), 0);
}

bool readUInt32(QDataStream& s, quint32& value)
{
    value = 0;
    char bytes[4];
    if (!readExact(s, bytes, 4))
        return false;
    // Decoded as big-endian whatever byte order the stream is set to, because raw reads bypass
    // QDataStream's own conversion.
    value = qFromBigEndian<quint32>(bytes);
    return true;
}

bool readInt32(QDataStream& s, qint32& value)
{
    quint32 raw = 0;
    const bool ok = readUInt32(s, raw);
    // The bits are reinterpreted, so 0xFFFFFFFF reads as -1; on failure raw is 0, so `value` is 0.
    value = qint32(raw);
    return ok;
}

bool readString(QDataStream& s, QString& text)
{
    text = QString();
    quint32 count = 0;
    if (!readUInt32(s, count))
        return false;
    if (count == kQt3NullStringCount)
        return true;
    // The count is in bytes of UTF-16 text and must be even: 6 bytes make 3 characters.
    if (count % 2 != 0)
        return fail(s, QDataStream::ReadCorruptData);
    if (count == 0) {
        text = QString(QLatin1String("")); // empty, not null
        return true;
    }
    QByteArray raw;
    if (!readBlock(s, count, raw))
        return false;
    const qsizetype units = count / 2;
    text.resize(units);
    // Each big-endian 16-bit unit is converted straight into the string's storage.
    qFromBigEndian<quint16>(raw.constData(), units, text.data());
    return true;
}

bool readTypedValue(QDataStream& s, QVariant& value)
{
    return readTypedValueAt(s, value, 0);
}

bool readPropertyMap(QDataStream& s, TPropertyMap& map)
{
    map.clear();
    quint32 count = 0;
    if (!readUInt32(s, count) || !countFits(s, count, kMinMapEntrySize))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant value;
        if (!readString(s, key) || !readTypedValue(s, value)) {
            // A partial map is never returned: any failed entry leaves the map empty.
            map.clear();
            return false;
        }
        map.insert(key, value); // a repeated key keeps its last value
    }
    return true;
}

bool readRawBytes(QDataStream& s, quint32 count, QByteArray& bytes)
{
    return readBlock(s, count, bytes);
}

bool readUuid(QDataStream& s, QUuid& id)
{
    id = QUuid();
    char bytes[16];
    if (!readExact(s, bytes, 16))
        return false;
    // The 16 bytes are in RFC 4122 order, which is the identity's text order.
    id = QUuid::fromRfc4122(QByteArrayView(bytes, 16));
    return true;
}

bool readTypedString(QDataStream& s, QString& text)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    // Whatever type was stored is converted, so a typed int 5 gives "5"; on failure the variant is
    // invalid and the text is null, as with the other readTyped functions.
    text = toString(value);
    return ok;
}

bool readTypedRect(QDataStream& s, QRect& rect)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    rect = toRect(value);
    return ok;
}

bool readTypedPoint(QDataStream& s, QPoint& point)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    point = toPoint(value);
    return ok;
}

bool readTypedInt(QDataStream& s, int& number)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    number = toInt(value);
    return ok;
}

bool readTypedUInt(QDataStream& s, uint& number)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    number = toUInt(value);
    return ok;
}

bool readTypedBool(QDataStream& s, bool& flag)
{
    QVariant value;
    const bool ok = readTypedValue(s, value);
    flag = toBool(value);
    return ok;
}

// ---- conversions ---------------------------------------------------------------------------

// Between int and uint the bits are kept, as the old toolkit's casts did.
int toInt(const QVariant& value)
{
    // Example: a stored uint 4294967295 gives -1, with the bits kept.
    if (value.typeId() == QMetaType::UInt)
        return int(value.toUInt());
    return value.toInt();
}

uint toUInt(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int)
        return uint(value.toInt());
    return value.toUInt();
}

bool toBool(const QVariant& value)
{
    return value.toBool();
}

QString toString(const QVariant& value)
{
    return value.toString();
}

QRect toRect(const QVariant& value)
{
    return value.toRect();
}

QPoint toPoint(const QVariant& value)
{
    return value.toPoint();
}

QVariantList toList(const QVariant& value)
{
    return value.toList();
}

// ---- document frame ------------------------------------------------------------------------

void writeStreamHeader(QDataStream& s)
{
    // Written as one typed string, so a reader gets it back with readTypedString and checks it
    // with isCompatibleStreamHeader.
    writeTypedString(s, QLatin1String(kHeaderPrefix) + QLatin1String(kFormatVersion)
                            + QLatin1String(kHeaderSuffix));
}

void writeStreamEnds(QDataStream& s)
{
    writeTypedString(s, nullClassIdText());
    writeTypedString(s, QString());
}

QString streamFormatVersion()
{
    return QLatin1String(kFormatVersion);
}

bool isCompatibleStreamHeader(const QString& header)
{
    // Empty fields do not count, as with the old toolkit's default split.
    const QStringList fields = header.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The header this program writes splits into four fields with "2.00" second;
    // "Version;;2.00;a;b" also passes, because the empty field is dropped.
    if (fields.size() < 4)
        return false;
    bool ok = false;
    const double version = fields.at(1).toDouble(&ok);
    const double own = QString::fromLatin1(kFormatVersion).toDouble();
    // The integral part of the program's own version, 2 for "2.00", so versions from 2.0 up to but
    // not including 3.0 load, while "1.90" or "3.00" do not.
    const double major = double(qint64(own));
    return ok && version >= major && version < major + 1.0;
}

QString classIdText(const unsigned char bytes[16])
{
    // Bytes are taken in RFC 4122 order and written lower case with braces.
    const QUuid id = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes), 16));
    return id.toString(QUuid::WithBraces);
}

bool parseClassIdText(const QString& text, unsigned char out[16])
{
    std::memset(out, 0, 16);
    QStringView body(text);
    // 38 characters is the braced form and 36 the bare one; a braced form needs both braces.
    if (body.size() == 38) {
        if (body.front() != QLatin1Char('{') || body.back() != QLatin1Char('}'))
            return false;
        body = body.sliced(1, 36);
    } else if (body.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < body.size(); ++i) {
        // Hyphens sit at offsets 8, 13, 18 and 23, the 8-4-4-4-12 grouping; every other place must
        // be a hex digit of either case.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? body[i] != QLatin1Char('-') : !isHexDigit(body[i]))
            return false;
    }
    // The shape is checked; QUuid turns the digits into bytes (all zero for the end marker).
    const QByteArray bytes = QUuid::fromString(body).toRfc4122();
    std::memcpy(out, bytes.constData(), 16);
    return true;
}

QString nullClassIdText()
{
    return QUuid().toString(QUuid::WithBraces);
}

} // namespace NS_Utilities
