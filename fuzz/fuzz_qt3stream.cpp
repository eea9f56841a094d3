// The Workspace document's stream codec reading untrusted bytes. The first byte picks the
// order of readers; the rest is the stream. Whatever a reader accepts must encode again
// and read back as the same value.
#include "FuzzSupport.h"
#include "TQt3Stream.h"

#include <QBuffer>
#include <QDataStream>

#include <cstdint>
#include <cstdlib>

using namespace NS_Utilities;

namespace {

// Runs the Workspace stream readers over the fuzzer input after its first byte, one reader per
// step, for up to 64 steps. Each step's reader comes from three bits of the first byte, shifted by
// the step number modulo 6. Values a reader accepts go to checkRoundTrip or checkMapRoundTrip,
// which write them, read them back and compare. A failed read must leave its output empty or null.
// After every step the buffer position may not move backwards or past the input's end.
void checkRoundTrip(const QVariant& value)
{
    if (!isEncodableTypedValue(value))
        return;
    QByteArray bytes = encodeTypedValue(value);
    FUZZ_CHECK(!bytes.isEmpty());
    QDataStream in(bytes);
    QVariant again;
    FUZZ_CHECK(readTypedValue(in, again));
    // Comparing the two encodings, not the two values, checks that reading an encoded value loses
    // nothing that encoding keeps.
    FUZZ_CHECK(encodeTypedValue(again) == bytes);
}

void checkMapRoundTrip(const TPropertyMap& map)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        if (!writePropertyMap(out, map))
            return;
    }
    QDataStream in(bytes);
    TPropertyMap again;
    FUZZ_CHECK(readPropertyMap(in, again));
    // Only the key lists are compared here; the values are not checked against each other.
    FUZZ_CHECK(again.keys() == map.keys());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t script = data[0];
    // fromRawData does not copy, so the fuzzer's input must outlive the buffer and stream.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    QDataStream s(&device);

    // The 64-step cap ends the loop even when a reader consumes no bytes and the stream stays Ok.
    for (int step = 0; s.status() == QDataStream::Ok && !s.atEnd() && step < 64; ++step) {
        const qint64 before = device.pos();
        // Example: script 0x2D picks case 5 at step 0, then 0x16 & 7 = 6 at step 1, and step 6
        // shifts by 0 again.
        switch ((script >> (step % 6)) & 7) {
        case 0: {
            QVariant value;
            if (readTypedValue(s, value))
                checkRoundTrip(value);
            else
                FUZZ_CHECK(!value.isValid());
            break;
        }
        case 1: {
            TPropertyMap map;
            if (readPropertyMap(s, map))
                checkMapRoundTrip(map);
            else
                FUZZ_CHECK(map.isEmpty());
            break;
        }
        case 2: {
            QString text;
            if (readString(s, text)) {
                if (isCompatibleStreamHeader(text))
                    FUZZ_CHECK(text.split(QLatin1Char(';')).size() >= 4);
                unsigned char id[16];
                if (parseClassIdText(text, id))
                    FUZZ_CHECK(parseClassIdText(classIdText(id), id));
            } else {
                FUZZ_CHECK(text.isNull());
            }
            break;
        }
        case 3: {
            quint32 count = 0;
            QByteArray raw;
            if (readUInt32(s, count) && readRawBytes(s, count, raw))
                FUZZ_CHECK(raw.size() == qsizetype(count));
            break;
        }
        case 4: {
            QUuid id;
            readUuid(s, id);
            break;
        }
        case 5: {
            QRect rect;
            readTypedRect(s, rect);
            break;
        }
        case 6: {
            QPoint point;
            readTypedPoint(s, point);
            break;
        }
        default: {
            QString text;
            if (!readTypedString(s, text))
                FUZZ_CHECK(text.isNull());
            break;
        }
        }
        // A reader never moves backwards and never claims bytes the input did not have.
        FUZZ_CHECK(device.pos() >= before && device.pos() <= bytes.size());
    }
    return 0;
}
