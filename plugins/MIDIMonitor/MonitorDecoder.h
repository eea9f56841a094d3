#pragma once
// How the MIDI Monitor names events for people: kinds, note names, controller names, system
// exclusive manufacturers. Pure functions over one event; no Qt, callable on any thread.

#include <kav/KAVRecords.h>

#include <cstddef>
#include <cstdint>
#include <string>

// What the user filters on. One bit each, so that a filter is a mask.
enum class TMonitorKind : std::uint32_t {
    Note = 0x1,             // note on, note off
    Control = 0x2,          // control change, NRPN, RPN
    Program = 0x4,          // program change, bank select with program change
    PitchBend = 0x8,
    Aftertouch = 0x10,      // polyphonic and channel pressure
    SystemExclusive = 0x20, // system exclusive and its continuations
    SystemCommon = 0x40,    // F1 to F6
    Realtime = 0x80,        // F8 to FF
    Other = 0x100           // kinds this monitor does not know
};
inline constexpr std::uint32_t kMonitorAllKinds = 0x1FF;
// Realtime messages (clock, active sensing) drown everything else: hidden until asked for.
inline constexpr std::uint32_t kMonitorDefaultKinds = kMonitorAllKinds & ~std::uint32_t(TMonitorKind::Realtime);

// One event as the monitor keeps it. System kinds keep their bytes after the status byte
// (`length` of them were received; `bytes` holds the first `kept` of those).
struct TMonitorEventView {
    std::uint32_t type = 0;
    std::uint32_t channel = 0;         // 0..15
    std::uint8_t data[4] = {0, 0, 0, 0};
    std::uint32_t length = 0;          // system kinds: bytes received after the status byte
    const std::uint8_t* bytes = nullptr;
    std::uint32_t kept = 0;            // system kinds: bytes available at `bytes`
};

struct TMonitorDecoded {
    TMonitorKind kind = TMonitorKind::Other;
    bool hasChannel = false;
    std::string name;    // "Note on", "Control change", ...
    std::string details; // "C4 (60) velocity 100", ...
};

TMonitorDecoded monitorDecode(const TMonitorEventView& event);

// The bytes of the event as they travel on a MIDI cable, in hexadecimal ("90 3C 64"); for
// system exclusive at most `maxBytes` of them, then "... (N bytes in all)".
std::string monitorHexBytes(const TMonitorEventView& event, std::size_t maxBytes = 16);

// "C4" for 60 (middle C), "C-1" for 0, "G9" for 127.
std::string monitorNoteName(int note);
// "Modulation", "Volume", ... or an empty text for an unnamed controller.
const char* monitorControllerName(int controller);

// The kind alone (what filters ask), without building any text.
TMonitorKind monitorKind(const TMonitorEventView& event);
