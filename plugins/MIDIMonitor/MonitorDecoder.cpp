/*
 * Turns one kept MIDI event into text for people: a kind to filter on, a name, details and the
 * bytes as on the cable. monitorDecode tries the channel types in kChannelTable first, then the
 * packed kinds (NRPN and RPN, bank with program, system exclusive and its continuation), then any
 * other system kind by the status byte at the start of its kept bytes, looked up in kSystemTable;
 * whatever is left is Other. monitorKind follows the same order and conditions without building
 * text, so a change to one must be made in the other. monitorHexBytes rebuilds cable bytes from
 * the type, the channel and the data bytes.
 */
#include "MonitorDecoder.h"

#include <kav/KAVMIDIIdentity.h>

#include <cstdio>
#include <vector>

namespace {

// Formats up to three ints into a 96-byte buffer, and snprintf cuts off longer text; patterns with
// fewer conversions ignore the unused trailing arguments, which default to 0.
std::string format(const char* pattern, int a, int b = 0, int c = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

std::string controllerDetails(std::uint8_t controller, std::uint8_t value)
{
    // Both bytes are masked to 7 bits: controller 7 with value 100 gives "7 Volume = 100", and an
    // unnamed controller such as 3 gives "3 = 100".
    std::string text = format("%d", controller & 0x7F);
    if (const char* name = monitorControllerName(controller & 0x7F); name && *name)
        text += std::string(" ") + name;
    return text + format(" = %d", value & 0x7F);
}

// Registered parameters every device knows.
const char* registeredParameterName(int number)
{
    // Numbers without an entry return nullptr, so the caller adds no name; 0x3FFF is parameter MSB
    // 127 with LSB 127.
    switch (number) {
    case 0: return "Pitch bend sensitivity";
    case 1: return "Fine tuning";
    case 2: return "Coarse tuning";
    case 3: return "Tuning program";
    case 4: return "Tuning bank";
    case 5: return "Modulation depth range";
    case 0x3FFF: return "Null";
    default: return nullptr;
    }
}

// Channel messages, by the high nibble of the status byte minus 8.
struct TChannelEntry {
    std::uint32_t type;
    TMonitorKind kind;
    const char* name;
};
// monitorDecode and monitorKind search this table by `type`, one entry after another, and take the
// first match; the entries run in status order 0x80 to 0xE0.
constexpr TChannelEntry kChannelTable[] = {
    {MPEVENT_NOTEOFF, TMonitorKind::Note, "Note off"},
    {MPEVENT_NOTEON, TMonitorKind::Note, "Note on"},
    {MPEVENT_POLYPRESSURE, TMonitorKind::Aftertouch, "Poly aftertouch"},
    {MPEVENT_CONTROL, TMonitorKind::Control, "Control change"},
    {MPEVENT_PROGRAM, TMonitorKind::Program, "Program change"},
    {MPEVENT_CHANPRESSURE, TMonitorKind::Aftertouch, "Channel aftertouch"},
    {MPEVENT_PITCHBEND, TMonitorKind::PitchBend, "Pitch bend"},
};

// System messages by status byte F0..FF.
struct TSystemEntry {
    TMonitorKind kind;
    const char* name;
};
// Indexed by the low nibble of the status byte, so it must keep exactly 16 entries in order from
// F0 to FF; for example, F8 gives index 8, Clock.
constexpr TSystemEntry kSystemTable[16] = {
    {TMonitorKind::SystemExclusive, "System exclusive"},
    {TMonitorKind::SystemCommon, "Time code quarter frame"},
    {TMonitorKind::SystemCommon, "Song position"},
    {TMonitorKind::SystemCommon, "Song select"},
    {TMonitorKind::SystemCommon, "Undefined (F4)"},
    {TMonitorKind::SystemCommon, "Undefined (F5)"},
    {TMonitorKind::SystemCommon, "Tune request"},
    {TMonitorKind::SystemExclusive, "SysEx continuation"},
    {TMonitorKind::Realtime, "Clock"},
    {TMonitorKind::Realtime, "Undefined (F9)"},
    {TMonitorKind::Realtime, "Start"},
    {TMonitorKind::Realtime, "Continue"},
    {TMonitorKind::Realtime, "Stop"},
    {TMonitorKind::Realtime, "Undefined (FD)"},
    {TMonitorKind::Realtime, "Active sensing"},
    {TMonitorKind::Realtime, "Reset"},
};

std::string byteCount(std::uint32_t count)
{
    // A count of 1 gives "1 byte"; any other count gives "N bytes", including "0 bytes".
    return format(count == 1 ? "%d byte" : "%d bytes", static_cast<int>(count));
}

void decodeSysEx(const TMonitorEventView& event, TMonitorDecoded& out)
{
    // On the cable: F0, the `length` bytes that follow (normally ending with F7).
    const std::uint32_t total = event.length + 1;
    // The manufacturer ID is read only from the kept bytes, which begin with the byte after F0.
    const NS_KAV::TMIDIManufacturerID id = NS_KAV::midiManufacturerID(event.bytes, event.kept);
    out.details = NS_KAV::midiManufacturerText(id) + ", " + byteCount(total);
    // The standard device inquiry is common enough to be named.
    if (event.kept >= 4 && event.bytes[0] == 0x7E && event.bytes[2] == 0x06) {
        if (event.bytes[3] == 0x01)
            out.details += ", identity request";
        else if (event.bytes[3] == 0x02) {
            out.details += ", identity reply";
            // The reply names the device's own maker.
            std::vector<std::uint8_t> message(event.bytes, event.bytes + event.kept);
            message.insert(message.begin(), 0xF0);
            NS_KAV::TMIDIIdentityReply reply;
            if (NS_KAV::parseMIDIIdentityReply(message.data(), message.size(), reply))
                out.details += " from " + NS_KAV::midiManufacturerText(reply.manufacturer);
        }
    }
    // Only a message whose bytes were all kept can be seen to lack its end.
    if (event.kept == event.length && (event.kept == 0 || event.bytes[event.kept - 1] != 0xF7))
        out.details += ", no end byte";
}

// `data` and `count` cover the bytes after the status byte; when too few of them were kept,
// details stay empty and only the name is shown.
void decodeSystem(std::uint8_t status, const std::uint8_t* data, std::uint32_t count, TMonitorDecoded& out)
{
    const TSystemEntry& entry = kSystemTable[status & 0x0F];
    out.kind = entry.kind;
    out.name = entry.name;
    switch (status) {
    case 0xF1:
        if (count >= 1)
            out.details = format("type %d, value %d", (data[0] >> 4) & 0x07, data[0] & 0x0F);
        break;
    case 0xF2:
        if (count >= 2)
            out.details = format("%d beats", (data[0] & 0x7F) | ((data[1] & 0x7F) << 7));
        break;
    case 0xF3:
        if (count >= 1)
            out.details = format("song %d", data[0] & 0x7F);
        break;
    default:
        break;
    }
}

} // namespace

std::string monitorNoteName(int note)
{
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Out-of-range notes give "?". Otherwise the octave numbering puts note 0 at C-1: 60 gives
    // kNames[0] "C" and 60 / 12 - 1 = 4, so "C4".
    if (note < 0 || note > 127)
        return "?";
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 1);
}

const char* monitorControllerName(int controller)
{
    // Indexed by controller number, with nullptr for unnamed controllers; the static_assert fails
    // compilation if entry 7, 74 or 127 is null, which checks that the list still lines up with
    // the numbers.
    static constexpr const char* kNames[128] = {
        "Bank select", "Modulation", "Breath", nullptr, "Foot controller", "Portamento time", "Data entry",
        "Volume", "Balance", nullptr, "Pan", "Expression", "Effect control 1", "Effect control 2", nullptr, nullptr,
        "General purpose 1", "General purpose 2", "General purpose 3", "General purpose 4", nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "Bank select LSB", "Modulation LSB", "Breath LSB", nullptr, "Foot controller LSB", "Portamento time LSB",
        "Data entry LSB", "Volume LSB", "Balance LSB", nullptr, "Pan LSB", "Expression LSB", "Effect control 1 LSB",
        "Effect control 2 LSB", nullptr, nullptr, "General purpose 1 LSB", "General purpose 2 LSB",
        "General purpose 3 LSB", "General purpose 4 LSB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "Sustain", "Portamento", "Sostenuto", "Soft pedal", "Legato", "Hold 2", "Sound variation", "Resonance",
        "Release time", "Attack time", "Cutoff", "Decay time", "Vibrato rate", "Vibrato depth", "Vibrato delay",
        "Sound controller 10", "General purpose 5", "General purpose 6", "General purpose 7", "General purpose 8",
        "Portamento control", nullptr, nullptr, nullptr, "High resolution velocity", nullptr, nullptr,
        "Reverb", "Tremolo", "Chorus", "Detune", "Phaser", "Data increment", "Data decrement", "NRPN LSB",
        "NRPN MSB", "RPN LSB", "RPN MSB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "All sound off", "Reset all controllers", "Local control", "All notes off", "Omni off", "Omni on",
        "Mono on", "Poly on"};
    static_assert(kNames[7] && kNames[74] && kNames[127]);
    // Values outside 0..127 return nullptr rather than reading past the table.
    if (controller < 0 || controller > 127)
        return nullptr;
    return kNames[controller];
}

TMonitorDecoded monitorDecode(const TMonitorEventView& event)
{
    TMonitorDecoded out;
    // `data` always holds four bytes, so every case below reads within bounds.
    const std::uint8_t* d = event.data;
    for (const TChannelEntry& entry : kChannelTable) {
        if (event.type != entry.type)
            continue;
        out.kind = entry.kind;
        out.name = entry.name;
        out.hasChannel = true;
        switch (entry.type) {
        case MPEVENT_NOTEOFF:
            out.details = monitorNoteName(d[0] & 0x7F) + format(" (%d) velocity %d", d[0] & 0x7F, d[1] & 0x7F);
            break;
        case MPEVENT_NOTEON:
            out.details = monitorNoteName(d[0] & 0x7F) + format(" (%d) velocity %d", d[0] & 0x7F, d[1] & 0x7F);
            // A note on with velocity 0 acts as a note off in MIDI; it keeps the name "Note on"
            // and the kind Note, and only the details say so.
            if ((d[1] & 0x7F) == 0)
                out.details += " (note off)";
            break;
        case MPEVENT_POLYPRESSURE:
            out.details = monitorNoteName(d[0] & 0x7F) + format(" (%d) pressure %d", d[0] & 0x7F, d[1] & 0x7F);
            break;
        case MPEVENT_CONTROL:
            out.details = controllerDetails(d[0], d[1]);
            break;
        case MPEVENT_PROGRAM:
            // Programs are sent as 0..127, and most devices number them 1..128, so both forms are
            // shown.
            out.details = format("%d (shown on most devices as %d)", d[0] & 0x7F, (d[0] & 0x7F) + 1);
            break;
        case MPEVENT_CHANPRESSURE:
            out.details = format("pressure %d", d[0] & 0x7F);
            break;
        case MPEVENT_PITCHBEND: {
            // 14 bits, least significant byte first; 8192 is the centre.
            const int value = ((d[0] & 0x7F) | ((d[1] & 0x7F) << 7)) - 8192;
            out.details = value > 0 ? format("+%d", value) : value == 0 ? "0 (centre)" : format("%d", value);
            break;
        }
        default:
            break;
        }
        return out;
    }
    switch (event.type) {
    case MPEVENT_NRPN:
    case MPEVENT_RPN: {
        const bool registered = event.type == MPEVENT_RPN;
        // The data bytes hold parameter MSB, parameter LSB, value MSB and value LSB: RPN 0, 0 with
        // value 2, 0 gives "parameter 0 (MSB 0, LSB 0) Pitch bend sensitivity = 256".
        const int number = ((d[0] & 0x7F) << 7) | (d[1] & 0x7F);
        const int value = ((d[2] & 0x7F) << 7) | (d[3] & 0x7F);
        out.kind = TMonitorKind::Control;
        out.name = registered ? "RPN" : "NRPN";
        out.hasChannel = true;
        out.details = format("parameter %d (MSB %d, LSB %d)", number, d[0] & 0x7F, d[1] & 0x7F);
        // Only registered parameters have standard names; NRPN numbers are left unnamed.
        if (const char* name = registered ? registeredParameterName(number) : nullptr)
            out.details += std::string(" ") + name;
        out.details += format(" = %d", value);
        return out;
    }
    case MPEVENT_BANKPROGRAM:
        out.kind = TMonitorKind::Program;
        out.name = "Bank and program";
        out.hasChannel = true;
        // Bank MSB and bank LSB, then the program.
        out.details = format("bank %d/%d, program %d", d[0] & 0x7F, d[1] & 0x7F, d[2] & 0x7F);
        return out;
    case MPEVENT_SYSEX:
        out.kind = TMonitorKind::SystemExclusive;
        out.name = "System exclusive";
        decodeSysEx(event, out);
        return out;
    case MPEVENT_SYSEXCONT:
        out.kind = TMonitorKind::SystemExclusive;
        out.name = "SysEx continuation";
        // The total counts the F7 lead byte as well as `length`, the same way monitorHexBytes
        // counts it.
        out.details = byteCount(event.length + 1);
        return out;
    default:
        break;
    }
    // Another system kind: its bytes carry their own status byte, when a host delivers any.
    if (MPEventIsSystem(event.type) && event.bytes && event.kept > 0 && event.bytes[0] >= 0xF0) {
        decodeSystem(event.bytes[0], event.bytes + 1, event.kept - 1, out);
        return out;
    }
    out.kind = TMonitorKind::Other;
    out.name = "Unknown";
    out.details = format("event type 0x%X", static_cast<int>(event.type));
    return out;
}

TMonitorKind monitorKind(const TMonitorEventView& event)
{
    // The same order and conditions as monitorDecode, so a filter and the decoded text agree on
    // the kind.
    for (const TChannelEntry& entry : kChannelTable)
        if (event.type == entry.type)
            return entry.kind;
    switch (event.type) {
    case MPEVENT_NRPN:
    case MPEVENT_RPN:
        return TMonitorKind::Control;
    case MPEVENT_BANKPROGRAM:
        return TMonitorKind::Program;
    case MPEVENT_SYSEX:
    case MPEVENT_SYSEXCONT:
        return TMonitorKind::SystemExclusive;
    default:
        break;
    }
    if (MPEventIsSystem(event.type) && event.bytes && event.kept > 0 && event.bytes[0] >= 0xF0)
        return kSystemTable[event.bytes[0] & 0x0F].kind;
    return TMonitorKind::Other;
}

std::string monitorHexBytes(const TMonitorEventView& event, std::size_t maxBytes)
{
    std::string text;
    auto add = [&text](std::uint8_t byte) {
        char hex[4];
        // Puts a space before every byte except the first; `hex` holds " XX" plus the terminator.
        std::snprintf(hex, sizeof hex, text.empty() ? "%02X" : " %02X", static_cast<unsigned>(byte));
        text += hex;
    };
    const std::uint8_t* d = event.data;
    // Channel messages are rebuilt from the type, the channel and the data bytes; `maxBytes`
    // limits only the system kinds further down.
    const std::uint8_t channel = static_cast<std::uint8_t>(event.channel & 0x0F);
    switch (event.type) {
    case MPEVENT_NOTEOFF: add(0x80 | channel); add(d[0]); add(d[1]); return text;
    case MPEVENT_NOTEON: add(0x90 | channel); add(d[0]); add(d[1]); return text;
    case MPEVENT_POLYPRESSURE: add(0xA0 | channel); add(d[0]); add(d[1]); return text;
    case MPEVENT_CONTROL: add(0xB0 | channel); add(d[0]); add(d[1]); return text;
    case MPEVENT_PROGRAM: add(0xC0 | channel); add(d[0]); return text;
    case MPEVENT_CHANPRESSURE: add(0xD0 | channel); add(d[0]); return text;
    case MPEVENT_PITCHBEND: add(0xE0 | channel); add(d[0]); add(d[1]); return text;
    case MPEVENT_NRPN:
    case MPEVENT_RPN: {
        // Sent as four control changes: parameter MSB, LSB, value MSB, LSB.
        const std::uint8_t controllers[4] = {
            std::uint8_t(event.type == MPEVENT_NRPN ? 99 : 101), std::uint8_t(event.type == MPEVENT_NRPN ? 98 : 100),
            6, 38};
        for (int i = 0; i < 4; ++i) {
            add(0xB0 | channel);
            add(controllers[i]);
            add(d[i]);
        }
        return text;
    }
    case MPEVENT_BANKPROGRAM:
        // Controller 0 is the bank MSB and controller 32 the bank LSB, followed by a program
        // change.
        add(0xB0 | channel); add(0); add(d[0]);
        add(0xB0 | channel); add(32); add(d[1]);
        add(0xC0 | channel); add(d[2]);
        return text;
    default:
        break;
    }
    // A type that is neither a known channel message nor a system kind gives empty text.
    if (!MPEventIsSystem(event.type))
        return text;
    if (event.type == MPEVENT_SYSEX)
        add(0xF0);
    else if (event.type == MPEVENT_SYSEXCONT)
        add(0xF7);
    // The F0 or F7 lead byte counts toward `maxBytes`: with a limit of 16, a system exclusive
    // message with 100 kept bytes shows F0 and 15 bytes, then "... (101 bytes in all)".
    std::size_t shown = text.empty() ? 0 : 1;
    for (std::uint32_t i = 0; i < event.kept && shown < maxBytes; ++i, ++shown)
        add(event.bytes[i]);
    // Only the two system exclusive kinds add their lead byte to the total; the suffix appears
    // whenever fewer bytes were shown than the total, whether they were left out here or were
    // never kept.
    const std::size_t total = event.length + (event.type == MPEVENT_SYSEX || event.type == MPEVENT_SYSEXCONT ? 1 : 0);
    if (shown < total)
        text += " ... (" + byteCount(static_cast<std::uint32_t>(total)) + " in all)";
    return text;
}
