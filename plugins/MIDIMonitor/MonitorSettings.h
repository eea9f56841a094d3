#pragma once
// What the MIDI Monitor's user chose to see (kept with the Workspace), and the filter made
// from it for the ports of the moment. No Qt; the filter is used on the GUI thread.

#include "MonitorLog.h"
#include "TComponentHost.h"

#include <kav/KAVTypes.h>

#include <cstdint>
#include <string>
#include <vector>

// A Workspace input port as the host lists it.
using TMonitorPort = TComponentPort;

struct TMonitorSettings {
    static constexpr std::uint32_t kMaxHiddenPorts = 1024;

    std::uint32_t kinds = kMonitorDefaultKinds; // TMonitorKind bits shown
    std::vector<CFUUIDBytes> hiddenPorts;       // identities of the ports not shown

    bool portHidden(const CFUUIDBytes& identity) const;
    void setPortHidden(const CFUUIDBytes& identity, bool hidden);

    // Saved form: "MWM1", kinds, count, count identities (32-bit values little-endian).
    std::vector<std::uint8_t> save() const;
    static std::size_t headerSize() { return 12; }
    // Reads the count of identities that follow a header; false when the header is damaged.
    static bool parseHeader(const std::uint8_t* header, std::uint32_t& kinds, std::uint32_t& count);
    // Replaces this with the saved form; false (nothing changed) when it is damaged.
    bool load(const std::uint8_t* bytes, std::size_t size);
};

struct TMonitorFilter {
    std::uint32_t kinds = kMonitorDefaultKinds;
    std::vector<std::uint32_t> hiddenPortNumbers;

    // The filter for the settings and the ports listed now (ports not listed are shown).
    static TMonitorFilter make(const TMonitorSettings& settings, const std::vector<TMonitorPort>& ports);
    bool accepts(const TMonitorEvent& event) const;
};
