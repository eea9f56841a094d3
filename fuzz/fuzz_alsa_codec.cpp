// The ALSA sequencer event codec, both ways.
// Input byte 0 picks the mode:
//  even: the rest is turned into well-formed messages (status bytes chosen from the input,
//        data bytes masked, system exclusive closed by F7), sent as one packet, and every
//        event decoded again: the decoded bytes must be the packet, byte for byte.
//  odd:  the rest is both a raw packet to encode and a series of 28-byte event records
//        (type, flags, data) to decode; nothing may crash and decoded lengths stay within
//        their buffers.
#include "FuzzSupport.h"
#include "TAlsaMIDICodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if MW_HAVE_ALSA

namespace {

// Data bytes after each status byte; -1: not a message this program sends.
int dataBytes(std::uint8_t status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 1 : 2;
    switch (status) {
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 0;
    default: return -1;
    }
}

std::vector<std::uint8_t> wellFormed(const std::uint8_t* p, std::size_t n)
{
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < n) {
        const std::uint8_t status = p[at++] | 0x80;
        if (status == 0xF0) {
            const std::size_t length = at < n ? p[at++] * 40u : 0; // up to 10 kB: several events
            out.push_back(0xF0);
            for (std::size_t i = 0; i < length; ++i)
                out.push_back(std::uint8_t(at < n ? p[(at + i) % n] & 0x7F : i & 0x7F));
            out.push_back(0xF7);
            continue;
        }
        const int count = dataBytes(status);
        if (count < 0)
            continue;
        out.push_back(status);
        for (int i = 0; i < count; ++i)
            out.push_back(at < n ? p[at++] & 0x7F : 0);
    }
    return out;
}

void roundTrip(const std::uint8_t* p, std::size_t n)
{
    const std::vector<std::uint8_t> packet = wellFormed(p, n);
    TAlsaMIDICodec encoder;
    TAlsaMIDICodec decoder;
    FUZZ_CHECK(encoder.isValid() && decoder.isValid());
    std::vector<std::uint8_t> decoded;
    const bool all = encoder.encodePacket(packet.data(), int(packet.size()), [&](snd_seq_event_t& event) {
        unsigned char buffer[TAlsaMIDICodec::kDecodeBufferSize];
        const unsigned char* bytes = nullptr;
        const int count = decoder.decodeEvent(event, buffer, &bytes);
        FUZZ_CHECK(count > 0 && bytes);
        if (event.type == SND_SEQ_EVENT_SYSEX)
            FUZZ_CHECK(count <= TAlsaMIDICodec::kMaxSysExEvent);
        decoded.insert(decoded.end(), bytes, bytes + count);
        return true;
    });
    FUZZ_CHECK(all);
    FUZZ_CHECK(!encoder.inSysEx());
    FUZZ_CHECK(decoded == packet);
}

void anything(const std::uint8_t* p, std::size_t n)
{
    TAlsaMIDICodec codec;
    FUZZ_CHECK(codec.isValid());
    std::vector<std::uint8_t> packet(p, p + n);
    codec.encodePacket(packet.data(), int(packet.size()), [&](snd_seq_event_t& event) {
        if (event.type == SND_SEQ_EVENT_SYSEX) {
            const auto* bytes = static_cast<const std::uint8_t*>(event.data.ext.ptr);
            FUZZ_CHECK(bytes >= packet.data() && bytes + event.data.ext.len <= packet.data() + packet.size());
        }
        return true;
    });

    constexpr std::size_t kRecord = 28;
    for (std::size_t at = 0; at + kRecord <= n; at += kRecord) {
        snd_seq_event_t event;
        std::memset(&event, 0, sizeof event);
        event.type = p[at];
        event.flags = p[at + 1];
        std::memcpy(&event.data, p + at + 2, std::min(sizeof event.data, kRecord - 2));
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) == SND_SEQ_EVENT_LENGTH_VARIABLE) {
            // A variable event of the sequencer always points at its own bytes.
            event.data.ext.len = event.data.ext.len % (n - at + 1);
            event.data.ext.ptr = const_cast<std::uint8_t*>(p + at);
        }
        unsigned char buffer[TAlsaMIDICodec::kDecodeBufferSize];
        const unsigned char* bytes = nullptr;
        const int count = codec.decodeEvent(event, buffer, &bytes);
        FUZZ_CHECK(count >= 0);
        if (count > 0 && bytes == buffer)
            FUZZ_CHECK(count <= TAlsaMIDICodec::kDecodeBufferSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        anything(data + 1, size - 1);
    else
        roundTrip(data + 1, size - 1);
    return 0;
}

#else

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }

#endif
