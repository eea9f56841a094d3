// Conversion between MIDI bytes and sequencer events; needs no sequencer.

#include "TDriverTestSupport.h"

#if MW_HAVE_ALSA

#include "TAlsaMIDI.h"
#include "TAlsaMIDICodec.h"
#include "TAlsaOutputRoom.h"
#include "TAlsaSeqClient.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One record per event the codec emits. For SYSEX events the bytes are copied during the callback,
// so the checks do not depend on how long the event's pointer stays valid.
struct TEncoded
{
    snd_seq_event_type_t type;
    Bytes sysex; // SYSEX events: their bytes
    snd_seq_event_t event;
};

// Feeds one whole packet to the codec and collects every event it emits, in emission order.
std::vector<TEncoded> encode(TAlsaMIDICodec& codec, const Bytes& packet)
{
    std::vector<TEncoded> events;
    codec.encodePacket(packet.data(), static_cast<int>(packet.size()), [&](snd_seq_event_t& ev) {
        TEncoded e{ev.type, {}, ev};
        if (ev.type == SND_SEQ_EVENT_SYSEX) {
            const auto* p = static_cast<const std::uint8_t*>(ev.data.ext.ptr);
            e.sysex.assign(p, p + ev.data.ext.len);
        }
        events.push_back(e);
        return true;
    });
    return events;
}

Bytes decode(TAlsaMIDICodec& codec, const snd_seq_event_t& event)
{
    // Sized by the codec's own constant. decodeEvent points bytes at the result, and a count of
    // zero or less becomes an empty Bytes.
    unsigned char buffer[TAlsaMIDICodec::kDecodeBufferSize];
    const unsigned char* bytes = nullptr;
    const int n = codec.decodeEvent(event, buffer, &bytes);
    return n > 0 ? Bytes(bytes, bytes + n) : Bytes();
}

struct TChannelCase
{
    const char* name;
    Bytes message;
    snd_seq_event_type_t type;
};

// Each message must become exactly one event of the listed type and decode back to identical
// bytes. That includes the channel in the status byte, e.g. 0x93 and 0xDF.
TEST(AlsaCodec, ChannelMessagesRoundTrip)
{
    const TChannelCase cases[] = {
        {"note off", {0x80, 0x3C, 0x10}, SND_SEQ_EVENT_NOTEOFF},
        {"note on", {0x93, 0x3C, 0x40}, SND_SEQ_EVENT_NOTEON},
        {"poly pressure", {0xA1, 0x3C, 0x22}, SND_SEQ_EVENT_KEYPRESS},
        {"control change", {0xB2, 0x07, 0x64}, SND_SEQ_EVENT_CONTROLLER},
        {"program change", {0xC5, 0x07}, SND_SEQ_EVENT_PGMCHANGE},
        {"channel pressure", {0xDF, 0x33}, SND_SEQ_EVENT_CHANPRESS},
        {"pitch bend", {0xE0, 0x00, 0x40}, SND_SEQ_EVENT_PITCHBEND},
        {"song position", {0xF2, 0x10, 0x20}, SND_SEQ_EVENT_SONGPOS},
        {"clock", {0xF8}, SND_SEQ_EVENT_CLOCK},
    };
    TAlsaMIDICodec codec;
    ASSERT_TRUE(codec.isValid());
    for (const TChannelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto events = encode(codec, c.message);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.type);
        EXPECT_EQ(decode(codec, events[0].event), c.message);
    }
}

TEST(AlsaCodec, DecodingRepeatsTheStatusByte)
{
    // The parser takes no running status, so every decoded message carries its own.
    TAlsaMIDICodec codec;
    // Two three-byte messages in one packet, each with its own status byte, give two events.
    const auto events = encode(codec, {0x90, 0x3C, 0x40, 0x90, 0x3E, 0x40});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(decode(codec, events[0].event), (Bytes{0x90, 0x3C, 0x40}));
    EXPECT_EQ(decode(codec, events[1].event), (Bytes{0x90, 0x3E, 0x40}));
}

TEST(AlsaCodec, NothingCarriesOverBetweenPacketsExceptSysEx)
{
    TAlsaMIDICodec codec;
    // A message split across packets is not completed: the first two bytes give nothing, and the
    // third byte alone then counts as stray data.
    EXPECT_TRUE(encode(codec, {0x90, 0x3C}).empty());
    EXPECT_TRUE(encode(codec, {0x40}).empty());
    EXPECT_TRUE(encode(codec, {0x3C, 0x40}).empty()) << "data without a status byte";
}

TEST(AlsaCodec, LongSysExPacketsBecomeWholeEvents)
{
    // The pieces outputData makes of a 5000-byte body: 4096 bytes, then 905.
    Bytes message = sysExMessage(5001);
    TAlsaMIDICodec codec;
    // 5001 bytes split as 4096 and 5001 - 4096 = 905. The first piece has no end byte, so it
    // leaves the codec inside a SysEx.
    const Bytes first(message.begin(), message.begin() + 4096);
    const Bytes rest(message.begin() + 4096, message.end());
    auto events = encode(codec, first);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, SND_SEQ_EVENT_SYSEX);
    EXPECT_EQ(events[0].sysex, first);
    EXPECT_TRUE(codec.inSysEx());
    // Even an unfinished SysEx piece decodes back to exactly the bytes that were encoded.
    EXPECT_EQ(decode(codec, events[0].event), first);

    events = encode(codec, rest);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sysex, rest);
    // The second piece contains the terminating byte, so the open state ends.
    EXPECT_FALSE(codec.inSysEx());
}

TEST(AlsaCodec, SysExMixedWithOtherMessages)
{
    TAlsaMIDICodec codec;
    // Traced: F0 43 is cut off by the single-byte F8, which becomes its own event. 10 F7 then
    // continues and closes the SysEx. 90 3C 40 is a note-on. F0 01 is cut off by C0, and C0 05 is
    // a program change. That makes six events.
    const auto events = encode(codec, {0xF0, 0x43, 0xF8, 0x10, 0xF7, 0x90, 0x3C, 0x40, 0xF0, 0x01, 0xC0, 0x05});
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].sysex, (Bytes{0xF0, 0x43}));
    EXPECT_EQ(events[1].type, SND_SEQ_EVENT_CLOCK);
    EXPECT_EQ(events[2].sysex, (Bytes{0x10, 0xF7}));
    EXPECT_EQ(events[3].type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(events[4].sysex, (Bytes{0xF0, 0x01})) << "cut short by a status byte";
    EXPECT_EQ(events[5].type, SND_SEQ_EVENT_PGMCHANGE);
    EXPECT_FALSE(codec.inSysEx());
}

TEST(AlsaCodec, EventsWithoutMidiBytesDecodeToNothing)
{
    TAlsaMIDICodec codec;
    snd_seq_event_t event;
    // Clearing zeroes the event, so the SYSEX case below carries no variable-length data to
    // decode.
    snd_seq_ev_clear(&event);
    event.type = SND_SEQ_EVENT_PORT_SUBSCRIBED;
    EXPECT_TRUE(decode(codec, event).empty());
    event.type = SND_SEQ_EVENT_SYSEX; // fixed length: not a usable SYSEX
    EXPECT_TRUE(decode(codec, event).empty());
}

// A packet that begins with F7 (a continuation message) travels as SYSEX events like one
// that begins with F0; before, the byte encoder swallowed it.
TEST(AlsaCodec, PacketsBeginningWithF7PassThrough)
{
    struct TCase
    {
        const char* name;
        Bytes packet;
        std::vector<Bytes> sysex;
        bool open;
    };
    const TCase cases[] = {
        {"whole continuation", {0xF7, 0x43, 0x10, 0xF7}, {{0xF7, 0x43, 0x10, 0xF7}}, false},
        {"continuation left open", {0xF7, 0x43, 0x10}, {{0xF7, 0x43, 0x10}}, true},
        {"F7 alone", {0xF7}, {{0xF7}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh codec per case, so an open SysEx left by one case cannot affect the next.
        TAlsaMIDICodec codec;
        const auto events = encode(codec, c.packet);
        ASSERT_EQ(events.size(), c.sysex.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].type, SND_SEQ_EVENT_SYSEX);
            EXPECT_EQ(events[i].sysex, c.sysex[i]);
        }
        EXPECT_EQ(codec.inSysEx(), c.open);
    }
    // The next packet of an open continuation carries on; an F7 there ends it.
    TAlsaMIDICodec codec;
    // Leaves the continuation open, so the next packet's plain data bytes belong to it.
    encode(codec, {0xF7, 0x43});
    const auto rest = encode(codec, {0x10, 0xF7});
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].sysex, (Bytes{0x10, 0xF7}));
    EXPECT_FALSE(codec.inSysEx());
}

TEST(AlsaCodec, InputBufferHoldsTheLargestEventOfTheInputPool)
{
    // The receive buffer must hold kInputPool events at once.
    EXPECT_GE(TAlsaSeqClient::kInputBuffer,
              static_cast<size_t>(TAlsaSeqClient::kInputPool) * sizeof(snd_seq_event_t));
}

} // namespace

// The kernel's report of a raw MIDI device, as a USB interface with two outputs shows it
// while the second is open.
TEST(AlsaOutputRoom, TheOpenOutputsRoomIsReadFromTheKernelsReport)
{
    // Each subdevice appears as an "Output N" or "Input N" block with indented "name : value"
    // lines. Only output 1 carries the open-state fields here.
    const QByteArray report = "USB Keys\n\nOutput 0\n  Tx bytes     : 0\nOutput 1\n  Tx bytes     : 24576\n"
                              "  Owner PID    : 0\n  Mode         : native\n  Buffer size  : 4096\n"
                              "  Avail        : 3840\n\nInput 1\n  Rx bytes     : 0\n  Avail        : 7\n";
    struct TCase
    {
        int subdevice;
        const char* field;
        long value;
    };
    // -1 means the field was not found: output 0 has no Avail, output 2 does not exist, and Rx
    // bytes belongs to an Input block.
    const TCase cases[] = {
        {1, "Avail", 3840},       {1, "Buffer size", 4096}, {0, "Avail", -1}, // not open
        {2, "Avail", -1},         {1, "Rx bytes", -1},                        // input's field
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TAlsaOutputRoom::parseField(report, c.subdevice, c.field), c.value) << c.subdevice << c.field;
    EXPECT_EQ(TAlsaOutputRoom::parseField(QByteArray(), 0, "Avail"), -1);
    // Nothing attached: nothing to wait for.
    TAlsaOutputRoom none;
    EXPECT_FALSE(none.attached());
    // With no device attached, waiting succeeds at once even with a deadline of now.
    EXPECT_TRUE(none.waitForRoom(4096, std::chrono::steady_clock::now()));
}

#else
#include <gtest/gtest.h>
TEST(AlsaCodec, NotBuilt)
{
    GTEST_SKIP() << "built without ALSA (libasound2-dev missing)";
}
#endif
