// The sample components' untrusted input: the controller panel's saved form, the MIDI
// Monitor's saved settings, events of any kind and bytes through the monitor's decoder and
// export, controller sequences through the panel (learn mode included). The first byte picks
// the reader.
//
// Invariants beyond "no crash, no leak, no undefined behaviour": an accepted panel or settings
// saves again and reads back the same; a refused one leaves the panel as it was; an export line
// has exactly six tab-separated columns; the panel's values stay within their ranges.

#include "ControlPanel.h"
#include "MonitorExport.h"
#include "MonitorLog.h"
#include "MonitorSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

TControlReader readerOf(const std::uint8_t* data, std::size_t size, std::size_t& at)
{
    return [=, &at](std::uint8_t* into, std::size_t count) {
        if (count > size - at)
            return false;
        std::memcpy(into, data + at, count);
        at += count;
        return true;
    };
}

void panelForm(const std::uint8_t* data, std::size_t size)
{
    TControlPanel panel = TControlPanel::defaults();
    const TControlPanel before = panel;
    std::size_t at = 0;
    std::uint32_t port = 0;
    CFUUIDBytes identity{};
    if (!panel.load(readerOf(data, size, at), port, identity)) {
        check(panel.controls == before.controls && panel.groups == before.groups);
        return;
    }
    check(panel.controls.size() >= TControlPanel::kMinControls && panel.controls.size() <= TControlPanel::kMaxControls);
    const std::vector<std::uint8_t> saved = panel.save(port, identity);
    check(saved.size() == at && std::equal(saved.begin(), saved.end(), data));
}

void monitorSettings(const std::uint8_t* data, std::size_t size)
{
    TMonitorSettings settings;
    if (!settings.load(data, size))
        return;
    const std::vector<std::uint8_t> saved = settings.save();
    check(saved.size() == size && std::equal(saved.begin(), saved.end(), data));
}

void monitorEvent(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint32_t kTypes[] = {MPEVENT_NOTEOFF, MPEVENT_NOTEON, MPEVENT_POLYPRESSURE, MPEVENT_CONTROL,
                                               MPEVENT_PROGRAM, MPEVENT_CHANPRESSURE, MPEVENT_PITCHBEND, MPEVENT_NRPN,
                                               MPEVENT_RPN, MPEVENT_BANKPROGRAM, MPEVENT_SYSEX, MPEVENT_SYSEXCONT,
                                               0x40000, 0x10, 0x1000};
    if (size < 6)
        return;
    std::vector<std::uint8_t> bytes(data + 6, data + size);
    tagMPEVENT e{};
    e.type = kTypes[data[0] % std::size(kTypes)];
    e.port = data[1];
    e.channel = data[1];
    if (MPEventIsSystem(e.type)) {
        e.length = static_cast<std::uint32_t>(bytes.size());
        e.data.ptr = bytes.empty() ? nullptr : bytes.data();
    } else {
        std::memcpy(e.data.bytes, data + 2, 4);
    }
    TMonitorLog log(2, 64);
    log.append(e, data[5]);
    log.append(e, data[5] + 1);
    TMonitorEvent kept;
    check(log.get(1, kept));
    check(kept.bytes.size() <= std::min<std::size_t>(kept.length, 64));
    const std::string line = monitorExportLine(kept, [](std::uint32_t) { return std::string("In\tput"); });
    check(!line.empty() && line.back() == '\n');
    check(std::count(line.begin(), line.end(), '\t') == 5 && std::count(line.begin(), line.end(), '\n') == 1);
}

void panelEvents(const std::uint8_t* data, std::size_t size)
{
    TControlPanel panel = TControlPanel::defaults();
    for (std::size_t i = 0; i + 2 < size; i += 3) {
        if (data[i] == 0xFF) {
            panel.startLearn(data[i + 1] % 40);
            continue;
        }
        tagMPEVENT e{};
        e.type = data[i] & 0x80 ? MPEVENT_NOTEON : MPEVENT_CONTROL;
        e.channel = data[i] & 0x0F;
        e.data.bytes[0] = data[i + 1];
        e.data.bytes[1] = data[i + 2];
        const TControlPanel::TReceived r = panel.receive(e);
        check(r.learned < int(panel.controls.size()));
        for (std::size_t changed : r.changed)
            check(changed < panel.controls.size());
    }
    for (const TControlAssignment& a : panel.controls)
        check(a == TControlPanel::normalized(a));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0: panelForm(data + 1, size - 1); break;
    case 1: monitorSettings(data + 1, size - 1); break;
    case 2: monitorEvent(data + 1, size - 1); break;
    default: panelEvents(data + 1, size - 1); break;
    }
    return 0;
}
