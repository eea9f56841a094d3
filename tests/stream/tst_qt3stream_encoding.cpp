// Exact bytes of every value kind of the Workspace document.

#include "TQt3Stream.h"
#include "TStreamTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QUuid>

#include <climits>

using namespace NS_Utilities;
using streamtest::encode;
using streamtest::fromHex;
using streamtest::toHex;

namespace {

// One expected encoding: write emits a value through the library writers, hex is the exact stream
// it must produce, and name labels the case and becomes its test name.
struct TEncodingCase
{
    const char* name;
    std::function<void(QDataStream&)> write;
    const char* hex;
};

// `levels` lists inside each other, the innermost empty.
QVariant nestedLists(int levels)
{
    // The first value is the empty innermost list and each pass wraps it once, so levels 3 gives
    // [[[]]] and levels 1 or less gives one empty list.
    QVariant value = QVariantList();
    for (int level = 1; level < levels; ++level)
        value = QVariantList{value};
    return value;
}

QVariantList nestedList()
{
    // [[1], []]: a one-element list and an empty list inside a list, so each nested list must
    // carry its own tag and count.
    return QVariantList{QVariant(QVariantList{1}), QVariant(QVariantList{})};
}

TPropertyMap documentProperties()
{
    // Inserted out of order on purpose: the stream must come out ascending.
    TPropertyMap map;
    map.insert(QStringLiteral("iconview-sorting"), 0);
    map.insert(QStringLiteral("iconview-arrangement"), 1);
    // An unsigned value, which is written with the uint tag 0x11 rather than the int tag.
    map.insert(QStringLiteral("fileformat-minorversion"), 1u);
    return map;
}

// Typed values start with a 4-byte tag, seen here as 0x02 list, 0x03 string, 0x08 rect, 0x0e
// point, 0x10 int and bool, and 0x11 uint; lists add a count, then each typed element. Plain
// strings are a byte length, then UTF-16 big-endian code units, so a surrogate pair counts 4; null
// is 0xffffffff, empty is 0. Rects store left, top, right and bottom with right = x + width - 1:
// QRect(10, 20, 300, 200) gives 309 (0x135) and 219 (0xdb), and a 0-by-0 rect gives -1, -1.
const TEncodingCase kEncodingCases[] = {
    {"int32 negative", [](QDataStream& s) { writeInt32(s, -2); }, "fffffffe"},
    {"uint32", [](QDataStream& s) { writeUInt32(s, 0x01020304u); }, "01020304"},
    {"string null", [](QDataStream& s) { writeString(s, QString()); }, "ffffffff"},
    {"string empty", [](QDataStream& s) { writeString(s, QStringLiteral("")); }, "00000000"},
    {"string ascii", [](QDataStream& s) { writeString(s, QStringLiteral("Ab")); }, "00000004 0041 0062"},
    {"string latin and euro", [](QDataStream& s) { writeString(s, QString::fromUtf8("\xc3\xa9\xe2\x82\xac")); },
     "00000004 00e9 20ac"},
    {"string surrogate pair", [](QDataStream& s) { writeString(s, QString::fromUtf8("\xf0\x9d\x84\x9e")); },
     "00000004 d834 dd1e"},
    {"typed string", [](QDataStream& s) { writeTypedString(s, QStringLiteral("x")); }, "00000003 00000002 0078"},
    {"typed null string", [](QDataStream& s) { writeTypedString(s, QString()); }, "00000003 ffffffff"},
    {"typed empty string", [](QDataStream& s) { writeTypedString(s, QStringLiteral("")); }, "00000003 00000000"},
    {"typed rect", [](QDataStream& s) { writeTypedRect(s, QRect(10, 20, 300, 200)); },
     "00000008 0000000a 00000014 00000135 000000db"},
    {"typed rect negative", [](QDataStream& s) { writeTypedRect(s, QRect(QPoint(-5, -7), QPoint(-1, -2))); },
     "00000008 fffffffb fffffff9 ffffffff fffffffe"},
    {"typed rect empty", [](QDataStream& s) { writeTypedRect(s, QRect(0, 0, 0, 0)); },
     "00000008 00000000 00000000 ffffffff ffffffff"},
    {"typed point", [](QDataStream& s) { writeTypedPoint(s, QPoint(3, -4)); }, "0000000e 00000003 fffffffc"},
    {"typed int", [](QDataStream& s) { writeTypedInt(s, -2); }, "00000010 fffffffe"},
    {"typed int minimum", [](QDataStream& s) { writeTypedInt(s, INT_MIN); }, "00000010 80000000"},
    {"typed uint maximum", [](QDataStream& s) { writeTypedUInt(s, 0xFFFFFFFFu); }, "00000011 ffffffff"},
    {"typed bool true", [](QDataStream& s) { writeTypedBool(s, true); }, "00000010 00000001"},
    {"typed bool false", [](QDataStream& s) { writeTypedBool(s, false); }, "00000010 00000000"},
    {"variant bool", [](QDataStream& s) { writeTypedValue(s, QVariant(true)); }, "00000010 00000001"},
    {"variant uint", [](QDataStream& s) { writeTypedValue(s, QVariant(7u)); }, "00000011 00000007"},
    {"variant rect", [](QDataStream& s) { writeTypedValue(s, QVariant(QRect(1, 2, 3, 4))); },
     "00000008 00000001 00000002 00000003 00000005"},
    {"typed list empty", [](QDataStream& s) { writeTypedList(s, QVariantList()); }, "00000002 00000000"},
    {"typed list mixed", [](QDataStream& s) { writeTypedList(s, QVariantList{1, QStringLiteral("a")}); },
     "00000002 00000002 00000010 00000001 00000003 00000002 0061"},
    {"typed list nested", [](QDataStream& s) { writeTypedList(s, nestedList()); },
     "00000002 00000002 00000002 00000001 00000010 00000001 00000002 00000000"},
    {"property map empty", [](QDataStream& s) { writePropertyMap(s, TPropertyMap()); }, "00000000"},
    {"property map sorted", [](QDataStream& s) { writePropertyMap(s, documentProperties()); },
     "00000003"
     "0000002e 00660069006c00650066006f0072006d00610074002d006d0069006e006f007200760065007200730069006f006e"
     "00000011 00000001"
     "00000028 00690063006f006e0076006900650077002d0061007200720061006e00670065006d0065006e0074"
     "00000010 00000001"
     "00000020 00690063006f006e0076006900650077002d0073006f007200740069006e0067"
     "00000010 00000000"},
    {"property map key order by code unit",
     [](QDataStream& s) {
         // "C" (0x43) comes out first and "a" (0x61) before "b", so keys sort by UTF-16 code unit
         // and upper case precedes lower. The map writes its count, then each key as a plain
         // string followed by its typed value.
         TPropertyMap map;
         map.insert(QStringLiteral("b"), 2);
         map.insert(QStringLiteral("a"), 1);
         map.insert(QStringLiteral("C"), 3);
         writePropertyMap(s, map);
     },
     "00000003 00000002 0043 00000010 00000003 00000002 0061 00000010 00000001"
     " 00000002 0062 00000010 00000002"},
    {"raw bytes", [](QDataStream& s) { writeRawBytes(s, QByteArray("\x01\x02\xff", 3)); }, "0102ff"},
    {"uuid", [](QDataStream& s) { writeUuid(s, QUuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"))); },
     "00112233445566778899aabbccddeeff"},
    {"header", [](QDataStream& s) { writeStreamHeader(s); },
     "00000003 0000005c"
     "00560065007200730069006f006e003b0032002e00300030003b004100700070006c00690063006100740069006f006e"
     "0020004e0061006d0065003b00560045004c004d004100520020004d0069007800770061007200640065006e"},
    {"end marker", [](QDataStream& s) { writeStreamEnds(s); },
     "00000003 0000004c"
     "007b00300030003000300030003000300030002d0030003000300030002d0030003000300030002d0030003000300030"
     "002d003000300030003000300030003000300030003000300030007d"
     "00000003 ffffffff"},
};

// Parameterised fixture: each entry of kEncodingCases runs as a test of its own.
class Qt3StreamEncodingTest : public ::testing::TestWithParam<TEncodingCase>
{
};

} // namespace

TEST_P(Qt3StreamEncodingTest, WritesExactBytes)
{
    const TEncodingCase& c = GetParam();
    // Comparing hex text rather than raw bytes makes a failure print both streams readably.
    EXPECT_EQ(toHex(encode(c.write)), toHex(fromHex(c.hex))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AllKinds, Qt3StreamEncodingTest, ::testing::ValuesIn(kEncodingCases),
                         [](const ::testing::TestParamInfo<TEncodingCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "typed
                             // rect negative" becomes "typed_rect_negative"; the results must stay
                             // unique across the cases.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// The document is big-endian and Qt 3 shaped even if a caller's stream is set otherwise.
TEST(Qt3StreamEncodingStreamSettings, IgnoresByteOrderAndVersion)
{
    const QByteArray bytes = encode([](QDataStream& s) {
        // Settings that would change Qt's own operators; the writers must ignore them.
        s.setByteOrder(QDataStream::LittleEndian);
        s.setVersion(QDataStream::Qt_6_0);
        writeTypedString(s, QStringLiteral("A"));
        writeTypedRect(s, QRect(0, 0, 1, 1));
    });
    // QRect(0, 0, 1, 1) has right and bottom both 0, so all four coordinates are zero, and every
    // field is still big-endian.
    EXPECT_EQ(toHex(bytes), toHex(fromHex("00000003 00000002 0041 00000008 00000000 00000000 00000000 00000000")));
}

// Fields gathered for one write are the same bytes as the single writers, twice in a row
// (the buffer starts empty again after each write).
TEST(Qt3StreamEncodingFields, GatheredFieldsMatchTheSingleWriters)
{
    // Null, empty and non-ASCII text, because each of the three is encoded differently.
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("Synth \u00e9")};
    for (const QString& text : texts) {
        const QByteArray single = encode([&](QDataStream& s) {
            for (int round = 0; round < 2; ++round) {
                writeTypedString(s, text);
                writeTypedBool(s, round == 0);
                writeTypedRect(s, QRect(QPoint(-3, 4), QPoint(100, -1)));
                writeTypedPoint(s, QPoint(150, -60));
                // 0xFFFFFFFE, then 0xFFFFFFFD, keep the top bit set, which would show a value cut
                // short or sign-extended.
                writeTypedUInt(s, 0xFFFFFFFEu - round);
            }
        });
        const QByteArray gathered = encode([&](QDataStream& s) {
            TTypedFields fields;
            for (int round = 0; round < 2; ++round) {
                fields.typedString(text);
                fields.typedBool(round == 0);
                fields.typedRect(QRect(QPoint(-3, 4), QPoint(100, -1)));
                fields.typedPoint(QPoint(150, -60));
                fields.typedUInt(0xFFFFFFFEu - round);
                // Called once per round; leftovers from round one would make its fields appear
                // twice in the output.
                fields.writeTo(s);
            }
        });
        EXPECT_EQ(toHex(gathered), toHex(single)) << text.toStdString();
    }
}

// Qt 6's own operators still produce the Qt 3 bytes for strings, integers, rectangles and
// points in stream version 6, so code that uses them inside the document stays compatible.
TEST(Qt3StreamEncodingQtCompatibility, QtOperatorsMatchOurWriters)
{
    // Includes a surrogate pair, so both sides must count it as two code units.
    const QString strings[] = {QString(), QStringLiteral(""), QStringLiteral("Mixwarden"),
                               QString::fromUtf8("\xf0\x9d\x84\x9e\xc3\xa9")};
    for (const QString& text : strings) {
        const QByteArray ours = encode([&](QDataStream& s) { writeString(s, text); });
        const QByteArray qts = encode([&](QDataStream& s) {
            s.setVersion(QDataStream::Qt_3_3);
            s << text;
        });
        EXPECT_EQ(toHex(ours), toHex(qts)) << text.toStdString();
    }

    const QRect rect(QPoint(-5, 7), QPoint(300, -2));
    const QByteArray typedRect = encode([&](QDataStream& s) { writeTypedRect(s, rect); });
    const QByteArray qtRect = encode([&](QDataStream& s) {
        s.setVersion(QDataStream::Qt_3_3);
        s << rect;
    });
    // mid(4) drops the type tag, leaving the four coordinates that Qt itself writes for a QRect.
    EXPECT_EQ(toHex(typedRect.mid(4)), toHex(qtRect));

    // 65536 needs more than 16 bits, so a narrower coordinate would show.
    const QPoint point(-1, 65536);
    const QByteArray typedPoint = encode([&](QDataStream& s) { writeTypedPoint(s, point); });
    const QByteArray qtPoint = encode([&](QDataStream& s) {
        s.setVersion(QDataStream::Qt_3_3);
        s << point;
    });
    EXPECT_EQ(toHex(typedPoint.mid(4)), toHex(qtPoint));

    const QByteArray ints = encode([](QDataStream& s) {
        writeInt32(s, -123456);
        writeUInt32(s, 0xDEADBEEFu);
    });
    const QByteArray qtInts = encode([](QDataStream& s) {
        s.setVersion(QDataStream::Qt_3_3);
        s << qint32(-123456) << quint32(0xDEADBEEFu);
    });
    EXPECT_EQ(toHex(ints), toHex(qtInts));

    const QUuid id(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    const QByteArray qtId = encode([&](QDataStream& s) {
        s.setVersion(QDataStream::Qt_3_3);
        s << id;
    });
    // QUuid's operator writes its 16 bytes in order, and writeUuid must match it.
    EXPECT_EQ(toHex(encode([&](QDataStream& s) { writeUuid(s, id); })), toHex(qtId));
}

// Values the format cannot hold are refused whole: no partial value corrupts the stream.
TEST(Qt3StreamEncodingRefusal, UnsupportedValuesWriteNothing)
{
    // nestedLists(kMaxTypedListDepth) is the deepest list allowed; one more level is refused.
    const QVariant tooDeep = nestedLists(kMaxTypedListDepth + 1);
    const QVariant deepest = nestedLists(kMaxTypedListDepth);

    // An invalid variant, a double, a byte array, a string list, a list whose second element is a
    // double, and a list one level too deep. The bad element refuses its whole list, including the
    // valid 1 before it.
    const QVariant refused[] = {
        QVariant(),
        QVariant(2.5),
        QVariant(QByteArray("x")),
        QVariant(QStringList{QStringLiteral("a")}),
        QVariant(QVariantList{1, 2.5}),
        tooDeep,
    };
    for (const QVariant& value : refused) {
        EXPECT_FALSE(isEncodableTypedValue(value)) << value.typeName();
        bool result = true;
        QDataStream::Status status = QDataStream::Ok;
        const QByteArray bytes = encode([&](QDataStream& s) {
            result = writeTypedValue(s, value);
            status = s.status();
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(status, QDataStream::WriteFailed);
        // The stream is left in WriteFailed with no bytes at all, not even a tag.
        EXPECT_TRUE(bytes.isEmpty()) << toHex(bytes).toStdString();
    }
    EXPECT_TRUE(isEncodableTypedValue(deepest));

    TPropertyMap map;
    map.insert(QStringLiteral("good"), 1);
    // One bad value refuses the whole map, so neither the count nor the "good" entry is written.
    map.insert(QStringLiteral("bad"), 2.5);
    bool result = true;
    const QByteArray bytes = encode([&](QDataStream& s) { result = writePropertyMap(s, map); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(Qt3StreamClassIdText, FormatsLowerCaseBraced)
{
    const unsigned char bytes[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                     0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xAF, 0xFF};
    // The 16 bytes become lowercase hex in braces, grouped 8-4-4-4-12 in byte order; the last
    // bytes 0x0e, 0xAF and 0xFF end the text as "0eafff".
    EXPECT_EQ(classIdText(bytes), QStringLiteral("{01020304-0506-0708-090a-0b0c0d0eafff}"));
    const unsigned char zero[16] = {};
    EXPECT_EQ(classIdText(zero), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_EQ(nullClassIdText(), classIdText(zero));
}

TEST(Qt3StreamClassIdText, ParsesWellFormedTexts)
{
    const unsigned char expected[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                        0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xAF, 0xFF};
    // Upper-case digits and a text without braces are both accepted.
    const char* accepted[] = {
        "{01020304-0506-0708-090a-0b0c0d0eafff}",
        "{01020304-0506-0708-090A-0B0C0D0EAFFF}",
        "01020304-0506-0708-090a-0b0c0d0eafff",
    };
    for (const char* text : accepted) {
        unsigned char out[16];
        ASSERT_TRUE(parseClassIdText(QString::fromLatin1(text), out)) << text;
        EXPECT_EQ(0, memcmp(out, expected, 16)) << text;
    }

    unsigned char out[16];
    // The output is filled with 0x55 first, so the check shows that the parse wrote every byte.
    memset(out, 0x55, sizeof out);
    ASSERT_TRUE(parseClassIdText(nullClassIdText(), out));
    const unsigned char zero[16] = {};
    EXPECT_EQ(0, memcmp(out, zero, 16));
}

TEST(Qt3StreamClassIdText, RefusesMalformedTexts)
{
    // Each text breaks one rule: empty, no digits, a missing or extra brace, the wrong brackets, a
    // non-hex 'g', trailing text, a moved hyphen, an underscore for a hyphen, a space for a digit.
    const char* refused[] = {
        "",
        "{}",
        "{01020304-0506-0708-090a-0b0c0d0eafff",
        "01020304-0506-0708-090a-0b0c0d0eafff}",
        "(01020304-0506-0708-090a-0b0c0d0eafff)",
        "{01020304-0506-0708-090a-0b0c0d0eaffg}",
        "{01020304-0506-0708-090a-0b0c0d0eafff}x",
        "{010203040-506-0708-090a-0b0c0d0eafff}",
        "{01020304-0506-0708-090a_0b0c0d0eafff}",
        "{ 1020304-0506-0708-090a-0b0c0d0eafff}",
        "{01020304-0506-0708-090a-0b0c0d0eafff}}",
    };
    for (const char* text : refused) {
        unsigned char out[16];
        memset(out, 0x55, sizeof out);
        EXPECT_FALSE(parseClassIdText(QString::fromLatin1(text), out)) << text;
        const unsigned char zero[16] = {};
        // A refused text leaves the output all zero, not partly filled with the digits read before
        // the error.
        EXPECT_EQ(0, memcmp(out, zero, 16)) << text;
    }
    // A non-ASCII digit is no hexadecimal digit.
    unsigned char out[16];
    EXPECT_FALSE(parseClassIdText(QString::fromUtf8("{0102030\xd9\xa1-0506-0708-090a-0b0c0d0eafff}"), out));
}

TEST(Qt3StreamHeader, CompatibilityByMajorVersion)
{
    struct
    {
        const char* header;
        bool accepted;
    } cases[] = {
        {"Version;2.00;Application Name;VELMAR Mixwarden", true},
        {"Version;2.50;Application Name;Some Other Host", true},
        {"Version;2;A;B", true},
        {"Version;2.99;A;B;extra", true},
        {"Version;3.00;Application Name;VELMAR Mixwarden", false},
        {"Version;1.90;Application Name;VELMAR Mixwarden", false},
        {"Version;-2.00;Application Name;VELMAR Mixwarden", false},
        {"Version;2.00;Application Name", false},
        {"Version;2.00;Application Name;", false},
        {"Version;;2.00;Application Name", false},
        {"Version;abc;Application Name;VELMAR Mixwarden", false},
        {"Version;nan;Application Name;VELMAR Mixwarden", false},
        {"", false},
    };
    // The version is the second ';' field, and only major version 2 is accepted whatever its minor
    // digits; 3.00, 1.90, -2.00, an empty field and non-numeric text all fail. At least four
    // fields with a non-empty last one are needed, and further fields are allowed.
    for (const auto& c : cases)
        EXPECT_EQ(isCompatibleStreamHeader(QString::fromLatin1(c.header)), c.accepted) << c.header;

    // The version this library writes, "2.00", lies inside the range it accepts.
    EXPECT_EQ(streamFormatVersion(), QStringLiteral("2.00"));
}
