#pragma once
// The system-exclusive language of SimSynth, a fictional synthesizer of our own. It uses the
// non-commercial manufacturer identifier 7D, so it never collides with a real product.
//
//   Identity Request     F0 7E <dev|7F> 06 01 F7 (standard device inquiry)
//   Identity Reply       F0 7E <dev> 06 02 7D 16 00 01 00 <version:4> F7
//   Dump Request         F0 7D <dev|7F> 16 10 [bank] F7         (no bank: every bank)
//   Bank Dump            F0 7D <dev> 16 11 <bank> <packed 1024 bytes> <checksum> F7
//   Acknowledge          F0 7D <dev> 16 7F <bank> F7
//   Refusal              F0 7D <dev> 16 7E <bank> <reason> F7
//
// Memory is 16 banks of 1024 8-bit bytes. A bank travels packed in 7-bit bytes: each group
// of up to seven bytes is led by one byte holding their top bits (bit i for byte i). The
// checksum makes the bank number, the packed bytes and itself add up to 0 modulo 128.
//
// Pure functions over bytes: any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace NS_SimSynth {

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kManufacturer = 0x7D;
inline constexpr std::uint8_t kModel = 0x16;
inline constexpr std::uint8_t kAllDevices = 0x7F;
inline constexpr std::uint8_t kDefaultDeviceID = 0x10;

inline constexpr std::uint8_t kCmdDumpRequest = 0x10;
inline constexpr std::uint8_t kCmdBankDump = 0x11;
inline constexpr std::uint8_t kCmdRefuse = 0x7E;
inline constexpr std::uint8_t kCmdAcknowledge = 0x7F;

// Why a bank dump was refused.
inline constexpr std::uint8_t kRefuseChecksum = 1;
inline constexpr std::uint8_t kRefuseFormat = 2;
inline constexpr std::uint8_t kRefuseBank = 3;

inline constexpr int kBanks = 16;
inline constexpr int kBankSize = 1024;
inline constexpr int kMemorySize = kBanks * kBankSize;
inline constexpr std::uint8_t kFamily[2] = {0x16, 0x00};
inline constexpr std::uint8_t kMember[2] = {0x01, 0x00};
inline constexpr std::uint8_t kVersion[4] = {0x01, 0x00, 0x00, 0x00};

using TBank = std::array<std::uint8_t, kBankSize>;

// 7-bit packing of 8-bit bytes, and back. unpack7 gives nothing for a length no packing
// makes or a byte with its top bit set.
std::size_t packedSize(std::size_t bytes);
TBytes pack7(const std::uint8_t* bytes, std::size_t size);
std::optional<TBytes> unpack7(const std::uint8_t* packed, std::size_t size);

// The value that makes `sum` plus it a multiple of 128.
std::uint8_t checksumFor(unsigned sum);

// Whole messages, F0 to F7.
TBytes identityReply(std::uint8_t deviceID);
TBytes dumpRequest(std::uint8_t deviceID, std::optional<int> bank = std::nullopt);
TBytes bankDump(std::uint8_t deviceID, int bank, const TBank& data);
TBytes acknowledge(std::uint8_t deviceID, int bank);
TBytes refusal(std::uint8_t deviceID, int bank, std::uint8_t reason);
// Size of one bank dump message.
std::size_t bankDumpSize();

// A bank dump read back: the bank and its bytes, or the reason for refusing it.
struct TBankDumpResult {
    int bank = -1;
    TBank data{};
    std::uint8_t refusal = 0; // 0: accepted
};
// `message` is a whole SimSynth message with command kCmdBankDump.
TBankDumpResult readBankDump(const std::uint8_t* message, std::size_t size);

// True when `message` (F0..F7) is addressed to a SimSynth with `deviceID`.
bool addressedTo(const std::uint8_t* message, std::size_t size, std::uint8_t deviceID);

} // namespace NS_SimSynth
