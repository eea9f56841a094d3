/*
 * Checks the byte format shared by the simulated synth and its host: the 7-bit packing that lets
 * any byte travel in a system-exclusive message, and the bank dump written by bankDump and read
 * back by readBankDump. Round trips show that unpack7 undoes pack7 for every size, and damaged
 * dumps show which refusal reason each kind of damage yields.
 */
#include "TSimSynthProtocol.h"

#include <gtest/gtest.h>

using namespace NS_SimSynth;

TEST(SimSynthProtocol, PackingRoundTripsEverySizeAndEveryBit)
{
    // Sizes on both sides of 7 and 14 cover whole and partial groups, alongside empty and a large
    // block.
    for (std::size_t size : {0u, 1u, 6u, 7u, 8u, 13u, 14u, 15u, 1024u}) {
        TBytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 73 + 0x80 * (i % 3 == 0));
        const TBytes packed = pack7(bytes.data(), bytes.size());
        EXPECT_EQ(packed.size(), packedSize(size)) << size;
        for (std::uint8_t b : packed)
            EXPECT_LT(b, 0x80) << size;
        const auto back = unpack7(packed.data(), packed.size());
        ASSERT_TRUE(back) << size;
        EXPECT_EQ(*back, bytes) << size;
    }
}

TEST(SimSynthProtocol, UnpackingRefusesWhatNoPackingMakes)
{
    struct Case {
        const char* what;
        TBytes packed;
    };
    const Case cases[] = {
        {"a lead byte without data", {0x00}},
        {"a full group and a lone lead byte", {0, 1, 2, 3, 4, 5, 6, 7, 0x00}},
        {"a lead byte with its top bit", {0x80, 0x01}},
        {"a data byte with its top bit", {0x00, 0x81}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(unpack7(c.packed.data(), c.packed.size())) << c.what;
}

TEST(SimSynthProtocol, BankDumpCarriesItsBankAndAChecksumThatAddsUpToZero)
{
    TBank data;
    for (int i = 0; i < kBankSize; ++i)
        data[i] = static_cast<std::uint8_t>(255 - i);
    const TBytes m = bankDump(0x10, 9, data);
    ASSERT_EQ(m.size(), bankDumpSize());
    // A fixed header with the device 0x10 at index 2 and the bank at index 5.
    EXPECT_EQ((TBytes{m.begin(), m.begin() + 6}), (TBytes{0xF0, 0x7D, 0x10, 0x16, 0x11, 9}));
    EXPECT_EQ(m.back(), 0xF7);
    unsigned sum = 0;
    // The sum runs from the bank byte through the checksum just before 0xF7, so the checksum
    // covers the bank number as well.
    for (std::size_t i = 5; i + 1 < m.size(); ++i)
        sum += m[i];
    EXPECT_EQ(sum % 128, 0u);
    const TBankDumpResult read = readBankDump(m.data(), m.size());
    EXPECT_EQ(read.refusal, 0);
    EXPECT_EQ(read.bank, 9);
    EXPECT_EQ(read.data, data);
}

TEST(SimSynthProtocol, DamagedBankDumpsAreRefusedWithTheirReason)
{
    TBank data{};
    const TBytes good = bankDump(0x10, 3, data);
    struct Case {
        const char* what;
        std::function<void(TBytes&)> damage;
        std::uint8_t reason;
    };
    const Case cases[] = {
        {"one data byte changed", [](TBytes& m) { m[20] ^= 0x01; }, kRefuseChecksum},
        {"checksum changed", [](TBytes& m) { m[m.size() - 2] ^= 0x40; }, kRefuseChecksum},
        {"one byte short", [](TBytes& m) { m.erase(m.begin() + 30); }, kRefuseFormat},
        {"one byte long", [](TBytes& m) { m.insert(m.begin() + 30, 0x00); }, kRefuseFormat},
        {"bank 16 with a matching checksum",
         [](TBytes& m) {
             m[5] = 16;
             // Moving the bank from 3 to 16 adds 13 to the sum, so the checksum drops by 13 modulo
             // 128; for example 5 becomes 120. Only the bank range check can then refuse it.
             m[m.size() - 2] = static_cast<std::uint8_t>((m[m.size() - 2] + 128 - 13) & 0x7F);
         },
         kRefuseBank},
    };
    for (const Case& c : cases) {
        TBytes m = good;
        c.damage(m);
        EXPECT_EQ(readBankDump(m.data(), m.size()).refusal, c.reason) << c.what;
    }
}
