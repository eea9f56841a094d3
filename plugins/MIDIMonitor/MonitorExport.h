#pragma once
// The MIDI Monitor's text form of its log, as exported to a file: a title line, a header line,
// then one line per shown event with tab-separated columns
//   Time (s) | Port | Channel | Event | Details | Bytes
// Time in seconds with microseconds, channel 1..16 (empty for system messages), bytes in
// hexadecimal as on the cable (system exclusive whole, as far as it was kept).

#include "MonitorLog.h"
#include "MonitorSettings.h"

#include <cstdint>
#include <functional>
#include <string>

using TMonitorPortName = std::function<std::string(std::uint32_t port)>;

// Column texts of one event (also what the editor's table shows).
struct TMonitorColumns {
    std::string time, port, channel, event, details, bytes;
};
TMonitorColumns monitorColumns(const TMonitorEvent& event, const TMonitorPortName& portName,
                               std::size_t maxBytes = 16);

std::string monitorExportLine(const TMonitorEvent& event, const TMonitorPortName& portName);
// The whole export. The log is read in small pieces, so events go on arriving meanwhile;
// the export covers those received before it started.
std::string monitorExportText(const TMonitorLog& log, const TMonitorFilter& filter, const TMonitorPortName& portName);
