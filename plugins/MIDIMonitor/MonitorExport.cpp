/*
 * Makes the column texts for one logged event and the tab-separated export of the whole log.
 * monitorColumns decodes the event through monitorDecode and monitorHexBytes; monitorExportLine
 * joins the columns with tabs after column() replaces any tab or line end inside them;
 * monitorExportText walks the sequences from firstKept up to the next sequence read at the start,
 * copying pieces out of the log and filtering them, then puts the title and header lines in front.
 */
#include "MonitorExport.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Tabs and line ends belong to the format: never inside a column.
std::string column(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

TMonitorColumns monitorColumns(const TMonitorEvent& event, const TMonitorPortName& portName, std::size_t maxBytes)
{
    const TMonitorEventView view = event.view();
    const TMonitorDecoded decoded = monitorDecode(view);
    TMonitorColumns c;
    char time[32];
    // Splits the microseconds into whole seconds and six digits: 1234567 gives "1.234567".
    std::snprintf(time, sizeof time, "%lld.%06lld", static_cast<long long>(event.timeUs / 1000000),
                  static_cast<long long>(event.timeUs % 1000000));
    c.time = time;
    c.port = portName ? portName(event.port) : std::string();
    // When there is no lookup or the port has no name, a number takes its place, such as "Port 3".
    if (c.port.empty())
        c.port = "Port " + std::to_string(event.port);
    // The stored channel 0..15 is shown as 1..16, and the column stays empty for events that have
    // no channel.
    c.channel = decoded.hasChannel ? std::to_string((event.channel & 0x0F) + 1) : std::string();
    c.event = decoded.name;
    c.details = decoded.details;
    c.bytes = monitorHexBytes(view, maxBytes);
    return c;
}

std::string monitorExportLine(const TMonitorEvent& event, const TMonitorPortName& portName)
{
    // No byte limit applies, so system exclusive messages appear with every byte that was kept.
    const TMonitorColumns c = monitorColumns(event, portName, std::numeric_limits<std::size_t>::max());
    return column(c.time) + '\t' + column(c.port) + '\t' + column(c.channel) + '\t' + column(c.event) + '\t'
        + column(c.details) + '\t' + column(c.bytes) + '\n';
}

std::string monitorExportText(const TMonitorLog& log, const TMonitorFilter& filter, const TMonitorPortName& portName)
{
    // `end` is read once, so events that arrive during the export are not part of it.
    const std::uint64_t end = log.next();
    const std::uint64_t received = log.received();
    std::string body;
    std::uint64_t shown = 0, kept = 0;
    // Copies of a few events at a time, decoded outside the log's lock.
    constexpr std::uint64_t kPiece = 1024;
    std::vector<TMonitorEvent> piece;
    for (std::uint64_t from = log.firstKept(); from < end; from += kPiece) {
        piece.clear();
        log.forEach(from, std::min(end, from + kPiece), [&](const TMonitorEvent& e) { piece.push_back(e); });
        for (const TMonitorEvent& e : piece) {
            // `kept` counts the events actually copied, not end minus the first kept sequence.
            ++kept;
            if (!filter.accepts(e))
                continue;
            ++shown;
            body += monitorExportLine(e, portName);
        }
    }
    // The title is written after the body so that its counts are known.
    std::string text = "MIDI Monitor log: " + std::to_string(shown) + " events shown of " + std::to_string(kept)
        + " kept, " + std::to_string(received) + " received\n";
    text += "Time (s)\tPort\tChannel\tEvent\tDetails\tBytes\n";
    return text + body;
}
