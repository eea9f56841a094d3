/*
 * Checks the SDK's MIDI identity helpers: reading a manufacturer identifier from the bytes that
 * follow the reply header and naming it, parsing a whole identity reply into device, manufacturer,
 * family, model and version, and the fixed identity request. A table-driven suite covers one-byte
 * and three-byte identifiers and their refusals. The reply tests list which messages are refused
 * and show that a refused parse leaves the result untouched.
 */
#include <kav/KAVMIDIIdentity.h>

#include <gtest/gtest.h>

#include <vector>

using namespace NS_KAV;

namespace {

// One table row: the bytes where the identifier starts, how many of them the identifier should
// take (0 when it cannot be read) and the name or fallback text expected.
struct TIDCase {
    std::vector<std::uint8_t> body;
    std::uint8_t length;
    const char* text;
};

class ManufacturerID : public ::testing::TestWithParam<TIDCase> {};

TEST_P(ManufacturerID, ReadsAndNames)
{
    const TIDCase& c = GetParam();
    // The size goes in with the pointer, so a body that is cut short or empty can be refused
    // instead of read past.
    const TMIDIManufacturerID id = midiManufacturerID(c.body.data(), c.body.size());
    EXPECT_EQ(id.length, c.length);
    EXPECT_EQ(midiManufacturerText(id), c.text);
}

// A 0x00 first byte selects the three-byte form, and any other byte is a one-byte identifier.
// Bytes after the identifier are not counted, as the Roland row shows. Unlisted identifiers read
// as "ID" plus their hex bytes.
INSTANTIATE_TEST_SUITE_P(Table, ManufacturerID, ::testing::Values(
    TIDCase{{0x41, 0x10, 0x42}, 1, "Roland"},
    TIDCase{{0x43}, 1, "Yamaha"},
    TIDCase{{0x00, 0x20, 0x33, 0x01}, 3, "Access"},
    TIDCase{{0x00, 0x20, 0x34}, 3, "ID 00 20 34"},
    TIDCase{{0x22}, 1, "ID 22"},
    TIDCase{{0x7D, 0x01}, 1, "Non-commercial"},
    TIDCase{{0x00, 0x20}, 0, "Unknown"},         // three-byte form cut short
    TIDCase{{}, 0, "Unknown"},
    TIDCase{{0xF7}, 0, "Unknown"},               // end of message where the identifier belongs
    TIDCase{{0x00, 0x81, 0x02}, 0, "Unknown"})); // status byte inside the identifier

TEST(IdentityReply, OneAndThreeByteManufacturers)
{
    const std::uint8_t roland[] = {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x0B, 0x01,
                                   0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7};
    TMIDIIdentityReply reply;
    ASSERT_TRUE(parseMIDIIdentityReply(roland, sizeof roland, reply));
    EXPECT_EQ(reply.deviceID, 0x10);
    EXPECT_EQ(midiManufacturerText(reply.manufacturer), "Roland");
    // Family is two 7-bit bytes, low byte first: 0x0B | (0x01 << 7) = 0x8B, which is 139.
    EXPECT_EQ(reply.family, 0x0B | (0x01 << 7));
    EXPECT_EQ(reply.model, 0x03);
    EXPECT_EQ(reply.version[3], 0x04);

    const std::uint8_t access[] = {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x20, 0x33, 0x05,
                                   0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x55, 0xF7};
    // The three-byte identifier moves the later fields back by two bytes. Family bytes 05 00 give
    // 5 and model bytes 07 00 give 7. The 0x55 before F7 shows that a longer reply is still
    // accepted.
    ASSERT_TRUE(parseMIDIIdentityReply(access, sizeof access, reply)); // one extra byte
    EXPECT_EQ(reply.manufacturer.length, 3);
    EXPECT_EQ(reply.family, 5);
    EXPECT_EQ(reply.model, 7);
}

TEST(IdentityReply, RefusesAnythingElseAndLeavesTheResultAlone)
{
    // In order: the request itself, a reply too short for its version, a three-byte reply too
    // short, second byte 0x7F instead of 0x7E, a data byte 0x8B with its top bit set, and a last
    // byte that is not F7.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},                                     // the request
        {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x0B, 0x01, 0x03, 0x00, 0x01, 0xF7}, // short
        {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x00, 0x20, 0x33, 0x05, 0x00, 0x07, 0x00, 0x01, 0x00,
         0x00, 0xF7},                                                             // 3-byte, short
        {0xF0, 0x7F, 0x10, 0x06, 0x02, 0x41, 0x0B, 0x01, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7},
        {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x8B, 0x01, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0xF7},
        {0xF0, 0x7E, 0x10, 0x06, 0x02, 0x41, 0x0B, 0x01, 0x03, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05},
    };
    for (const auto& msg : bad) {
        TMIDIIdentityReply reply;
        reply.deviceID = 0x55;
        EXPECT_FALSE(parseMIDIIdentityReply(msg.data(), msg.size(), reply)) << msg.size();
        EXPECT_EQ(reply.deviceID, 0x55);
    }
    TMIDIIdentityReply reply;
    // A null pointer is refused even when the length given is a full reply's.
    EXPECT_FALSE(parseMIDIIdentityReply(nullptr, 15, reply));
}

TEST(IdentityRequest, IsTheUniversalInquiry)
{
    const std::uint8_t expected[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // Comparing as vectors checks the length as well as every byte.
    EXPECT_EQ(std::vector<std::uint8_t>(std::begin(kMIDIIdentityRequest), std::end(kMIDIIdentityRequest)),
              std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

} // namespace
