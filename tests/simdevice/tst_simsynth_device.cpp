/*
 * Drives a simulated synthesizer through its byte input and checks what it sends back, what it
 * stores and what it counts. Each test builds a TDevice, which owns the synth, records every
 * outgoing message in order and keeps its own clock, so time moves only when sendPaced moves it.
 * Expected messages come from the protocol helpers (dumpRequest, bankDump, acknowledge, refusal)
 * and are compared byte for byte. Memory is compared with factoryMemory or with a second pattern,
 * which allBanks splits into one dump per bank.
 */
#include "TSimSynth.h"

#include <gtest/gtest.h>

using namespace NS_SimSynth;
using namespace std::chrono_literals;

namespace {

// A device with a recorded output and a clock of the test's own.
struct TDevice {
    TSimSynth synth;
    std::vector<TBytes> sent;
    // Starts one hour after the clock's epoch rather than at it; the synth learns the time only
    // from this value, which send passes unchanged and sendPaced advances.
    TSimSynth::Clock::time_point now = TSimSynth::Clock::time_point{} + 1h;

    explicit TDevice(std::uint8_t id = kDefaultDeviceID, std::uint8_t channel = 0)
        : synth(id, channel)
    {
        // The callback captures this, so a TDevice must stay where it was built; a copy or move
        // would leave the recorder writing into the old object.
        synth.setOutput([this](const TBytes& m) { sent.push_back(m); });
    }
    // Hands over every byte in one call at the current time, as an unpaced host would.
    void send(const TBytes& bytes) { synth.receive(bytes.data(), bytes.size(), now); }
    // Sends `bytes` as a host paced at `rate` bytes per second would, in pieces of 256.
    void sendPaced(const TBytes& bytes, int rate)
    {
        // Precondition: rate must be positive; an unpaced host is modelled with send instead.
        for (std::size_t at = 0; at < bytes.size(); at += 256) {
            const std::size_t n = std::min<std::size_t>(256, bytes.size() - at);
            synth.receive(bytes.data() + at, n, now);
            // Multiplying before dividing keeps integer precision: a full piece of 256 bytes at
            // 3125 bytes per second moves the clock by 1e9*256/3125 = 81,920,000 ns, about 82 ms.
            // A shorter last piece advances it only for its own length.
            now += std::chrono::nanoseconds(1000000000LL * static_cast<long long>(n) / rate);
        }
    }
};

// Cuts memory into kBanks slices of kBankSize bytes and joins one bankDump per slice in bank
// order, the stream of a full dump. memory must hold at least kBanks*kBankSize bytes.
TBytes allBanks(const TBytes& memory, std::uint8_t id = kDefaultDeviceID)
{
    TBytes out;
    for (int bank = 0; bank < kBanks; ++bank) {
        TBank data;
        std::copy(memory.begin() + bank * kBankSize, memory.begin() + (bank + 1) * kBankSize, data.begin());
        const TBytes m = bankDump(id, bank, data);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

TBytes otherMemory()
{
    // Each byte depends only on its index, so every call gives the same pattern and a test can
    // compare against a fresh copy.
    TBytes memory(kMemorySize);
    for (int i = 0; i < kMemorySize; ++i)
        memory[i] = static_cast<std::uint8_t>(i ^ (i >> 7) ^ 0xA5);
    return memory;
}

} // namespace

TEST(SimSynthDevice, AnswersTheIdentityRequestAddressedToItOrToAll)
{
    struct Case {
        std::uint8_t target;
        bool answers;
    };
    // 0x10 is the address the device puts in its reply, 0x7F is the all-devices address of
    // universal messages, and 0x11 is another device that must get no answer.
    for (const Case c : {Case{0x10, true}, Case{0x7F, true}, Case{0x11, false}}) {
        TDevice d;
        // The universal identity request: F0 7E, target, 06 01, F7.
        d.send({0xF0, 0x7E, c.target, 0x06, 0x01, 0xF7});
        if (!c.answers) {
            EXPECT_TRUE(d.sent.empty()) << int(c.target);
            continue;
        }
        ASSERT_EQ(d.sent.size(), 1u) << int(c.target);
        // The reply carries 0x10 whatever the target was, so a broadcast is answered in the
        // device's own name.
        EXPECT_EQ(d.sent[0], (TBytes{0xF0, 0x7E, 0x10, 0x06, 0x02, 0x7D, 0x16, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                                     0x00, 0xF7}));
    }
}

TEST(SimSynthDevice, DumpRequestGivesEveryBankOrOneAndTheyHoldTheMemory)
{
    TDevice d;
    d.send(dumpRequest(kDefaultDeviceID));
    // A request without a bank number is answered with one message per bank, in the bank order
    // that allBanks also uses.
    ASSERT_EQ(d.sent.size(), static_cast<std::size_t>(kBanks));
    TBytes joined;
    for (const TBytes& m : d.sent)
        joined.insert(joined.end(), m.begin(), m.end());
    EXPECT_EQ(joined, allBanks(TSimSynth::factoryMemory()));

    d.sent.clear();
    // kAllDevices reaches the device too, and naming bank 5 limits the answer to that one dump.
    d.send(dumpRequest(kAllDevices, 5));
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(readBankDump(d.sent[0].data(), d.sent[0].size()).bank, 5);
}

TEST(SimSynthDevice, StoresAcceptedBanksAndAcknowledgesEach)
{
    TDevice d;
    const TBytes memory = otherMemory();
    // At the wire rate the input never falls behind, so every bank arrives whole and is stored.
    d.sendPaced(allBanks(memory), 3125);
    EXPECT_EQ(d.synth.memory(), memory);
    ASSERT_EQ(d.sent.size(), static_cast<std::size_t>(kBanks));
    for (int bank = 0; bank < kBanks; ++bank)
        EXPECT_EQ(d.sent[bank], acknowledge(kDefaultDeviceID, bank));
    const TSimSynth::TCounters c = d.synth.counters();
    // Equals the number of banks sent, since none was refused.
    EXPECT_EQ(c.banksAccepted, 16u);
    EXPECT_EQ(c.overruns, 0u);
    EXPECT_LE(c.inputHighWater, 512u); // two pieces at most wait at the DIN rate
}

TEST(SimSynthDevice, RefusedBankLeavesTheMemoryAsItWas)
{
    TDevice d;
    TBank data;
    data.fill(0x55);
    TBytes m = bankDump(kDefaultDeviceID, 2, data);
    // XOR with 0x01 keeps the byte below 0x80, so the message still parses and only the checksum
    // disagrees.
    m[100] ^= 0x01;
    d.send(m);
    // The refused bank writes nothing, not even part of bank 2.
    EXPECT_EQ(d.synth.memory(), TSimSynth::factoryMemory());
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0], refusal(kDefaultDeviceID, 2, kRefuseChecksum));
}

TEST(SimSynthDevice, InputBufferOverrunsOnlyWhenTheHostIsFasterThanTheWire)
{
    struct Case {
        const char* what;
        int rate; // bytes per second of the host; 0: everything at once
        bool overrun;
    };
    // 3000 bytes per second stays under the wire rate, while 6250 delivers bytes twice as fast as
    // they drain.
    const Case cases[] = {
        {"DIN rate", 3125, false},
        {"a little slower than DIN", 3000, false},
        {"twice the DIN rate", 6250, true},
        {"no limit", 0, true},
    };
    for (const Case& c : cases) {
        TDevice d;
        const TBytes dump = allBanks(otherMemory());
        // Rate 0 means one receive call with the whole dump at a single instant.
        if (c.rate)
            d.sendPaced(dump, c.rate);
        else
            d.send(dump);
        const TSimSynth::TCounters counters = d.synth.counters();
        EXPECT_EQ(counters.overruns > 0, c.overrun) << c.what;
        if (!c.overrun) {
            EXPECT_EQ(d.synth.memory(), otherMemory()) << c.what;
            continue;
        }
        EXPECT_GT(counters.lostBytes, 0u) << c.what;
        // Whatever got through whole is stored; nothing half written.
        const TBytes memory = d.synth.memory();
        const TBytes factory = TSimSynth::factoryMemory();
        const TBytes wanted = otherMemory();
        const auto bankOf = [](const TBytes& m, int bank) {
            return TBytes(m.begin() + bank * kBankSize, m.begin() + (bank + 1) * kBankSize);
        };
        // Each bank is compared as a whole slice, so a bank mixing old and new bytes fails both
        // comparisons.
        for (int bank = 0; bank < kBanks; ++bank)
            EXPECT_TRUE(bankOf(memory, bank) == bankOf(factory, bank) || bankOf(memory, bank) == bankOf(wanted, bank))
                << c.what << " bank " << bank;
    }
}

TEST(SimSynthDevice, ControlChangesOnItsChannelSetTheControllers)
{
    // Channel 2 makes the device listen to status 0xB2.
    TDevice d(kDefaultDeviceID, 2);
    d.send({0xB2, 7, 100, 1, 64}); // running status carries the second
    d.send({0xB3, 10, 5});          // another channel
    d.send({0xB2, 0xF8, 74, 0xF8, 33}); // real-time bytes in between
    EXPECT_EQ(d.synth.controller(7), 100);
    EXPECT_EQ(d.synth.controller(1), 64);
    EXPECT_EQ(d.synth.controller(74), 33);
    // Controller 10 was sent only on channel 3, so it keeps its start value, the factory byte at
    // index 10 with the top bit cleared.
    EXPECT_EQ(d.synth.controller(10), TSimSynth::factoryMemory()[10] & 0x7F);
    // Three: controllers 7, 1 and 74; the channel 3 message is not counted.
    EXPECT_EQ(d.synth.counters().controlChanges, 3u);
}

TEST(SimSynthDevice, UnterminatedOrOverlongMessagesAreDropped)
{
    TDevice d;
    d.send({0xF0, 0x7E, 0x7F, 0x06, 0xB0, 7, 1}); // a status byte ends it early
    d.send({0xF0, 0x7E, 0x7F, 0x06});
    // The second, unterminated request runs on into these data bytes and passes kMaxMessage, so it
    // is dropped as the second count.
    d.send(TBytes(TSimSynth::kMaxMessage + 10, 0x01));
    // With that message already dropped, this lone end byte closes nothing and adds no count.
    d.send({0xF7});
    d.send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
    EXPECT_EQ(d.sent.size(), 1u); // only the last, whole request is answered
    EXPECT_EQ(d.synth.counters().droppedMessages, 2u);
    // The 0xB0 that cut the first request short then begins a control change on channel 0, which
    // sets controller 7 to 1.
    EXPECT_EQ(d.synth.controller(7), 1);
}
