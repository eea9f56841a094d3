/*
 * Keeps the set of hidden port identities and saves it, with the shown kinds, into a fixed
 * little-endian byte form. It reads that form back only when every field checks out. It then turns
 * the settings into a filter for the ports listed now, in which hidden identities become port
 * numbers that accepts() compares with each event's port.
 */
#include "MonitorSettings.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'M', 'W', 'M', '1'};

// Appends the low byte first: 0x01020304 is written as 04 03 02 01, and get32 reverses it.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

bool TMonitorSettings::portHidden(const CFUUIDBytes& identity) const
{
    return std::any_of(hiddenPorts.begin(), hiddenPorts.end(),
                       [&](const CFUUIDBytes& id) { return IsEqualIID(id, identity); });
}

void TMonitorSettings::setPortHidden(const CFUUIDBytes& identity, bool hidden)
{
    const bool was = portHidden(identity);
    // Duplicates are never added, and once kMaxHiddenPorts identities are hidden a further one is
    // ignored, so the saved count stays within what parseHeader allows.
    if (hidden && !was && hiddenPorts.size() < kMaxHiddenPorts)
        hiddenPorts.push_back(identity);
    else if (!hidden && was)
        hiddenPorts.erase(std::remove_if(hiddenPorts.begin(), hiddenPorts.end(),
                                         [&](const CFUUIDBytes& id) { return IsEqualIID(id, identity); }),
                          hiddenPorts.end());
}

std::vector<std::uint8_t> TMonitorSettings::save() const
{
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    put32(out, kinds);
    // Two hidden ports give 12 + 2 * 16 = 44 bytes.
    const std::size_t count = std::min<std::size_t>(hiddenPorts.size(), kMaxHiddenPorts);
    put32(out, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        out.insert(out.end(), hiddenPorts[i].bytes, hiddenPorts[i].bytes + 16);
    return out;
}

bool TMonitorSettings::parseHeader(const std::uint8_t* header, std::uint32_t& kinds, std::uint32_t& count)
{
    // The caller must supply at least headerSize() bytes; load checks the size before calling.
    if (!header || std::memcmp(header, kMagic, 4) != 0)
        return false;
    kinds = get32(header + 4);
    count = get32(header + 8);
    // Unknown kind bits or a count over the limit reject the header.
    return (kinds & ~kMonitorAllKinds) == 0 && count <= kMaxHiddenPorts;
}

bool TMonitorSettings::load(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t kinds = 0, count = 0;
    // The size must match exactly: a count of 3 needs 12 + 48 = 60 bytes, so trailing or missing
    // bytes reject the data.
    if (size < headerSize() || !parseHeader(bytes, kinds, count) || size != headerSize() + 16u * count)
        return false;
    TMonitorSettings loaded;
    loaded.kinds = kinds;
    for (std::uint32_t i = 0; i < count; ++i) {
        CFUUIDBytes id{};
        std::memcpy(id.bytes, bytes + headerSize() + 16u * i, 16);
        loaded.hiddenPorts.push_back(id);
    }
    *this = std::move(loaded);
    return true;
}

TMonitorFilter TMonitorFilter::make(const TMonitorSettings& settings, const std::vector<TMonitorPort>& ports)
{
    TMonitorFilter filter;
    filter.kinds = settings.kinds;
    // A hidden identity with no listed port adds nothing, so the filter must be made again when
    // the port numbers change.
    for (const TMonitorPort& port : ports)
        if (settings.portHidden(port.identity))
            filter.hiddenPortNumbers.push_back(port.number);
    return filter;
}

bool TMonitorFilter::accepts(const TMonitorEvent& event) const
{
    if (!(kinds & static_cast<std::uint32_t>(monitorKind(event.view()))))
        return false;
    // An event passes only if its kind's bit is shown and its port number is not among the hidden
    // ones.
    return std::find(hiddenPortNumbers.begin(), hiddenPortNumbers.end(), event.port) == hiddenPortNumbers.end();
}
