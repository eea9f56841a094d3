// The MIDI Monitor's model: decoding table, log bounds, filters, saved settings, export.

#include "MonitorDecoder.h"
#include "MonitorExport.h"
#include "MonitorLog.h"
#include "MonitorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Builds a channel event with up to four data bytes held inline in data.bytes. NRPN and RPN use
// all four: parameter MSB, parameter LSB, value MSB and value LSB, as the NRPN case's expected hex
// shows.
tagMPEVENT channelEvent(std::uint32_t type, std::uint32_t channel, std::uint8_t d0, std::uint8_t d1 = 0,
                        std::uint8_t d2 = 0, std::uint8_t d3 = 0, std::uint32_t port = 1)
{
    // Value-initialised so that length and the rest of the event start at zero, and only the
    // fields set below carry meaning.
    tagMPEVENT e{};
    e.type = type;
    e.channel = channel;
    e.port = port;
    e.data.bytes[0] = d0;
    e.data.bytes[1] = d1;
    e.data.bytes[2] = d2;
    e.data.bytes[3] = d3;
    return e;
}

// A system event the way a host hands it over: the bytes after the status byte.
tagMPEVENT systemEvent(std::uint32_t type, std::vector<std::uint8_t>& bytes, std::uint32_t port = 1)
{
    tagMPEVENT e{};
    e.type = type;
    e.port = port;
    e.length = static_cast<std::uint32_t>(bytes.size());
    // An empty vector becomes a null pointer with length 0. The empty-message and
    // system-kind-without-bytes cases rely on this form.
    e.data.ptr = bytes.empty() ? nullptr : bytes.data();
    return e;
}

// Passes the event through a small log and reads it back. Decoding and filtering are then tested
// on the stored TMonitorEvent, whose system bytes were copied into the log rather than left
// pointing at the caller's vector.
TMonitorEvent logged(const tagMPEVENT& e)
{
    TMonitorLog log(4);
    log.append(e, 0);
    TMonitorEvent out;
    // The first append gets sequence number 0, so get(0) returns it. A log of four slots always
    // still holds that event here.
    log.get(0, out);
    return out;
}

// One row of the channel decoding table: the event fed in, then the kind, name, details text and
// hex bytes expected back.
struct TDecodeCase {
    const char* what;
    tagMPEVENT event;
    TMonitorKind kind;
    const char* name;
    const char* details;
    const char* hex;
};

} // namespace

TEST(MonitorDecoder, ChannelMessagesReadAsPeopleSayThem)
{
    // Two-byte values read as MSB*128+LSB. NRPN parameter 1*128+2=130 and value 3*128+4=388; RPN
    // value 2*128+0=256. Pitch bend 0x40*128+0=8192 less the 8192 centre gives 0, and
    // 0x7F*128+0x7F=16383 gives +8191. Data byte 0xBC keeps its low 7 bits, 0x3C=60, while the hex
    // column still shows the byte as given.
    const TDecodeCase cases[] = {
        {"note on", channelEvent(MPEVENT_NOTEON, 0, 60, 100), TMonitorKind::Note, "Note on",
         "C4 (60) velocity 100", "90 3C 64"},
        {"note on velocity 0", channelEvent(MPEVENT_NOTEON, 9, 61, 0), TMonitorKind::Note, "Note on",
         "C#4 (61) velocity 0 (note off)", "99 3D 00"},
        {"note off, lowest note", channelEvent(MPEVENT_NOTEOFF, 15, 0, 64), TMonitorKind::Note, "Note off",
         "C-1 (0) velocity 64", "8F 00 40"},
        {"highest note", channelEvent(MPEVENT_NOTEON, 0, 127, 1), TMonitorKind::Note, "Note on",
         "G9 (127) velocity 1", "90 7F 01"},
        {"poly aftertouch", channelEvent(MPEVENT_POLYPRESSURE, 2, 69, 30), TMonitorKind::Aftertouch,
         "Poly aftertouch", "A4 (69) pressure 30", "A2 45 1E"},
        {"named controller", channelEvent(MPEVENT_CONTROL, 0, 7, 100), TMonitorKind::Control, "Control change",
         "7 Volume = 100", "B0 07 64"},
        {"controller with an LSB name", channelEvent(MPEVENT_CONTROL, 0, 33, 5), TMonitorKind::Control,
         "Control change", "33 Modulation LSB = 5", "B0 21 05"},
        {"unnamed controller", channelEvent(MPEVENT_CONTROL, 3, 3, 9), TMonitorKind::Control, "Control change",
         "3 = 9", "B3 03 09"},
        {"channel mode message", channelEvent(MPEVENT_CONTROL, 0, 123, 0), TMonitorKind::Control,
         "Control change", "123 All notes off = 0", "B0 7B 00"},
        {"program", channelEvent(MPEVENT_PROGRAM, 4, 6), TMonitorKind::Program, "Program change",
         "6 (shown on most devices as 7)", "C4 06"},
        {"channel aftertouch", channelEvent(MPEVENT_CHANPRESSURE, 0, 90), TMonitorKind::Aftertouch,
         "Channel aftertouch", "pressure 90", "D0 5A"},
        {"pitch bend centre", channelEvent(MPEVENT_PITCHBEND, 0, 0x00, 0x40), TMonitorKind::PitchBend, "Pitch bend",
         "0 (centre)", "E0 00 40"},
        {"pitch bend down", channelEvent(MPEVENT_PITCHBEND, 0, 0x00, 0x00), TMonitorKind::PitchBend, "Pitch bend",
         "-8192", "E0 00 00"},
        {"pitch bend up", channelEvent(MPEVENT_PITCHBEND, 0, 0x7F, 0x7F), TMonitorKind::PitchBend, "Pitch bend",
         "+8191", "E0 7F 7F"},
        {"data bytes with bit 7 set are read as 7 bits", channelEvent(MPEVENT_NOTEON, 0, 0xBC, 0xFF),
         TMonitorKind::Note, "Note on", "C4 (60) velocity 127", "90 BC FF"},
        {"NRPN", channelEvent(MPEVENT_NRPN, 1, 1, 2, 3, 4), TMonitorKind::Control, "NRPN",
         "parameter 130 (MSB 1, LSB 2) = 388", "B1 63 01 B1 62 02 B1 06 03 B1 26 04"},
        {"RPN with a name", channelEvent(MPEVENT_RPN, 0, 0, 0, 2, 0), TMonitorKind::Control, "RPN",
         "parameter 0 (MSB 0, LSB 0) Pitch bend sensitivity = 256", "B0 65 00 B0 64 00 B0 06 02 B0 26 00"},
        {"bank and program", channelEvent(MPEVENT_BANKPROGRAM, 1, 1, 2, 5), TMonitorKind::Program,
         "Bank and program", "bank 1/2, program 5", "B1 00 01 B1 20 02 C1 05"},
        {"unknown kind", channelEvent(0x1000, 0, 1), TMonitorKind::Other, "Unknown", "event type 0x1000", ""},
    };
    for (const TDecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case goes through the log first, then through both monitorDecode and monitorKind,
        // which must agree on the kind.
        const TMonitorEvent e = logged(c.event);
        const TMonitorDecoded d = monitorDecode(e.view());
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(monitorKind(e.view()), c.kind);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.details, c.details);
        // The hex column rebuilds the status byte from type and zero-based channel, so note on at
        // channel 9 starts 0x90+9=0x99. An unknown kind gives an empty string.
        EXPECT_EQ(monitorHexBytes(e.view()), c.hex);
    }
}

TEST(MonitorDecoder, SystemMessagesNameTheirManufacturerAndLength)
{
    // Each case owns its bytes in a vector, because the event built from it points into that
    // vector until logged copies them.
    struct TCase {
        const char* what;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
        TMonitorKind kind;
        const char* name;
        const char* details;
        const char* hex;
    };
    // Song position reads LSB plus MSB*128: 0x10 + 1*128 = 144. When either byte is missing, the
    // details are empty.
    std::vector<TCase> cases = {
        {"one-byte manufacturer", MPEVENT_SYSEX, {0x43, 0x10, 0x4C, 0xF7}, TMonitorKind::SystemExclusive,
         "System exclusive", "Yamaha, 5 bytes", "F0 43 10 4C F7"},
        {"three-byte manufacturer", MPEVENT_SYSEX, {0x00, 0x20, 0x33, 0x01, 0xF7}, TMonitorKind::SystemExclusive,
         "System exclusive", "Access, 6 bytes", "F0 00 20 33 01 F7"},
        {"unknown manufacturer by number", MPEVENT_SYSEX, {0x00, 0x21, 0x7F, 0xF7}, TMonitorKind::SystemExclusive,
         "System exclusive", "ID 00 21 7F, 5 bytes", "F0 00 21 7F F7"},
        {"identity request", MPEVENT_SYSEX, {0x7E, 0x7F, 0x06, 0x01, 0xF7}, TMonitorKind::SystemExclusive,
         "System exclusive", "Universal Non-Real Time, 6 bytes, identity request", "F0 7E 7F 06 01 F7"},
        {"identity reply names the device's maker", MPEVENT_SYSEX,
         {0x7E, 0x10, 0x06, 0x02, 0x43, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF7},
         TMonitorKind::SystemExclusive, "System exclusive",
         "Universal Non-Real Time, 15 bytes, identity reply from Yamaha",
         "F0 7E 10 06 02 43 00 00 01 00 01 00 00 00 F7"},
        {"message without its end", MPEVENT_SYSEX, {0x41, 0x10}, TMonitorKind::SystemExclusive,
         "System exclusive", "Roland, 3 bytes, no end byte", "F0 41 10"},
        {"damaged manufacturer byte", MPEVENT_SYSEX, {0x80, 0xF7}, TMonitorKind::SystemExclusive,
         "System exclusive", "Unknown, 3 bytes", "F0 80 F7"},
        {"empty message", MPEVENT_SYSEX, {}, TMonitorKind::SystemExclusive, "System exclusive",
         "Unknown, 1 byte, no end byte", "F0"},
        {"continuation", MPEVENT_SYSEXCONT, {0x01, 0x02, 0xF7}, TMonitorKind::SystemExclusive,
         "SysEx continuation", "4 bytes", "F7 01 02 F7"},
        {"long message shows the start of its bytes", MPEVENT_SYSEX, std::vector<std::uint8_t>(40, 0x11),
         TMonitorKind::SystemExclusive, "System exclusive", "ID 11, 41 bytes, no end byte",
         "F0 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 ... (41 bytes in all)"},
        // Other system kinds, if a host delivers any, carry their status byte.
        {"clock", 0x40000, {0xF8}, TMonitorKind::Realtime, "Clock", "", "F8"},
        {"active sensing", 0x40000, {0xFE}, TMonitorKind::Realtime, "Active sensing", "", "FE"},
        {"song position", 0x40000, {0xF2, 0x10, 0x01}, TMonitorKind::SystemCommon, "Song position", "144 beats",
         "F2 10 01"},
        {"song position cut short", 0x40000, {0xF2, 0x10}, TMonitorKind::SystemCommon, "Song position", "", "F2 10"},
        {"system kind without bytes", 0x40000, {}, TMonitorKind::Other, "Unknown", "event type 0x40000", ""},
    };
    // Non-const references, since systemEvent takes a mutable vector and stores a pointer into it.
    for (TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts in the details include the F0 status byte the host leaves out, so four bytes
        // given read as 5 and forty as 41. Hex stops after 16 bytes and names the total.
        const TMonitorEvent e = logged(systemEvent(c.type, c.bytes));
        const TMonitorDecoded d = monitorDecode(e.view());
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(monitorKind(e.view()), c.kind);
        // No system message, of any kind in the table, reports a channel.
        EXPECT_FALSE(d.hasChannel);
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.details, c.details);
        EXPECT_EQ(monitorHexBytes(e.view()), c.hex);
    }
}

TEST(MonitorDecoder, NoteAndControllerNames)
{
    // The octave is note/12 - 1, so 0 is C-1, 12 is C0 and 60 is C4. Values outside 0..127 give
    // "?".
    const std::pair<int, const char*> notes[] = {{0, "C-1"}, {11, "B-1"}, {12, "C0"}, {60, "C4"}, {69, "A4"},
                                                 {70, "A#4"}, {127, "G9"}, {-1, "?"}, {128, "?"}};
    for (const auto& [note, name] : notes)
        EXPECT_EQ(monitorNoteName(note), name) << note;
    // The controller name table has gaps: 3 has no name, and numbers outside 0..127 return a null
    // pointer rather than text.
    EXPECT_STREQ(monitorControllerName(1), "Modulation");
    EXPECT_STREQ(monitorControllerName(64), "Sustain");
    EXPECT_STREQ(monitorControllerName(74), "Cutoff");
    EXPECT_STREQ(monitorControllerName(99), "NRPN MSB");
    EXPECT_STREQ(monitorControllerName(127), "Poly on");
    EXPECT_EQ(monitorControllerName(3), nullptr);
    EXPECT_EQ(monitorControllerName(128), nullptr);
    EXPECT_EQ(monitorControllerName(-1), nullptr);
}

TEST(MonitorLog, KeepsTheLatestHundredThousandAndCountsEveryEvent)
{
    // A log built without arguments holds 100000 events.
    TMonitorLog log;
    ASSERT_EQ(log.capacity(), 100000u);
    // Port and time are both set to the sequence number, so each stored event can be checked
    // against its own index.
    for (std::uint32_t i = 0; i < 100005; ++i)
        log.append(channelEvent(MPEVENT_CONTROL, 0, 1, static_cast<std::uint8_t>(i & 0x7F), 0, 0, i), i);
    EXPECT_EQ(log.received(), 100005u);
    EXPECT_EQ(log.kept(), 100000u);
    // Sequence numbers are absolute. After 100005 appends into 100000 slots, the oldest five are
    // overwritten and the first kept is 100005-100000=5.
    EXPECT_EQ(log.firstKept(), 5u);
    TMonitorEvent e;
    // get returns false both for an overwritten index and for one not yet written.
    EXPECT_FALSE(log.get(4, e));
    ASSERT_TRUE(log.get(5, e));
    EXPECT_EQ(e.port, 5u);
    EXPECT_EQ(e.timeUs, 5);
    ASSERT_TRUE(log.get(100004, e));
    EXPECT_EQ(e.port, 100004u);
    EXPECT_FALSE(log.get(100005, e));
}

TEST(MonitorLog, ClearForgetsWhatWasKeptAndGoesOnCounting)
{
    // Three slots, so four appends after the clear must overwrite one.
    TMonitorLog log(3);
    for (std::uint8_t i = 0; i < 5; ++i)
        log.append(channelEvent(MPEVENT_NOTEON, 0, i, 1), i);
    // clear resets the received count as well as dropping the kept events.
    log.clear();
    EXPECT_EQ(log.kept(), 0u);
    EXPECT_EQ(log.received(), 0u);
    TMonitorEvent e;
    EXPECT_FALSE(log.get(4, e));
    for (std::uint8_t i = 10; i < 14; ++i)
        log.append(channelEvent(MPEVENT_NOTEON, 0, i, 1), i);
    // Received counts all four appends; note 10 has been overwritten, leaving three kept.
    EXPECT_EQ(log.received(), 4u);
    EXPECT_EQ(log.kept(), 3u);
    std::vector<int> notes;
    // forEach over 0..next() visits only events still kept, so a start below firstKept is
    // accepted.
    log.forEach(0, log.next(), [&](const TMonitorEvent& ev) { notes.push_back(ev.data[0]); });
    EXPECT_EQ(notes, (std::vector<int>{11, 12, 13}));
}

TEST(MonitorLog, SystemExclusiveBytesStayWithinTheirBudget)
{
    // Two slots, and a budget of 10 system exclusive bytes shared by the whole log.
    TMonitorLog log(2, 10);
    std::vector<std::uint8_t> eight(8, 0x11), alsoEight(8, 0x22);
    log.append(systemEvent(MPEVENT_SYSEX, eight), 0);
    log.append(systemEvent(MPEVENT_SYSEX, alsoEight), 1); // no room: its length alone
    EXPECT_EQ(log.sysExBytesKept(), 8u);
    TMonitorEvent e;
    ASSERT_TRUE(log.get(1, e));
    EXPECT_EQ(e.length, 8u);
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ(monitorDecode(e.view()).details, "Unknown, 9 bytes"); // nothing to read the maker from

    // The first message leaves the ring: its bytes are given back.
    log.append(channelEvent(MPEVENT_NOTEON, 0, 60, 1), 2);
    // The note at index 2 evicts index 0 and gives back its 8 bytes. Index 1 kept none, so the
    // total falls to 0.
    EXPECT_EQ(log.sysExBytesKept(), 0u);
    // Index 3 evicts index 1, which held no bytes, and the 8 new bytes now fit in the budget.
    log.append(systemEvent(MPEVENT_SYSEX, alsoEight), 3);
    EXPECT_EQ(log.sysExBytesKept(), 8u);

    // A long message keeps its start; a host's null pointer keeps nothing.
    TMonitorLog big(2);
    // Bytes beyond kSysExBytesPerEvent are dropped, while length still records the full size given
    // by the host.
    std::vector<std::uint8_t> huge(TMonitorLog::kSysExBytesPerEvent + 100, 0x7F);
    big.append(systemEvent(MPEVENT_SYSEX, huge), 0);
    // A length of 1000 with a null pointer: the log keeps the claimed length but copies nothing.
    tagMPEVENT lying{};
    lying.type = MPEVENT_SYSEX;
    lying.length = 1000;
    big.append(lying, 1);
    ASSERT_TRUE(big.get(0, e));
    EXPECT_EQ(e.bytes.size(), TMonitorLog::kSysExBytesPerEvent);
    EXPECT_EQ(e.length, huge.size());
    ASSERT_TRUE(big.get(1, e));
    EXPECT_TRUE(e.bytes.empty());
    EXPECT_EQ(e.length, 1000u);
}

TEST(MonitorLog, PushersAppendWhileTheViewReads)
{
    TMonitorLog log(1000);
    std::atomic<bool> done{false};
    std::uint64_t seen = 0;
    // The reader walks the whole kept range and fetches the newest event while appends go on. seen
    // only sums ports and is never checked.
    std::thread reader([&] {
        while (!done) {
            TMonitorEvent e;
            log.forEach(log.firstKept(), log.next(), [&](const TMonitorEvent& ev) { seen += ev.port; });
            // Reads the newest index, or index 0 while nothing has been appended, so the unsigned
            // subtraction never wraps.
            log.get(log.next() - (log.next() ? 1 : 0), e);
        }
    });
    std::vector<std::thread> pushers;
    for (std::uint32_t p = 1; p <= 4; ++p)
        pushers.emplace_back([&log, p] {
            std::vector<std::uint8_t> sysex = {0x43, 0x01, 0xF7};
            // Every hundredth append is a system exclusive message, so byte budgeting and eviction
            // run alongside plain notes.
            for (int i = 0; i < 25000; ++i)
                log.append(i % 100 ? channelEvent(MPEVENT_NOTEON, 0, 60, 1, 0, 0, p) : systemEvent(MPEVENT_SYSEX, sysex, p), i);
        });
    for (std::thread& t : pushers)
        t.join();
    done = true;
    reader.join();
    // 4 pushers times 25000 gives 100000 received, with the ring full at its 1000 slots.
    EXPECT_EQ(log.received(), 100000u);
    EXPECT_EQ(log.kept(), 1000u);
}

TEST(MonitorFilter, KindsAndPorts)
{
    std::vector<std::uint8_t> clock = {0xF8}, sysex = {0x43, 0xF7};
    const CFUUIDBytes portA = NS_KAV::uuid("11111111-0000-0000-0000-000000000001");
    const CFUUIDBytes portB = NS_KAV::uuid("11111111-0000-0000-0000-000000000002");
    // The list maps the port numbers that events carry to the identifiers that settings hide by.
    // Hiding B therefore hides port 2, and port 9, absent from the list, is still shown.
    const std::vector<TMonitorPort> ports = {{1, portA, "A"}, {2, portB, "B"}};

    struct TCase {
        const char* what;
        tagMPEVENT event;
        std::uint32_t kinds;
        bool hideB;
        bool shown;
    };
    // kinds is a bit mask of TMonitorKind values. Clearing bit 1 switches notes off, and a mask of
    // Control alone still shows NRPN.
    const TCase cases[] = {
        {"a note by default", channelEvent(MPEVENT_NOTEON, 0, 60, 1), kMonitorDefaultKinds, false, true},
        {"realtime hidden by default", systemEvent(0x40000, clock), kMonitorDefaultKinds, false, false},
        {"realtime when asked for", systemEvent(0x40000, clock), kMonitorAllKinds, false, true},
        {"system exclusive by default", systemEvent(MPEVENT_SYSEX, sysex), kMonitorDefaultKinds, false, true},
        {"notes switched off", channelEvent(MPEVENT_NOTEOFF, 0, 60, 1), kMonitorAllKinds & ~1u, false, false},
        {"NRPN counts as a controller", channelEvent(MPEVENT_NRPN, 0, 1), std::uint32_t(TMonitorKind::Control),
         false, true},
        {"a hidden port", channelEvent(MPEVENT_NOTEON, 0, 60, 1, 0, 0, 2), kMonitorAllKinds, true, false},
        {"another port", channelEvent(MPEVENT_NOTEON, 0, 60, 1, 0, 0, 1), kMonitorAllKinds, true, true},
        {"a port not listed", channelEvent(MPEVENT_NOTEON, 0, 60, 1, 0, 0, 9), kMonitorAllKinds, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMonitorSettings settings;
        settings.kinds = c.kinds;
        settings.setPortHidden(portB, c.hideB);
        // make combines the settings with the port list into a filter, which is then asked about
        // the logged form of the event.
        EXPECT_EQ(TMonitorFilter::make(settings, ports).accepts(logged(c.event)), c.shown);
    }
}

TEST(MonitorSettings, SavedAndLoadedAndDamagedDataRefused)
{
    TMonitorSettings settings;
    settings.kinds = std::uint32_t(TMonitorKind::Note) | std::uint32_t(TMonitorKind::Realtime);
    settings.setPortHidden(NS_KAV::uuid("11111111-0000-0000-0000-000000000001"), true);
    settings.setPortHidden(NS_KAV::uuid("11111111-0000-0000-0000-000000000002"), true);
    // Hiding port 1 and then showing it again leaves only port 2 in the hidden list.
    settings.setPortHidden(NS_KAV::uuid("11111111-0000-0000-0000-000000000001"), false);
    const std::vector<std::uint8_t> saved = settings.save();
    // Twelve fixed bytes plus 16 for the single hidden port's identifier.
    ASSERT_EQ(saved.size(), 12u + 16u);

    TMonitorSettings loaded;
    ASSERT_TRUE(loaded.load(saved.data(), saved.size()));
    EXPECT_EQ(loaded.kinds, settings.kinds);
    ASSERT_EQ(loaded.hiddenPorts.size(), 1u);
    EXPECT_TRUE(loaded.portHidden(NS_KAV::uuid("11111111-0000-0000-0000-000000000002")));

    // Copies the saved bytes and changes one of them, giving data damaged in exactly one place.
    auto with = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = saved;
        bytes[at] = value;
        return bytes;
    };
    std::vector<std::vector<std::uint8_t>> damaged = {
        with(0, 'X'),   // not ours
        with(6, 0x40),  // kinds this monitor does not know
        with(8, 2),     // says two ports, holds one
        with(9, 0x10),  // a count far beyond the limit
    };
    // Every prefix from 0 to 27 bytes must be refused, and so must the full data with one byte
    // appended.
    for (std::size_t n = 0; n < saved.size(); ++n)
        damaged.emplace_back(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(n)); // cut short
    std::vector<std::uint8_t> longer = saved;
    longer.push_back(0);
    damaged.push_back(longer);
    for (const auto& bytes : damaged) {
        // Each load starts from a copy of good settings, so a refusal can be shown to leave kinds
        // and hidden ports as they were.
        TMonitorSettings kept = loaded;
        EXPECT_FALSE(kept.load(bytes.data(), bytes.size())) << bytes.size();
        EXPECT_EQ(kept.kinds, loaded.kinds);
        EXPECT_EQ(kept.hiddenPorts.size(), loaded.hiddenPorts.size());
    }
}

TEST(MonitorExport, OneTabSeparatedLinePerShownEvent)
{
    // Default capacity; times passed to append are in microseconds.
    TMonitorLog log;
    std::vector<std::uint8_t> sysex = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    std::vector<std::uint8_t> clock = {0xF8};
    log.append(channelEvent(MPEVENT_NOTEON, 0, 60, 100, 0, 0, 1), 1500);
    log.append(systemEvent(0x40000, clock, 1), 2000); // realtime: not shown
    log.append(channelEvent(MPEVENT_CONTROL, 15, 74, 3, 0, 0, 2), 12345678);
    log.append(systemEvent(MPEVENT_SYSEX, sysex, 1), 20000000);
    log.append(channelEvent(MPEVENT_PITCHBEND, 1, 0, 0x20, 0, 0, 1), 20000001);
    // Port 1 has a tab inside its name; port 2 has an empty name.
    auto portName = [](std::uint32_t port) { return port == 1 ? std::string("Keys\tIn") : std::string(); };

    // A default TMonitorFilter hides realtime, so the clock is left out and four of the five kept
    // events are written.
    const std::string text = monitorExportText(log, TMonitorFilter{}, portName);
    // Times print as seconds to six places: 1500 becomes 0.001500 and 12345678 becomes 12.345678.
    // The tab in the port name becomes a space so the columns hold, and an empty name falls back
    // to Port 2. Channels print one-based (15 as 16), system exclusive leaves the channel empty,
    // and pitch bend 0x20*128=4096 less 8192 gives -4096.
    EXPECT_EQ(text,
              "MIDI Monitor log: 4 events shown of 5 kept, 5 received\n"
              "Time (s)\tPort\tChannel\tEvent\tDetails\tBytes\n"
              "0.001500\tKeys In\t1\tNote on\tC4 (60) velocity 100\t90 3C 64\n"
              "12.345678\tPort 2\t16\tControl change\t74 Cutoff = 3\tBF 4A 03\n"
              "20.000000\tKeys In\t\tSystem exclusive\tYamaha, 9 bytes\tF0 43 10 4C 00 00 7E 00 F7\n"
              "20.000001\tKeys In\t2\tPitch bend\t-4096\tE1 00 20\n");

    // A long message is exported whole, as far as the log kept it.
    TMonitorLog longLog;
    // The 300 bytes after F0 make 301. Each takes two hex digits plus a space or the closing
    // newline, so 903 characters. Unlike monitorHexBytes, the export does not stop after 16 bytes.
    std::vector<std::uint8_t> dump(300, 0x01);
    dump.back() = 0xF7;
    longLog.append(systemEvent(MPEVENT_SYSEX, dump, 1), 0);
    // Reads the single kept event back, so monitorExportLine receives the stored form.
    const std::string line = monitorExportLine([&] {
        TMonitorEvent e;
        longLog.get(0, e);
        return e;
    }(), portName);
    // The bytes are the last column, after the final tab.
    const std::string bytes = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(bytes.size(), 301u * 3); // "F0 01 ... F7\n"
    EXPECT_EQ(bytes.substr(0, 6), "F0 01 ");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), " F7\n");
}
