/*
 * Builds and checks the device's system-exclusive messages. Device-specific messages start with
 * the five-byte header, and bank data travels as 7-bit groups followed by a checksum. readBankDump
 * validates a received dump step by step and returns the first problem as a refusal code.
 */
#include "TSimSynthProtocol.h"

namespace NS_SimSynth {

namespace {
constexpr std::size_t kHeader = 5; // F0 7D dev 16 cmd
} // namespace

// Adds one lead byte per started group of seven: 10 bytes give 10 + 16/7 = 12, as a group of 1+7
// and a group of 1+3.
std::size_t packedSize(std::size_t bytes) { return bytes + (bytes + 6) / 7; }

TBytes pack7(const std::uint8_t* bytes, std::size_t size)
{
    TBytes out;
    out.reserve(packedSize(size));
    // Each group's lead byte holds the top bits of its data bytes, bit i for byte i, so every
    // output byte stays below 0x80 and fits inside a system-exclusive message.
    for (std::size_t at = 0; at < size; at += 7) {
        const std::size_t n = size - at < 7 ? size - at : 7;
        std::uint8_t high = 0;
        for (std::size_t i = 0; i < n; ++i)
            high |= static_cast<std::uint8_t>((bytes[at + i] >> 7) << i);
        out.push_back(high);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(bytes[at + i] & 0x7F);
    }
    return out;
}

std::optional<TBytes> unpack7(const std::uint8_t* packed, std::size_t size)
{
    // Every group has a lead byte and at least one data byte.
    if (size % 8 == 1)
        return std::nullopt;
    TBytes out;
    out.reserve(size);
    for (std::size_t at = 0; at < size; at += 8) {
        // The last group may be short: of 12 packed bytes, the group at 0 yields 7 bytes and the
        // group at 8 yields 3. Any byte with bit 7 set makes the input invalid.
        const std::size_t n = size - at < 8 ? size - at - 1 : 7;
        const std::uint8_t high = packed[at];
        if (high & 0x80)
            return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t low = packed[at + 1 + i];
            if (low & 0x80)
                return std::nullopt;
            out.push_back(static_cast<std::uint8_t>(low | (((high >> i) & 1) << 7)));
        }
    }
    return out;
}

// Makes the low seven bits of sum plus checksum zero: a sum of 300 has low bits 44 and gives 84,
// and 300 + 84 = 384 = 3 × 128.
std::uint8_t checksumFor(unsigned sum) { return static_cast<std::uint8_t>((128 - (sum & 0x7F)) & 0x7F); }

static TBytes header(std::uint8_t deviceID, std::uint8_t command)
{
    return {0xF0, kManufacturer, static_cast<std::uint8_t>(deviceID & 0x7F), kModel, command};
}

TBytes identityReply(std::uint8_t deviceID)
{
    TBytes m{0xF0, 0x7E, static_cast<std::uint8_t>(deviceID & 0x7F), 0x06, 0x02, kManufacturer};
    m.insert(m.end(), std::begin(kFamily), std::end(kFamily));
    m.insert(m.end(), std::begin(kMember), std::end(kMember));
    m.insert(m.end(), std::begin(kVersion), std::end(kVersion));
    m.push_back(0xF7);
    return m;
}

TBytes dumpRequest(std::uint8_t deviceID, std::optional<int> bank)
{
    TBytes m = header(deviceID, kCmdDumpRequest);
    if (bank)
        m.push_back(static_cast<std::uint8_t>(*bank & 0x7F));
    m.push_back(0xF7);
    return m;
}

TBytes bankDump(std::uint8_t deviceID, int bank, const TBank& data)
{
    TBytes m = header(deviceID, kCmdBankDump);
    const std::uint8_t bankByte = static_cast<std::uint8_t>(bank & 0x7F);
    m.push_back(bankByte);
    const TBytes packed = pack7(data.data(), data.size());
    // The checksum covers the bank byte and the packed data but not the header.
    unsigned sum = bankByte;
    for (std::uint8_t b : packed)
        sum += b;
    m.insert(m.end(), packed.begin(), packed.end());
    m.push_back(checksumFor(sum));
    m.push_back(0xF7);
    return m;
}

// Counts the header, the bank byte, the packed bank, the checksum and F7.
std::size_t bankDumpSize() { return kHeader + 1 + packedSize(kBankSize) + 2; }

TBytes acknowledge(std::uint8_t deviceID, int bank)
{
    TBytes m = header(deviceID, kCmdAcknowledge);
    m.push_back(static_cast<std::uint8_t>(bank & 0x7F));
    m.push_back(0xF7);
    return m;
}

TBytes refusal(std::uint8_t deviceID, int bank, std::uint8_t reason)
{
    TBytes m = header(deviceID, kCmdRefuse);
    m.push_back(static_cast<std::uint8_t>(bank & 0x7F));
    m.push_back(reason & 0x7F);
    m.push_back(0xF7);
    return m;
}

TBankDumpResult readBankDump(const std::uint8_t* message, std::size_t size)
{
    TBankDumpResult result;
    // The exact length is required before anything is read as dump content, so the fixed offsets
    // below stay in bounds.
    if (size != bankDumpSize() || message[size - 1] != 0xF7) {
        result.refusal = kRefuseFormat;
        if (size > kHeader + 1)
            result.bank = message[kHeader];
        return result;
    }
    result.bank = message[kHeader];
    const std::uint8_t* packed = message + kHeader + 1;
    const std::size_t packedBytes = packedSize(kBankSize);
    unsigned sum = message[kHeader];
    // Including the checksum makes an intact message total zero in its low seven bits (see
    // checksumFor).
    for (std::size_t i = 0; i <= packedBytes; ++i) // the packed bytes and the checksum
        sum += packed[i];
    if (sum & 0x7F) {
        result.refusal = kRefuseChecksum;
        return result;
    }
    // Checked after the checksum, so corruption is reported as a checksum failure before any bank
    // range error.
    if (result.bank >= kBanks) {
        result.refusal = kRefuseBank;
        return result;
    }
    const std::optional<TBytes> bytes = unpack7(packed, packedBytes);
    if (!bytes || bytes->size() != static_cast<std::size_t>(kBankSize)) {
        result.refusal = kRefuseFormat;
        return result;
    }
    std::copy(bytes->begin(), bytes->end(), result.data.begin());
    return result;
}

bool addressedTo(const std::uint8_t* message, std::size_t size, std::uint8_t deviceID)
{
    // Requires the header plus one more byte, so callers may read the command byte at index 4
    // without a further length check.
    return size >= kHeader + 1 && message[0] == 0xF0 && message[1] == kManufacturer
        && (message[2] == deviceID || message[2] == kAllDevices) && message[3] == kModel;
}

} // namespace NS_SimSynth
