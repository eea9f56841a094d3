// The packetiser between drivers and the parser: one message per packet, system-exclusive
// data in packets of its own, real-time bytes alone; and the parser's events from what it
// makes of mixed packets.

#include "TMIDIPacketiser.h"
#include "TMidiTestSupport.h"
#include "TPacketContract.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Packets = std::vector<Bytes>;
using Mode = TMIDIPacketiser::Mode;

// All packets go to the same packetiser, so an open exclusive message or a partial message carries
// from one packet to the next; emitted packets are collected in order.
Packets cut(TMIDIPacketiser& packetiser, const Packets& input)
{
    Packets output;
    for (const Bytes& packet : input)
        packetiser.feed(packet.data(), static_cast<int>(packet.size()),
                        [&](const unsigned char* p, int n) { output.emplace_back(p, p + n); });
    return output;
}

struct TCutCase
{
    const char* name;
    Mode mode;
    Packets input;
    Packets output;
};

// Real-time bytes come out first, alone: 90 F8 3C 40 gives F8, then 90 3C 40; running status
// repeats a status, so 3E 40 after a note becomes 90 3E 40, and under the two-byte C1 each data
// byte is its own message.
TEST(Packetiser, CutsMixedPacketsIntoOneMessageEach)
{
    // Packets mode loses running status and split notes between packets, which Stream mode joins;
    // stray data and stray F7 are dropped, as is the F7 01 after a note; an exclusive message cut
    // off by a new F0 goes out unterminated; an F7-led continuation passes whole in Packets mode,
    // while in Stream mode F7 10 is dropped; F3 ends running status, so 3E 40 is lost.
    const TCutCase cases[] = {
        {"real time inside a note", Mode::Packets, {{0x90, 0xF8, 0x3C, 0x40}}, {{0xF8}, {0x90, 0x3C, 0x40}}},
        {"two exclusive messages", Mode::Packets, {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}},
         {{0xF0, 0x01, 0xF7}, {0xF0, 0x02, 0xF7}}},
        {"note inside an open message", Mode::Packets, {{0xF0, 0x43}, {0x03, 0x90, 0x3C, 0x40}},
         {{0xF0, 0x43}, {0x03}, {0x90, 0x3C, 0x40}}},
        {"exclusive then note", Mode::Packets, {{0xF0, 0x43, 0xF7, 0x90, 0x3C, 0x40}},
         {{0xF0, 0x43, 0xF7}, {0x90, 0x3C, 0x40}}},
        {"running status within a packet", Mode::Packets, {{0x90, 0x3C, 0x40, 0x3E, 0x40, 0xC1, 0x05, 0x06}},
         {{0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x40}, {0xC1, 0x05}, {0xC1, 0x06}}},
        {"no running status across packets", Mode::Packets, {{0x90, 0x3C, 0x40}, {0x3E, 0x40}},
         {{0x90, 0x3C, 0x40}}},
        {"split note dropped between packets", Mode::Packets, {{0x90, 0x3C}, {0x40}}, {}},
        {"split note joined in a stream", Mode::Stream, {{0x90, 0x3C}, {0x40, 0x3E}, {0x41}},
         {{0x90, 0x3C, 0x40}, {0x90, 0x3E, 0x41}}},
        {"continuation packet", Mode::Packets, {{0xF7, 0x10, 0x11}, {0x12, 0xF7}},
         {{0xF7, 0x10, 0x11}, {0x12, 0xF7}}},
        {"stray end of exclusive", Mode::Stream, {{0xF7, 0x10, 0x90, 0x3C, 0x40}}, {{0x90, 0x3C, 0x40}}},
        {"end of exclusive inside a packet", Mode::Packets, {{0x80, 0x3C, 0x00, 0xF7, 0x01}},
         {{0x80, 0x3C, 0x00}}},
        {"exclusive cut off by a new one", Mode::Packets, {{0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7}},
         {{0xF0, 0x01, 0x02}, {0xF0, 0x03, 0xF7}}},
        {"real time inside exclusive", Mode::Packets, {{0xF0, 0x01, 0xFE, 0x02, 0xF7}},
         {{0xFE}, {0xF0, 0x01, 0x02, 0xF7}}},
        {"system common ends running status", Mode::Stream, {{0x90, 0x3C, 0x40, 0xF3, 0x05, 0x3E, 0x40, 0xF6}},
         {{0x90, 0x3C, 0x40}, {0xF3, 0x05}, {0xF6}}},
        {"stray data bytes", Mode::Packets, {{0x01, 0x02, 0xB0, 0x07, 0x64}}, {{0xB0, 0x07, 0x64}}},
    };
    for (const TCutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh packetiser per case, so no state leaks between cases.
        TMIDIPacketiser packetiser(c.mode);
        EXPECT_EQ(cut(packetiser, c.input), c.output);
    }
}

TEST(Packetiser, LongExclusiveGoesOnInPiecesAndResetForgetsIt)
{
    TMIDIPacketiser packetiser;
    Bytes message(10000, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    // The 10000-byte message comes out as three pieces, the first kPieceSize bytes long, which
    // joined give back the message unchanged.
    const Packets out = cut(packetiser, {message});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].size(), static_cast<size_t>(TMIDIPacketiser::kPieceSize));
    Bytes joined;
    for (const Bytes& piece : out)
        joined.insert(joined.end(), piece.begin(), piece.end());
    EXPECT_EQ(joined, message);

    // Leaves an exclusive message open; once reset, the following 02 F7 is stray and yields
    // nothing.
    cut(packetiser, {{0xF0, 0x01}});
    EXPECT_TRUE(packetiser.inSysEx());
    packetiser.reset();
    EXPECT_FALSE(packetiser.inSysEx());
    EXPECT_TRUE(cut(packetiser, {{0x02, 0xF7}}).empty());
}

// What the parser makes of the packets the issue found wrong, once they pass through.
TEST(Packetiser, ParserGetsTheRightEventsFromMixedPackets)
{
    TTestTransport transport;
    TRecordingReceiver receiver;
    ASSERT_TRUE(transport.openInput(1, &receiver));
    TMIDIPacketiser packetiser;
    const Packets input = {
        {0x90, 0xF8, 0x3C, 0x40},
        {0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7},
        {0xF0, 0x43},
        {0x03, 0x90, 0x3D, 0x40},
    };
    // Only the packetiser's output reaches the transport, one packet per feed.
    for (const Bytes& packet : cut(packetiser, input))
        transport.feed(packet);
    transport.closeInput();
    const auto events = receiver.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, MPEVENT_NOTEON);
    // Note-on data is padded to four bytes with zeros.
    EXPECT_EQ(events[0].data, (Bytes{0x3C, 0x40, 0, 0}));
    // Exclusive events carry the bytes after F0, ending in F7.
    EXPECT_EQ(events[1].data, (Bytes{0x01, 0xF7}));
    EXPECT_EQ(events[2].data, (Bytes{0x02, 0xF7}));
    EXPECT_EQ(events[3].type, MPEVENT_SYSEX);
    EXPECT_EQ(events[3].data, (Bytes{0x43, 0x03, 0xF7})); // cut off, closed by the parser
    EXPECT_EQ(events[4].type, MPEVENT_NOTEON);
    EXPECT_EQ(events[4].data, (Bytes{0x3D, 0x40, 0, 0}));
}

// Random bytes in random packet splits, both modes: every packet made keeps the contract.
TEST(Packetiser, EveryPacketKeepsTheContract)
{
    // A fixed seed gives the same random input on every run.
    std::mt19937 random(20261212);
    for (Mode mode : {Mode::Packets, Mode::Stream}) {
        TMIDIPacketiser packetiser(mode);
        // The contract is kept across rounds because, like the packetiser, it tracks whether an
        // exclusive message is open between packets.
        TPacketContract contract;
        for (int round = 0; round < 2000; ++round) {
            Bytes packet(random() % 40 + 1);
            for (auto& b : packet)
                b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x80 | random() : random() & 0x7F);
            for (const Bytes& out : cut(packetiser, {packet})) {
                const std::string broken = contract.check(out);
                ASSERT_TRUE(broken.empty()) << broken;
            }
        }
    }
}

} // namespace
