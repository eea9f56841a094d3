/*
 * Holds the editor's panel of controls and turns it into MIDI and bytes. Outgoing values become
 * events through eventFor. Incoming control changes go through receive, which keeps per-channel
 * TParameter state so that NRPN and RPN numbers and 14-bit values can be built from separate
 * controllers. Learn mode, set by startLearn and cleared by assign, cancelLearn or load, makes the
 * next complete message rewrite one control's assignment. save writes the "GSE2" layout described
 * below. load checks every field and commits only at the end. loadEarlier maps the fixed-size
 * "GSE1" record onto the defaults.
 */
#include "ControlPanel.h"

#include <algorithm>
#include <cstring>

// Saved form "GSE2", integers little-endian:
//   "GSE2", port (32 bits), port identity (16 bytes),
//   group count (8 bits, 1..4), per group: name length (8 bits, <= 32), name (UTF-8),
//   control count (8 bits, 16..32), per control: name length, name, kind (0 control change,
//   1 NRPN, 2 RPN), channel (0..15), number, minimum, maximum, value (16 bits each),
//   group (below the group count), style (0 knob, 1 slider).

namespace {

// load accepts only kMagic; loadEarlier accepts only kEarlierMagic, so each reader rejects the
// other form.
constexpr char kMagic[4] = {'G', 'S', 'E', '2'};
constexpr char kEarlierMagic[4] = {'G', 'S', 'E', '1'};

// The data entry MSB/LSB and NRPN/RPN number controllers; receive treats these six as parts of a
// parameter message, never as plain control changes.
constexpr std::uint8_t kDataEntryMsb = 6, kDataEntryLsb = 38, kNrpnLsb = 98, kNrpnMsb = 99, kRpnLsb = 100,
                       kRpnMsb = 101;

// Covers exactly 6, 38 and the contiguous range 98..101 (NRPN LSB/MSB, RPN LSB/MSB).
bool isParameterController(std::uint8_t controller)
{
    return controller == kDataEntryMsb || controller == kDataEntryLsb
        || (controller >= kNrpnLsb && controller <= kRpnMsb);
}

// One row of the default panel; group indexes the three group names defaults() sets, so it must
// stay below 3.
struct TDefault {
    const char* name;
    std::uint8_t controller;
    std::uint8_t group;
    TControlStyle style;
    std::uint8_t value;
};
// The controllers nearly every synthesizer answers.
constexpr TDefault kDefaults[] = {
    {"Cutoff", 74, 0, TControlStyle::Knob, 64},         {"Resonance", 71, 0, TControlStyle::Knob, 0},
    {"Attack", 73, 0, TControlStyle::Knob, 0},          {"Decay", 75, 0, TControlStyle::Knob, 64},
    {"Release", 72, 0, TControlStyle::Knob, 32},        {"Vib. rate", 76, 0, TControlStyle::Knob, 64},
    {"Vib. depth", 77, 0, TControlStyle::Knob, 0},   {"Variation", 70, 0, TControlStyle::Knob, 64},
    {"Reverb", 91, 1, TControlStyle::Knob, 40},         {"Chorus", 93, 1, TControlStyle::Knob, 0},
    {"Tremolo", 92, 1, TControlStyle::Knob, 0},         {"Detune", 94, 1, TControlStyle::Knob, 0},
    {"Phaser", 95, 1, TControlStyle::Knob, 0},          {"Portamento", 5, 1, TControlStyle::Knob, 0},
    {"Effect 1", 12, 1, TControlStyle::Knob, 0},        {"Effect 2", 13, 1, TControlStyle::Knob, 0},
    {"Volume", 7, 2, TControlStyle::Slider, 100},       {"Expression", 11, 2, TControlStyle::Slider, 127},
    {"Pan", 10, 2, TControlStyle::Slider, 64},          {"Balance", 8, 2, TControlStyle::Slider, 64},
    {"Modulation", 1, 2, TControlStyle::Slider, 0},     {"Breath", 2, 2, TControlStyle::Slider, 0},
    {"Foot", 4, 2, TControlStyle::Slider, 0},           {"General 1", 16, 2, TControlStyle::Slider, 0},
};

// Writes the low byte first, matching read16.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Writes a length byte followed by at most kMaxName bytes. The cap counts bytes, and names that
// went through normalized are already cut on a character boundary.
void putText(std::vector<std::uint8_t>& out, const std::string& text)
{
    const std::size_t n = std::min(text.size(), TControlAssignment::kMaxName);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Rejects a length over kMaxName, the same cap putText writes with. A zero length returns true
// without calling the reader.
bool readText(const TControlReader& read, std::string& text)
{
    std::uint8_t n = 0;
    if (!read(&n, 1) || n > TControlAssignment::kMaxName)
        return false;
    text.assign(n, '\0');
    return n == 0 || read(reinterpret_cast<std::uint8_t*>(text.data()), n);
}

// Reassembles low byte first; bytes 0x2C 0x01 give 0x012C = 300.
bool read16(const TControlReader& read, std::uint16_t& v)
{
    std::uint8_t b[2];
    if (!read(b, 2))
        return false;
    v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
}

// Cuts a name to its byte limit without splitting a UTF-8 sequence.
std::string shortName(std::string name)
{
    // Example: 31 ASCII bytes followed by a 3-byte character at offsets 31..33. name[32] is a
    // continuation byte, so n steps back to 31, the lead byte, and the name is cut to 31 bytes.
    if (name.size() <= TControlAssignment::kMaxName)
        return name;
    std::size_t n = TControlAssignment::kMaxName;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    name.resize(n);
    return name;
}

} // namespace

// kind, channel (0), minimum (0) and maximum (127) keep TControlAssignment's defaults; only name,
// controller, group, style and value come from kDefaults.
TControlPanel TControlPanel::defaults()
{
    TControlPanel panel;
    panel.groups = {"Sound", "Effects", "Mix"};
    for (const TDefault& d : kDefaults) {
        TControlAssignment a;
        a.name = d.name;
        a.number = d.controller;
        a.group = d.group;
        a.style = d.style;
        a.value = d.value;
        panel.controls.push_back(a);
    }
    return panel;
}

// 127 is the 7-bit control change limit; 16383 is the largest 14-bit parameter number or value.
std::uint16_t TControlPanel::kindMaximum(TControlKind kind)
{
    return kind == TControlKind::Control ? 127 : 16383;
}

// Example: NRPN, number 20000, minimum 300, maximum 200, value 50. Number caps to 16383, maximum
// stays 200, minimum drops to 200, and value clamps to 200. Unknown kinds fall back to Control,
// and unknown styles fall back to Knob.
TControlAssignment TControlPanel::normalized(TControlAssignment a)
{
    if (a.kind != TControlKind::NRPN && a.kind != TControlKind::RPN)
        a.kind = TControlKind::Control;
    if (a.style != TControlStyle::Slider)
        a.style = TControlStyle::Knob;
    const std::uint16_t top = kindMaximum(a.kind);
    a.channel &= 0x0F;
    a.number = std::min(a.number, top);
    a.maximum = std::min(a.maximum, top);
    a.minimum = std::min(a.minimum, a.maximum);
    a.value = std::clamp(a.value, a.minimum, a.maximum);
    a.group = static_cast<std::uint8_t>(std::min<std::size_t>(a.group, kMaxGroups - 1));
    a.name = shortName(std::move(a.name));
    return a;
}

// normalized caps group only at kMaxGroups - 1, so a group beyond this panel's current group list
// is sent to 0 here.
bool TControlPanel::setAssignment(std::size_t index, const TControlAssignment& assignment)
{
    if (index >= controls.size())
        return false;
    TControlAssignment a = normalized(assignment);
    if (a.group >= groups.size())
        a.group = 0;
    controls[index] = a;
    return true;
}

// Clamps as int before narrowing, so negative or oversized input lands on minimum or maximum.
// Returning false for an unchanged value keeps callers from reporting or sending no-op changes.
bool TControlPanel::setValue(std::size_t index, int value)
{
    if (index >= controls.size())
        return false;
    TControlAssignment& a = controls[index];
    const auto v = static_cast<std::uint16_t>(std::clamp<int>(value, a.minimum, a.maximum));
    if (v == a.value)
        return false;
    a.value = v;
    return true;
}

// Out of range gives a zero-filled event. Example: NRPN number 1000, maximum 16383, value 300
// gives bytes 7, 104, 2, 44. With maximum 127 and value 100 it gives 7, 104, 100, 0.
tagMPEVENT TControlPanel::eventFor(std::size_t index, std::uint32_t port) const
{
    tagMPEVENT event{};
    if (index >= controls.size())
        return event;
    const TControlAssignment& a = controls[index];
    event.port = port;
    event.channel = a.channel & 0x0F;
    if (a.kind == TControlKind::Control) {
        event.type = MPEVENT_CONTROL;
        event.data.bytes[0] = static_cast<std::uint8_t>(a.number & 0x7F);
        event.data.bytes[1] = static_cast<std::uint8_t>(a.value & 0x7F);
        return event;
    }
    event.type = a.kind == TControlKind::NRPN ? MPEVENT_NRPN : MPEVENT_RPN;
    event.data.bytes[0] = static_cast<std::uint8_t>((a.number >> 7) & 0x7F);
    event.data.bytes[1] = static_cast<std::uint8_t>(a.number & 0x7F);
    if (a.maximum <= 127) {
        event.data.bytes[2] = static_cast<std::uint8_t>(a.value & 0x7F);
        event.data.bytes[3] = 0;
    } else {
        event.data.bytes[2] = static_cast<std::uint8_t>((a.value >> 7) & 0x7F);
        event.data.bytes[3] = static_cast<std::uint8_t>(a.value & 0x7F);
    }
    return event;
}

// An out-of-range index turns learn mode off instead of arming it.
void TControlPanel::startLearn(std::size_t index)
{
    m_learning = index < controls.size() ? static_cast<int>(index) : -1;
}

// index comes from m_learning. The value is clamped to the control's own minimum and to the lower
// of its maximum and the new kind's limit; setAssignment then normalizes the whole assignment.
// Learning ends after one assignment.
void TControlPanel::assign(std::size_t index, TControlKind kind, std::uint8_t channel, std::uint16_t number, int value,
                           TReceived& received)
{
    TControlAssignment a = controls[index];
    a.kind = kind;
    a.channel = channel;
    a.number = number;
    a.value = static_cast<std::uint16_t>(std::clamp<int>(value, a.minimum, std::min(a.maximum, kindMaximum(kind))));
    setAssignment(index, a);
    received.learned = static_cast<int>(index);
    received.changed.push_back(index);
    m_learning = -1;
}

// The number combines the last MSB and LSB. Both start at 0x7F, which forms kNoParameter, so data
// entry is ignored until a number controller has been received for this kind on this channel.
void TControlPanel::parameterValue(std::uint8_t channel, bool lsb, std::uint8_t data, TReceived& received)
{
    const TParameter& p = m_parameters[channel];
    const std::uint16_t number = static_cast<std::uint16_t>(p.msb << 7 | p.lsb);
    if (p.kind == TControlKind::Control || number == kNoParameter)
        return;
    // Learning happens only on the data entry MSB, so a following LSB updates the learned control
    // instead of re-learning.
    if (!lsb && m_learning >= 0) {
        assign(static_cast<std::size_t>(m_learning), p.kind, channel, number, data, received);
        return;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TControlAssignment& a = controls[i];
        if (a.kind != p.kind || a.channel != channel || a.number != number)
            continue;
        const bool wide = a.maximum > 127;
        if (lsb && !wide)
            continue; // a 7-bit parameter has its value in the MSB alone
        // Wide controls: the MSB gives data << 7, and the LSB combines with the stored MSB. For
        // example, MSB 2 sets 256, then LSB 44 sets 300. Narrow controls take the MSB data as is.
        const int value = wide ? (lsb ? (p.valueMsb << 7 | data) : data << 7) : data;
        if (setValue(i, value))
            received.changed.push_back(i);
    }
}

// Non-control events change nothing. Number controllers only update m_parameters. Data entry is
// routed to parameterValue. Any other controller either completes learn mode or updates every
// matching Control assignment.
TControlPanel::TReceived TControlPanel::receive(const tagMPEVENT& event)
{
    TReceived received;
    if (event.type != MPEVENT_CONTROL)
        return received;
    const std::uint8_t channel = static_cast<std::uint8_t>(event.channel & 0x0F);
    const std::uint8_t controller = event.data.bytes[0] & 0x7F;
    const std::uint8_t data = event.data.bytes[1] & 0x7F;
    TParameter& p = m_parameters[channel];
    switch (controller) {
    case kNrpnMsb:
    case kNrpnLsb:
    case kRpnMsb:
    case kRpnLsb: {
        // 100 and 101 are RPN; 98 and 99 are NRPN.
        const TControlKind kind = controller >= kRpnLsb ? TControlKind::RPN : TControlKind::NRPN;
        if (p.kind != kind) { // switching between NRPN and RPN starts a new number
            p.kind = kind;
            p.msb = p.lsb = 0x7F;
        }
        (controller == kNrpnMsb || controller == kRpnMsb ? p.msb : p.lsb) = data;
        break;
    }
    case kDataEntryMsb:
        p.valueMsb = data;
        parameterValue(channel, false, data, received);
        break;
    case kDataEntryLsb:
        parameterValue(channel, true, data, received);
        break;
    default:
        break;
    }
    // Stops parameter controllers here so they are never learned or matched as plain control
    // changes.
    if (isParameterController(controller))
        return received;
    // In learn mode the controller is assigned to the learning control and no other control is
    // updated by this event.
    if (m_learning >= 0) {
        assign(static_cast<std::size_t>(m_learning), TControlKind::Control, channel, controller, data, received);
        return received;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TControlAssignment& a = controls[i];
        if (a.kind == TControlKind::Control && a.channel == channel && a.number == controller && setValue(i, data))
            received.changed.push_back(i);
    }
    return received;
}

// Port goes out little-endian and the identity as its 16 raw bytes. Group and control counts are
// capped at kMaxGroups and kMaxControls, so each fits its count byte.
std::vector<std::uint8_t> TControlPanel::save(std::uint32_t port, const CFUUIDBytes& portIdentity) const
{
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(port >> (8 * i)));
    out.insert(out.end(), portIdentity.bytes, portIdentity.bytes + 16);
    const std::size_t groupCount = std::min(groups.size(), kMaxGroups);
    out.push_back(static_cast<std::uint8_t>(groupCount));
    for (std::size_t g = 0; g < groupCount; ++g)
        putText(out, groups[g]);
    const std::size_t count = std::min(controls.size(), kMaxControls);
    out.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const TControlAssignment& a = controls[i];
        putText(out, a.name);
        out.push_back(static_cast<std::uint8_t>(a.kind));
        out.push_back(a.channel);
        put16(out, a.number);
        put16(out, a.minimum);
        put16(out, a.maximum);
        put16(out, a.value);
        out.push_back(a.group);
        out.push_back(static_cast<std::uint8_t>(a.style));
    }
    return out;
}

bool TControlPanel::load(const TControlReader& read, std::uint32_t& portOut, CFUUIDBytes& identityOut)
{
    // 24-byte header: magic, port, identity. Only the magic is checked here; the port and identity
    // are returned only after everything else passes.
    std::uint8_t head[4 + 4 + 16];
    if (!read(head, sizeof head) || std::memcmp(head, kMagic, 4) != 0)
        return false;
    TControlPanel loaded;
    std::uint8_t groupCount = 0;
    if (!read(&groupCount, 1) || groupCount < 1 || groupCount > kMaxGroups)
        return false;
    loaded.groups.resize(groupCount);
    for (std::string& name : loaded.groups)
        if (!readText(read, name))
            return false;
    std::uint8_t count = 0;
    if (!read(&count, 1) || count < kMinControls || count > kMaxControls)
        return false;
    for (std::uint8_t i = 0; i < count; ++i) {
        TControlAssignment a;
        std::uint8_t kind = 0, tail[2];
        if (!readText(read, a.name) || !read(&kind, 1) || !read(&a.channel, 1) || !read16(read, a.number)
            || !read16(read, a.minimum) || !read16(read, a.maximum) || !read16(read, a.value) || !read(tail, 2))
            return false;
        a.group = tail[0];
        // Every field is range-checked against the saved form's rules, so a damaged stream fails
        // instead of being normalized.
        if (kind > 2 || tail[1] > 1 || a.channel > 15 || a.group >= groupCount)
            return false;
        a.kind = static_cast<TControlKind>(kind);
        a.style = static_cast<TControlStyle>(tail[1]);
        const std::uint16_t top = kindMaximum(a.kind);
        if (a.number > top || a.maximum > top || a.minimum > a.maximum || a.value < a.minimum || a.value > a.maximum)
            return false;
        loaded.controls.push_back(a);
    }
    // The panel changes only after every control has been read and checked, so any earlier false
    // leaves it untouched. m_parameters is kept.
    groups = std::move(loaded.groups);
    controls = std::move(loaded.controls);
    m_learning = -1;
    // Reassembles the port little-endian from header bytes 4..7, matching save.
    portOut = std::uint32_t(head[4]) | std::uint32_t(head[5]) << 8 | std::uint32_t(head[6]) << 16
        | std::uint32_t(head[7]) << 24;
    std::memcpy(identityOut.bytes, head + 8, 16);
    return true;
}

// Layout of the 153 bytes: magic 0..3, port 4..7, channel 8, one value per controller 9..136, and
// a 16-byte bitmask at 137..152 marking the values that were seen.
bool TControlPanel::loadEarlier(const std::uint8_t* bytes, std::size_t size, std::uint32_t& port)
{
    if (!bytes || size != kEarlierSize || std::memcmp(bytes, kEarlierMagic, 4) != 0)
        return false;
    TControlPanel loaded = defaults();
    const std::uint8_t channel = bytes[8] & 0x0F;
    const std::uint8_t* values = bytes + 9;
    const std::uint8_t* known = bytes + 9 + 128;
    for (TControlAssignment& a : loaded.controls) {
        a.channel = channel;
        // Example: controller 74 tests bit 2 of known[9]. If set, values[74] masked to 7 bits and
        // clamped to the control's range becomes its value; otherwise the default stays.
        if ((known[a.number / 8] >> (a.number % 8)) & 1)
            a.value = std::clamp<std::uint16_t>(values[a.number] & 0x7F, a.minimum, a.maximum);
    }
    std::memcpy(&port, bytes + 4, 4); // the earlier editor wrote its port in machine order
    *this = std::move(loaded);
    return true;
}
