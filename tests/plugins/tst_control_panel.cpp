// The Generic Synth Editor's controller panel without widgets: assignments and the events
// they send, reading incoming controllers, learn mode, the saved form.

#include "ControlPanel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A control change with port 0, for feeding the panel directly.
tagMPEVENT cc(std::uint8_t channel, std::uint8_t controller, std::uint8_t value)
{
    tagMPEVENT e{};
    e.type = MPEVENT_CONTROL;
    e.channel = channel;
    e.data.bytes[0] = controller;
    e.data.bytes[1] = value;
    return e;
}

// The name is fixed, and group keeps TControlAssignment's default.
TControlAssignment assignment(TControlKind kind, std::uint8_t channel, std::uint16_t number, std::uint16_t minimum,
                              std::uint16_t maximum, std::uint16_t value = 0)
{
    TControlAssignment a;
    a.name = "Test";
    a.kind = kind;
    a.channel = channel;
    a.number = number;
    a.minimum = minimum;
    a.maximum = maximum;
    a.value = value;
    return a;
}

// Feeds events in order; returns what the last one changed.
TControlPanel::TReceived feed(TControlPanel& panel, const std::vector<tagMPEVENT>& events)
{
    // Only the last result is returned; what earlier events changed is dropped.
    TControlPanel::TReceived last;
    for (const tagMPEVENT& e : events)
        last = panel.receive(e);
    return last;
}

TControlReader readerOf(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    // Captures bytes and at by reference, so both must outlive the reader; each successful read
    // advances at, and a read past the end fails without moving it.
    return [&bytes, &at](std::uint8_t* into, std::size_t count) {
        if (count > bytes.size() - at)
            return false;
        std::memcpy(into, bytes.data() + at, count);
        at += count;
        return true;
    };
}

} // namespace

TEST(ControlPanel, DefaultsAreTwentyFourControlsInThreeGroups)
{
    const TControlPanel panel = TControlPanel::defaults();
    EXPECT_EQ(panel.controls.size(), 24u);
    EXPECT_GE(panel.controls.size(), TControlPanel::kMinControls);
    EXPECT_EQ(panel.groups, (std::vector<std::string>{"Sound", "Effects", "Mix"}));
    for (const TControlAssignment& a : panel.controls) {
        // Every default already equals its normalized form, so the defaults keep the ranges that
        // setAssignment enforces.
        EXPECT_EQ(a, TControlPanel::normalized(a)) << a.name;
        EXPECT_LT(a.group, panel.groups.size());
    }
    EXPECT_EQ(panel.controls[0].name, "Cutoff");
    EXPECT_EQ(panel.controls[0].number, 74);
}

TEST(ControlPanel, EachKindSendsItsEvent)
{
    struct TCase {
        const char* what;
        TControlAssignment a;
        std::uint32_t type;
        std::uint8_t bytes[4];
    };
    // Numbers and 14-bit values are split into 7-bit halves: 300 gives 300>>7 = 2 and 300&0x7F =
    // 44, and 1000 gives 7 and 104. 0x0102 is 258, so both of its halves are 2. With a maximum of
    // 127, the whole value goes into the MSB byte and the LSB stays 0.
    const TCase cases[] = {
        {"control change", assignment(TControlKind::Control, 3, 74, 0, 127, 100), MPEVENT_CONTROL, {74, 100, 0, 0}},
        {"7-bit NRPN: the value in the MSB", assignment(TControlKind::NRPN, 0, 0x0102, 0, 127, 99), MPEVENT_NRPN,
         {0x02, 0x02, 99, 0}},
        {"14-bit NRPN", assignment(TControlKind::NRPN, 0, 300, 0, 16383, 1000), MPEVENT_NRPN,
         {300 >> 7, 300 & 0x7F, 1000 >> 7, 1000 & 0x7F}},
        {"RPN", assignment(TControlKind::RPN, 15, 0, 0, 24, 12), MPEVENT_RPN, {0, 0, 12, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TControlPanel panel = TControlPanel::defaults();
        ASSERT_TRUE(panel.setAssignment(5, c.a));
        // 7 is the port argument and is copied into the event; the event carries no extra data.
        const tagMPEVENT e = panel.eventFor(5, 7);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.port, 7u);
        EXPECT_EQ(e.channel, c.a.channel);
        EXPECT_EQ(e.length, 0u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e.data.bytes[i], c.bytes[i]) << i;
    }
}

TEST(ControlPanel, AssignmentsAreKeptInRange)
{
    TControlPanel panel = TControlPanel::defaults();
    // Every field is out of range: channel 20, number 500, a minimum above the maximum and a value
    // far above both.
    TControlAssignment wild = assignment(TControlKind::Control, 20, 500, 300, 200, 9000);
    wild.name = std::string(31, 'x') + "\xC3\xA9"; // the limit would split the two-byte letter
    wild.group = 9;
    ASSERT_TRUE(panel.setAssignment(0, wild));
    const TControlAssignment& a = panel.controls[0];
    EXPECT_LE(a.channel, 15);
    // For a control change, the number and maximum are clamped to 127.
    EXPECT_EQ(a.number, 127);
    EXPECT_EQ(a.maximum, 127);
    EXPECT_LE(a.minimum, a.maximum);
    EXPECT_GE(a.value, a.minimum);
    EXPECT_LE(a.value, a.maximum);
    EXPECT_EQ(a.name, std::string(31, 'x'));
    EXPECT_LT(a.group, panel.groups.size());
    // An index equal to the control count is refused.
    EXPECT_FALSE(panel.setAssignment(panel.controls.size(), wild));

    ASSERT_TRUE(panel.setAssignment(1, assignment(TControlKind::Control, 0, 1, 10, 50, 20)));
    // setValue clamps to the assignment's range, here 500 to 50, and returns whether the stored
    // value changed.
    EXPECT_TRUE(panel.setValue(1, 500));
    EXPECT_EQ(panel.controls[1].value, 50);
    EXPECT_FALSE(panel.setValue(1, 500)); // no change
    // -3 is clamped up to the minimum, 10.
    EXPECT_TRUE(panel.setValue(1, -3));
    EXPECT_EQ(panel.controls[1].value, 10);
}

TEST(ControlPanel, IncomingControllersMoveTheirControls)
{
    struct TCase {
        const char* what;
        TControlAssignment a;
        std::vector<tagMPEVENT> events;
        bool changed;
        std::uint16_t value;
    };
    // NRPN numbers come from CC 99 and 98, RPN numbers from CC 101 and 100, and values from CC 6
    // and 38. A range up to 127 reads only CC 6, while a 14-bit range combines both, here
    // 7*128+104 = 1000. A lone CC 100 after an NRPN number leaves the RPN incomplete, and RPN
    // 127/127 moves nothing.
    const std::vector<TCase> cases = {
        {"a control change", assignment(TControlKind::Control, 2, 20, 0, 127), {cc(2, 20, 77)}, true, 77},
        {"another channel", assignment(TControlKind::Control, 2, 20, 0, 127), {cc(3, 20, 77)}, false, 0},
        {"clamped to the range", assignment(TControlKind::Control, 0, 20, 10, 50, 10), {cc(0, 20, 100)}, true, 50},
        {"7-bit NRPN", assignment(TControlKind::NRPN, 0, 0x0102, 0, 127), {cc(0, 99, 2), cc(0, 98, 2), cc(0, 6, 90)},
         true, 90},
        {"7-bit NRPN ignores the LSB",
         assignment(TControlKind::NRPN, 0, 0x0102, 0, 127, 90),
         {cc(0, 99, 2), cc(0, 98, 2), cc(0, 6, 90), cc(0, 38, 5)}, false, 90},
        {"14-bit NRPN", assignment(TControlKind::NRPN, 0, 300, 0, 16383),
         {cc(0, 99, 300 >> 7), cc(0, 98, 300 & 0x7F), cc(0, 6, 1000 >> 7), cc(0, 38, 1000 & 0x7F)}, true, 1000},
        {"RPN", assignment(TControlKind::RPN, 1, 0, 0, 24), {cc(1, 101, 0), cc(1, 100, 0), cc(1, 6, 12)}, true, 12},
        {"an NRPN is not an RPN", assignment(TControlKind::RPN, 0, 0, 0, 127),
         {cc(0, 99, 0), cc(0, 98, 0), cc(0, 6, 12)}, false, 0},
        {"RPN after the NRPN number starts anew", assignment(TControlKind::RPN, 0, 0x7F, 0, 127),
         {cc(0, 99, 0), cc(0, 98, 0x7F), cc(0, 100, 0x7F), cc(0, 6, 12)}, false, 0},
        {"the null parameter", assignment(TControlKind::RPN, 0, 0x3FFF, 0, 16383),
         {cc(0, 101, 0x7F), cc(0, 100, 0x7F), cc(0, 6, 12)}, false, 0},
        {"data entry without a parameter", assignment(TControlKind::NRPN, 0, 0, 0, 127), {cc(0, 6, 12)}, false, 0},
        {"a note is not read", assignment(TControlKind::Control, 0, 60, 0, 127), {[] {
             tagMPEVENT e = cc(0, 60, 100);
             e.type = MPEVENT_NOTEON;
             return e;
         }()},
         false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TControlPanel panel = TControlPanel::defaults();
        // Moving the other defaults to channel 9 keeps them from reacting too, so changed can be
        // checked as exactly {3}.
        for (TControlAssignment& other : panel.controls)
            other.channel = 9; // out of the way
        ASSERT_TRUE(panel.setAssignment(3, c.a));
        const TControlPanel::TReceived received = feed(panel, c.events);
        EXPECT_EQ(!received.changed.empty(), c.changed);
        if (c.changed) {
            EXPECT_EQ(received.changed, std::vector<std::size_t>{3});
        }
        // Outside learn mode, nothing is learned.
        EXPECT_EQ(received.learned, -1);
        EXPECT_EQ(panel.controls[3].value, c.value);
    }
}

TEST(ControlPanel, LearnModeTakesTheFirstCompleteMessage)
{
    struct TCase {
        const char* what;
        std::vector<tagMPEVENT> events;
        bool learned;
        TControlKind kind;
        std::uint8_t channel;
        std::uint16_t number;
        std::uint16_t value;
    };
    // NRPN 1/5 learns number 1*128+5 = 133, and RPN 0/1 learns 1; incomplete messages leave
    // control 0 at its defaults.
    const std::vector<TCase> cases = {
        {"a control change", {cc(4, 21, 60)}, true, TControlKind::Control, 4, 21, 60},
        {"an NRPN", {cc(0, 99, 1), cc(0, 98, 5), cc(0, 6, 33)}, true, TControlKind::NRPN, 0, 133, 33},
        {"an RPN", {cc(2, 101, 0), cc(2, 100, 1), cc(2, 6, 64)}, true, TControlKind::RPN, 2, 1, 64},
        {"parameter numbers alone are no assignment", {cc(0, 99, 1), cc(0, 98, 5)}, false, TControlKind::Control, 0,
         74, 64},
        {"data entry alone is no assignment", {cc(0, 6, 1), cc(0, 38, 5)}, false, TControlKind::Control, 0, 74, 64},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TControlPanel panel = TControlPanel::defaults(); // control 0: Cutoff, CC 74, value 64
        // receive then takes the first complete message as control 0's assignment and keeps its
        // name.
        panel.startLearn(0);
        ASSERT_EQ(panel.learning(), 0);
        TControlPanel::TReceived any;
        for (const tagMPEVENT& e : c.events) {
            const TControlPanel::TReceived r = panel.receive(e);
            // Keeps the result that reported learning, since later events report -1.
            if (r.learned >= 0)
                any = r;
        }
        EXPECT_EQ(any.learned, c.learned ? 0 : -1);
        EXPECT_EQ(panel.learning(), c.learned ? -1 : 0);
        const TControlAssignment& a = panel.controls[0];
        EXPECT_EQ(a.name, "Cutoff");
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.channel, c.channel);
        EXPECT_EQ(a.number, c.number);
        EXPECT_EQ(a.value, c.value);
    }

    // Learning ends with the first message: the next one moves the learned control.
    TControlPanel panel = TControlPanel::defaults();
    panel.startLearn(1);
    panel.receive(cc(0, 30, 10));
    // Control 1 now answers CC 30 on channel 0, and no default control does, so only control 1
    // changes.
    const TControlPanel::TReceived next = panel.receive(cc(0, 30, 11));
    EXPECT_EQ(next.learned, -1);
    EXPECT_EQ(next.changed, std::vector<std::size_t>{1});
    // An index past the controls starts no learning.
    panel.startLearn(99);
    EXPECT_EQ(panel.learning(), -1);
}

TEST(ControlPanel, SavedFormRoundTripsAndDamagedDataChangesNothing)
{
    TControlPanel panel = TControlPanel::defaults();
    // A non-ASCII group name checks that names round-trip as bytes.
    panel.groups[1] = "Räume";
    panel.setAssignment(2, assignment(TControlKind::NRPN, 5, 1234, 10, 9000, 4321));
    panel.setValue(0, 3);
    const CFUUIDBytes port = NS_KAV::uuid("22222222-0000-0000-0000-000000000007");
    // save writes the port number and port identity along with the panel.
    const std::vector<std::uint8_t> saved = panel.save(42, port);

    TControlPanel loaded = TControlPanel::defaults();
    std::size_t at = 0;
    std::uint32_t number = 0;
    CFUUIDBytes identity{};
    ASSERT_TRUE(loaded.load(readerOf(saved, at), number, identity));
    // load must stop at the end of its own bytes, so data that follows in a stream is left unread.
    EXPECT_EQ(at, saved.size()); // reads exactly its own bytes
    EXPECT_EQ(number, 42u);
    EXPECT_TRUE(IsEqualIID(identity, port));
    EXPECT_EQ(loaded.groups, panel.groups);
    EXPECT_EQ(loaded.controls, panel.controls);

    // Every cut, and each field out of its range, is refused with the panel as it was.
    std::vector<std::vector<std::uint8_t>> damaged;
    // Every proper prefix, from empty to one byte short.
    for (std::size_t n = 0; n < saved.size(); ++n)
        damaged.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n));
    // controlsAt skips the group count, plus each group's length byte and name; first then skips
    // the control count, the name length byte and Cutoff's six letters, and lands on control 0's
    // kind.
    const std::size_t groupsAt = 24, firstGroupName = groupsAt + 1;
    std::size_t controlsAt = groupsAt + 1;
    for (const std::string& g : panel.groups)
        controlsAt += 1 + g.size();
    const std::size_t first = controlsAt + 1 + 1 + panel.controls[0].name.size(); // first control's kind
    // Returns a copy of saved with one byte replaced.
    auto with = [&](std::size_t pos, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = saved;
        bytes[pos] = value;
        return bytes;
    };
    damaged.push_back(with(3, '9'));                  // another form
    damaged.push_back(with(groupsAt, 0));             // no group
    damaged.push_back(with(groupsAt, 5));             // too many groups
    damaged.push_back(with(firstGroupName, 200));     // a name beyond its limit
    damaged.push_back(with(controlsAt, 15));          // too few controls
    damaged.push_back(with(controlsAt, 33));          // too many controls
    // The test assumes this layout after kind: one byte for channel; two bytes each, high byte
    // second, for number, minimum, maximum and value; then one byte each for group and style.
    damaged.push_back(with(first, 3));                // an unknown kind
    damaged.push_back(with(first + 1, 16));           // channel 17
    damaged.push_back(with(first + 3, 0x01));         // controller 256
    damaged.push_back(with(first + 6, 200));          // maximum above a controller's
    damaged.push_back(with(first + 4, 127));          // minimum above the maximum
    damaged.push_back(with(first + 10, 3));           // a group that does not exist
    damaged.push_back(with(first + 11, 2));           // an unknown style
    // Each damaged form must fail and leave controls, groups and the number untouched; n starts at
    // 7 to detect any write.
    for (const auto& bytes : damaged) {
        TControlPanel kept = loaded;
        std::size_t pos = 0;
        std::uint32_t n = 7;
        EXPECT_FALSE(kept.load(readerOf(bytes, pos), n, identity)) << bytes.size();
        EXPECT_EQ(kept.controls, loaded.controls);
        EXPECT_EQ(kept.groups, loaded.groups);
        EXPECT_EQ(n, 7u);
    }
}

TEST(ControlPanel, EarlierSavedValuesAreTakenOver)
{
    // What the earlier editor saved: "GSE1", port, channel, 128 values, 128 bits "known".
    std::vector<std::uint8_t> earlier(TControlPanel::kEarlierSize, 0);
    // The earlier layout as this test builds it: the tag at 0, the port at 4 in the machine's byte
    // order, the channel at 8, values from 9, then one bit per controller from 9+128.
    std::memcpy(earlier.data(), "GSE1", 4);
    const std::uint32_t port = 3;
    std::memcpy(earlier.data() + 4, &port, 4);
    earlier[8] = 5;
    earlier[9 + 74] = 99;  // Cutoff, known
    earlier[9 + 7] = 111;  // Volume, known
    earlier[9 + 71] = 55;  // Resonance, not known: stays at its default
    // Controller 74's flag is bit 74%8 = 2 of byte 9+128+74/8 = 146; controller 7's flag is bit 7
    // of byte 137.
    earlier[9 + 128 + 74 / 8] |= 1 << (74 % 8);
    earlier[9 + 128 + 7 / 8] |= 1 << (7 % 8);

    // Starts from a default-constructed panel; loadEarlier supplies the default controls itself.
    TControlPanel panel;
    std::uint32_t number = 0;
    ASSERT_TRUE(panel.loadEarlier(earlier.data(), earlier.size(), number));
    EXPECT_EQ(number, 3u);
    const TControlPanel defaults = TControlPanel::defaults();
    ASSERT_EQ(panel.controls.size(), defaults.controls.size());
    for (std::size_t i = 0; i < panel.controls.size(); ++i) {
        const TControlAssignment& a = panel.controls[i];
        EXPECT_EQ(a.channel, 5) << a.name;
        // Known values replace the defaults; every other control, Resonance included, keeps its
        // default value, and every control takes the saved channel.
        const std::uint16_t expected = a.number == 74 ? 99 : a.number == 7 ? 111 : defaults.controls[i].value;
        EXPECT_EQ(a.value, expected) << a.name;
    }
    // Input one byte short, or with a changed tag, is refused.
    EXPECT_FALSE(panel.loadEarlier(earlier.data(), earlier.size() - 1, number));
    earlier[3] = '2';
    EXPECT_FALSE(panel.loadEarlier(earlier.data(), earlier.size(), number));
}
