// KAV plug-in SDK: manufacturer identifiers of System Exclusive messages and the standard
// device inquiry (Identity Request / Identity Reply).
//
// Pure functions over bytes: callable on any thread, no allocation except the text helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace NS_KAV {

// Universal Non-Real Time, all devices, General Information, Identity Request.
inline constexpr std::uint8_t kMIDIIdentityRequest[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

// A manufacturer identifier: one byte, or three bytes starting with 00.
// length 0 means "none could be read".
struct TMIDIManufacturerID {
    std::uint8_t bytes[3] = {0, 0, 0};
    std::uint8_t length = 0;
};

inline bool operator==(const TMIDIManufacturerID& a, const TMIDIManufacturerID& b)
{
    if (a.length != b.length)
        return false;
    for (std::uint8_t i = 0; i < a.length; ++i)
        if (a.bytes[i] != b.bytes[i])
            return false;
    return true;
}

// Reads the identifier at the start of a System Exclusive body (the bytes after F0).
// Too few bytes, or a byte with the top bit set, gives length 0.
inline TMIDIManufacturerID midiManufacturerID(const std::uint8_t* afterF0, std::size_t size)
{
    TMIDIManufacturerID id;
    if (!afterF0 || size == 0 || (afterF0[0] & 0x80))
        return id;
    const std::size_t length = afterF0[0] == 0x00 ? 3 : 1;
    if (size < length)
        return id;
    for (std::size_t i = 0; i < length; ++i) {
        if (afterF0[i] & 0x80)
            return TMIDIManufacturerID{};
        id.bytes[i] = afterF0[i];
    }
    id.length = static_cast<std::uint8_t>(length);
    return id;
}

namespace detail {
struct TManufacturerName {
    std::uint8_t bytes[3];
    std::uint8_t length;
    const char* name;
};

// Common identifiers only; anything else is shown by number.
inline constexpr TManufacturerName kManufacturerNames[] = {
    {{0x01, 0, 0}, 1, "Sequential Circuits"},
    {{0x04, 0, 0}, 1, "Moog"},
    {{0x06, 0, 0}, 1, "Lexicon"},
    {{0x07, 0, 0}, 1, "Kurzweil"},
    {{0x0F, 0, 0}, 1, "Ensoniq"},
    {{0x10, 0, 0}, 1, "Oberheim"},
    {{0x18, 0, 0}, 1, "E-mu"},
    {{0x1C, 0, 0}, 1, "Eventide"},
    {{0x33, 0, 0}, 1, "Clavia"},
    {{0x3E, 0, 0}, 1, "Waldorf"},
    {{0x40, 0, 0}, 1, "Kawai"},
    {{0x41, 0, 0}, 1, "Roland"},
    {{0x42, 0, 0}, 1, "Korg"},
    {{0x43, 0, 0}, 1, "Yamaha"},
    {{0x44, 0, 0}, 1, "Casio"},
    {{0x47, 0, 0}, 1, "Akai"},
    {{0x4C, 0, 0}, 1, "Sony"},
    {{0x52, 0, 0}, 1, "Zoom"},
    {{0x7D, 0, 0}, 1, "Non-commercial"},
    {{0x7E, 0, 0}, 1, "Universal Non-Real Time"},
    {{0x7F, 0, 0}, 1, "Universal Real Time"},
    {{0x00, 0x00, 0x0E}, 3, "Alesis"},
    {{0x00, 0x00, 0x3B}, 3, "MOTU"},
    {{0x00, 0x20, 0x1F}, 3, "TC Electronic"},
    {{0x00, 0x20, 0x29}, 3, "Novation"},
    {{0x00, 0x20, 0x32}, 3, "Behringer"},
    {{0x00, 0x20, 0x33}, 3, "Access"},
    {{0x00, 0x20, 0x3C}, 3, "Elektron"},
    {{0x00, 0x20, 0x6B}, 3, "Arturia"},
    {{0x00, 0x21, 0x09}, 3, "Native Instruments"},
};
} // namespace detail

// The manufacturer's name for a common identifier; nullptr when unknown. The text is static.
inline const char* midiManufacturerName(const TMIDIManufacturerID& id)
{
    for (const auto& entry : detail::kManufacturerNames) {
        if (entry.length != id.length)
            continue;
        bool same = true;
        for (std::uint8_t i = 0; i < id.length; ++i)
            same = same && entry.bytes[i] == id.bytes[i];
        if (same)
            return entry.name;
    }
    return nullptr;
}

// The name when known, else "ID 41" / "ID 00 20 33"; "Unknown" for an unreadable identifier.
inline std::string midiManufacturerText(const TMIDIManufacturerID& id)
{
    if (id.length == 0)
        return "Unknown";
    if (const char* name = midiManufacturerName(id))
        return name;
    std::string text = "ID";
    for (std::uint8_t i = 0; i < id.length; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned>(id.bytes[i]));
        text += hex;
    }
    return text;
}

// What a device says about itself. family and model are the two 7-bit bytes as sent
// (least significant first) joined into one number: lsb | msb << 7.
struct TMIDIIdentityReply {
    std::uint8_t deviceID = 0;
    TMIDIManufacturerID manufacturer;
    std::uint16_t family = 0;
    std::uint16_t model = 0;
    std::uint8_t version[4] = {0, 0, 0, 0};
};

// Parses F0 7E <device> 06 02 <manufacturer> <family:2> <model:2> <version:4> ... F7.
// Bytes between the version and F7 are allowed (some devices send more) and ignored.
// Returns false, leaving out untouched, for anything else.
inline bool parseMIDIIdentityReply(const std::uint8_t* msg, std::size_t size, TMIDIIdentityReply& out)
{
    if (!msg || size < 15 || msg[0] != 0xF0 || msg[size - 1] != 0xF7)
        return false;
    for (std::size_t i = 1; i + 1 < size; ++i)
        if (msg[i] & 0x80)
            return false;
    if (msg[1] != 0x7E || msg[3] != 0x06 || msg[4] != 0x02)
        return false;
    TMIDIIdentityReply reply;
    reply.deviceID = msg[2];
    reply.manufacturer = midiManufacturerID(msg + 5, size - 6);
    if (reply.manufacturer.length == 0)
        return false;
    const std::size_t at = 5 + reply.manufacturer.length;
    if (at + 8 > size - 1)
        return false;
    reply.family = static_cast<std::uint16_t>(msg[at] | (msg[at + 1] << 7));
    reply.model = static_cast<std::uint16_t>(msg[at + 2] | (msg[at + 3] << 7));
    for (int i = 0; i < 4; ++i)
        reply.version[i] = msg[at + 4 + i];
    out = reply;
    return true;
}

} // namespace NS_KAV
