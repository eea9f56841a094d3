// The binary contract of the interfaces, pinned: every identifier's 16 bytes against its text
// form, and the table slot of every method. A transposed byte or two swapped methods in a header
// would still compile and then fail only with plug-ins built elsewhere; here they fail at once.
//
// Slots: each interface gets a probe class derived from it that implements every method (so a
// method added to or dropped from a header does not compile here). The probe's table is then
// walked slot by slot, each entry called, and the method that answers names itself.
#include <kav/KAVInterfaces.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

// ---- identifiers ----------------------------------------------------------------------------

// The 16 bytes in text order, read here without the SDK's parser.
std::array<std::uint8_t, 16> bytesOfText(const char* text)
{
    // Reads pairs of hex digits, skipping hyphens, until 16 bytes are read or the text ends. For
    // example, "0958ECA1-6709" gives 0x09, 0x58, 0xEC, 0xA1, 0x67, 0x09.
    std::array<std::uint8_t, 16> bytes{};
    std::size_t n = 0;
    for (const char* p = text; *p && n < bytes.size();) {
        if (*p == '-') {
            ++p;
            continue;
        }
        unsigned value = 0;
        // If a pair is not hex, value stays 0, and p still moves on two characters.
        std::sscanf(p, "%2x", &value);
        bytes[n++] = static_cast<std::uint8_t>(value);
        p += 2;
    }
    return bytes;
}

// One row per identifier: a label for failure messages, the identifier's bytes, and its expected
// upper-case text with hyphens.
struct IdRow {
    const char* name;
    CFUUIDBytes id;
    const char* text;
};

// The table pins more than the interfaces' own iid constants: it also covers the earlier
// IMPTotalRecall id, the advisable interface id and a message id.
const IdRow kIds[] = {
    {"IUnknown", IUnknown::iid, "00000000-0000-0000-C000-000000000046"},
    {"IMPInitialise", IMPInitialise::iid, "0958ECA1-6709-4267-9696-33D56FEC4F6A"},
    {"IMPTimeInfo", IMPTimeInfo::iid, "0958ECA2-6709-4267-9696-33D56FEC4F6A"},
    {"IMPEventFilter", IMPEventFilter::iid, "0958ECA3-6709-4267-9696-33D56FEC4F6A"},
    {"IMPEventQueue", IMPEventQueue::iid, "0958ECA5-6709-4267-9696-33D56FEC4F6A"},
    {"advisable interface", IID_IMPAdvisable, "0958ECA6-6709-4267-9696-33D56FEC4F6A"},
    {"IMPAsyncOutput", IMPAsyncOutput::iid, "0958ECA7-6709-4267-9696-33D56FEC4F6A"},
    {"IMPClientServices", IMPClientServices::iid, "0958ECA9-6709-4267-9696-33D56FEC4F6A"},
    {"IMPClientInfo", IMPClientInfo::iid, "0958ECAA-6709-4267-9696-33D56FEC4F6A"},
    {"IMPNotificationSink", IMPNotificationSink::iid, "0958ECAB-6709-4267-9696-33D56FEC4F6A"},
    {"IMPClientServices2", IMPClientServices2::iid, "D2CB5842-C52D-421A-8547-F5CB3AEB2E6C"},
    {"IMPQTBasedHost", IMPQTBasedHost::iid, "ED160025-EE78-4BA1-ADDF-854E883CBE39"},
    {"IStream", IStream::iid, "0000000C-0000-0000-C000-000000000046"},
    {"IPersistStream", IPersistStream::iid, "00000109-0000-0000-C000-000000000046"},
    {"IConnectionPointContainer", IConnectionPointContainer::iid, "B196B284-BAB4-101A-B69C-00AA00341D07"},
    {"IEnumConnectionPoints", IEnumConnectionPoints::iid, "B196B285-BAB4-101A-B69C-00AA00341D07"},
    {"IConnectionPoint", IConnectionPoint::iid, "B196B286-BAB4-101A-B69C-00AA00341D07"},
    {"IEnumConnections", IEnumConnections::iid, "B196B287-BAB4-101A-B69C-00AA00341D07"},
    {"ISpecifyPropertyPages", ISpecifyPropertyPages::iid, "B196B28B-BAB4-101A-B69C-00AA00341D07"},
    {"IPropertyPage", IPropertyPage::iid, "B196B28D-BAB4-101A-B69C-00AA00341D07"},
    {"IMPTotalRecall", IMPTotalRecall::iid, "FF804522-7B40-44D4-8C42-BEB656A28101"},
    {"IMPTotalRecall (earlier)", IID_IMPTotalRecallEarlier, "1FF33C6F-56BD-4997-9CCC-37FF78F59E43"},
    {"IMPInstanceSetup", IMPInstanceSetup::iid, "814B47E3-F1BF-4F0B-BFA4-2F52C04383B7"},
    {"IMW2Comp", IMW2Comp::iid, "3CB557CD-CCF3-48B7-9B8C-2397EC9EB5A8"},
    {"IMW2CompClient", IMW2CompClient::iid, "AAC236A2-10E0-41EF-B930-2015C1334AF9"},
    {"ports-changed message", MSGID_MPPortsChanged, "9DD48DE6-9F3F-4E80-BCB5-4482A5B5240A"},
};

TEST(SdkAbi, EveryIdentifierHasTheBytesOfItsTextForm)
{
    // For each row, every byte must match the text in order. uuidToText must also give back the
    // text exactly, which pins its upper case and hyphen positions.
    for (const IdRow& row : kIds) {
        SCOPED_TRACE(row.name);
        const auto expected = bytesOfText(row.text);
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(int(row.id.bytes[i]), int(expected[i])) << "byte " << i;
        EXPECT_EQ(NS_KAV::uuidToText(row.id), row.text);
    }
}

TEST(SdkAbi, IdentifiersAreDistinct)
{
    // Every ordered pair of distinct rows is compared, so a clash is reported twice, once from
    // each side. The address test keeps a row from being compared with itself.
    for (const IdRow& a : kIds) {
        for (const IdRow& b : kIds) {
            if (&a != &b) {
                EXPECT_FALSE(IsEqualIID(a.id, b.id)) << a.name << " and " << b.name;
            }
        }
    }
}

// ---- slots ----------------------------------------------------------------------------------

// Every probe method records its name and returns; the arguments are never looked at, which is
// what lets the walk below call each slot with only the object.
#define MW_PROBE(name, ...)                                                                        \
    HRESULT name(__VA_ARGS__) override                                                             \
    {                                                                                              \
        m_called = #name;                                                                          \
        return S_OK;                                                                               \
    }
// AddRef and Release return 1 and never delete, so probes can live on the stack and be called
// through any slot.
#define MW_PROBE_UNKNOWN                                                                           \
    MW_PROBE(QueryInterface, CFUUIDBytes, void**)                                                  \
    u32 AddRef() override                                                                          \
    {                                                                                              \
        m_called = "AddRef";                                                                       \
        return 1;                                                                                  \
    }                                                                                              \
    u32 Release() override                                                                         \
    {                                                                                              \
        m_called = "Release";                                                                      \
        return 1;                                                                                  \
    }
// Each probe inherits the interface and ProbeName. The walk reaches the table through the
// interface pointer and reads the recorded name through ProbeName.
#define MW_PROBE_CLASS(Interface) struct Probe##Interface : Interface, ProbeName

// Name of the last probe method called. It is reset to null before each slot call, so a slot that
// calls no probe method can be told apart.
struct ProbeName {
    const char* m_called = nullptr;
};

// For IUnknown alone, the three slots walked must be QueryInterface, AddRef and Release.
MW_PROBE_CLASS(IUnknown) { MW_PROBE_UNKNOWN };

// Two own methods follow IUnknown's three: MPConnect must sit at slot 3 and MPDisconnect at slot
// 4.
MW_PROBE_CLASS(IMPInitialise) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPConnect, IUnknown*, IMPAsyncOutput*, _MPINITIALISE_MODE, u32, u32*)
    MW_PROBE(MPDisconnect)
};

MW_PROBE_CLASS(IMPEventFilter) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPOnEvents, IMPEventQueue*, const tagMPQSTATUS&)
    MW_PROBE(MPGetSupportedTimeFormats, _MPTIME_FORMAT*, _MPTIME_FORMAT*, u32*)
    MW_PROBE(MPSetTimeFormat, _MPTIME_FORMAT)
};

MW_PROBE_CLASS(IMPNotificationSink) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPNotify, const tagMPMSG&)
};

// Five own methods follow IUnknown, so MPSynchronize is slot 3, MPGetErrorText slot 4 and
// MPGetSyncOptions slot 7.
MW_PROBE_CLASS(IMPTotalRecall) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPSynchronize, i32, IMPClientProgressHandler*, i32)
    MW_PROBE(MPGetErrorText, i32, char16_t**)
    MW_PROBE(MPCancelSynchronize)
    MW_PROBE(MPGetIconURLs, char16_t**, char16_t**)
    MW_PROBE(MPGetSyncOptions, i32*, char16_t**, u32*, i32*, i32*)
};

MW_PROBE_CLASS(IMPInstanceSetup) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPInstanceSetup, const CFUUIDBytes&, const CFUUIDBytes&)
};

MW_PROBE_CLASS(IPersistStream) {
    MW_PROBE_UNKNOWN
    MW_PROBE(GetClassID, CFUUIDBytes*)
    MW_PROBE(IsDirty)
    MW_PROBE(Load, IStream*)
    MW_PROBE(Save, IStream*, bool)
    MW_PROBE(GetSizeMax, ULARGE_INTEGER*)
};

MW_PROBE_CLASS(ISpecifyPropertyPages) {
    MW_PROBE_UNKNOWN
    MW_PROBE(GetPages, tagCAUUID*)
};

// This probe has only IUnknown's methods, so only those three slots are checked for
// IPropertyPageSite.
MW_PROBE_CLASS(IPropertyPageSite) { MW_PROBE_UNKNOWN };

MW_PROBE_CLASS(IPropertyPage) {
    MW_PROBE_UNKNOWN
    MW_PROBE(SetPageSite, IPropertyPageSite*)
    MW_PROBE(Activate, void**, const tagRECT*, bool)
    MW_PROBE(Deactivate)
    MW_PROBE(GetPageInfo, tagPROPPAGEINFO*)
    MW_PROBE(SetObjects, u32, IUnknown**)
    MW_PROBE(Show, u32)
    MW_PROBE(Move, const tagRECT*)
    MW_PROBE(IsPageDirty)
    MW_PROBE(Apply)
    MW_PROBE(Help, const char16_t*)
    MW_PROBE(TranslateAccelerator, void**)
};

MW_PROBE_CLASS(IMW2Comp) {
    MW_PROBE_UNKNOWN
    MW_PROBE(DisplayEditor, CFUUIDBytes&, IUnknown*)
    MW_PROBE(Resync, void**)
};

MW_PROBE_CLASS(IMPTimeInfo) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPTimeConvert, i64, _MPTIME_FORMAT, u32, i64*, _MPTIME_FORMAT, u32)
    MW_PROBE(MPTimeToMBT, i64, _MPTIME_FORMAT, u32, u32*, u32*, u32*)
    MW_PROBE(MPMBTToTime, u32, u32, u32, i64*, _MPTIME_FORMAT, u32)
    MW_PROBE(MPGetTimeData, _MPTIME_FORMAT, u32*)
};

// Eight methods at slots 3 to 10. The three Get*Event methods before MPQGetEvent share one
// signature, so a swap among them compiles and only the walk's names catch it.
MW_PROBE_CLASS(IMPEventQueue) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPQSetFilter, tagMPIDLIST*, tagMPIDLIST*)
    MW_PROBE(MPQGetFirstEvent, u32*, tagMPEVENT*, u32*, u32)
    MW_PROBE(MPQGetNextEvent, u32*, tagMPEVENT*, u32*, u32)
    MW_PROBE(MPQGetPrevEvent, u32*, tagMPEVENT*, u32*, u32)
    MW_PROBE(MPQGetEvent, u32, tagMPEVENT*, u32)
    MW_PROBE(MPQSetEvent, u32, const tagMPEVENT&)
    MW_PROBE(MPQInsertEvent, u32, const tagMPEVENT&)
    MW_PROBE(MPQDeleteEvent, u32)
};

MW_PROBE_CLASS(IMPAsyncOutput) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPOutput, const tagMPEVENT&, _MPASYNC_MODE)
};

MW_PROBE_CLASS(IMPClientServices2) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPGetPorts, bool, tagMPPORTDATA*)
    MW_PROBE(MPRequestPort, u32*, CFUUIDBytes*, char16_t**)
    MW_PROBE(MPReleasePort, u32)
    MW_PROBE(MPAudioPortConfig, _MPAUDIOSTATE)
    MW_PROBE(MPAdvisePortName, EIMPPortUsageOp, CFUUIDBytes*, char16_t*, CFUUIDBytes*, IUnknown*, i32)
};

MW_PROBE_CLASS(IMPClientInfo) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPGetClientName, char16_t**, u32*)
    MW_PROBE(MPGetSongName, char16_t**, char16_t**)
    MW_PROBE(MPGetParam, CFUUIDBytes&, i64, i64*, u32, std::uint8_t*)
    MW_PROBE(MPSetParam, CFUUIDBytes&, i64, u32, std::uint8_t*)
};

MW_PROBE_CLASS(IMPQTBasedHost) {
    MW_PROBE_UNKNOWN
    MW_PROBE(QTGetInformation, u32&)
    MW_PROBE(QTIdenticalHost, const void*)
};

// LockRegion and UnlockRegion take the same arguments, as do the Clone methods elsewhere within
// their interfaces. Only the recorded names show such methods swapped.
MW_PROBE_CLASS(IStream) {
    MW_PROBE_UNKNOWN
    MW_PROBE(Read, void*, u32, u32*)
    MW_PROBE(Write, const void*, u32, u32*)
    MW_PROBE(Seek, LARGE_INTEGER, u32, ULARGE_INTEGER*)
    MW_PROBE(SetSize, ULARGE_INTEGER)
    MW_PROBE(CopyTo, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
    MW_PROBE(Commit, u32)
    MW_PROBE(Revert)
    MW_PROBE(LockRegion, ULARGE_INTEGER, ULARGE_INTEGER, u32)
    MW_PROBE(UnlockRegion, ULARGE_INTEGER, ULARGE_INTEGER, u32)
    MW_PROBE(Stat, tagSTATSTG*, u32)
    MW_PROBE(Clone, IStream**)
};

// No IUnknown entries: the table starts with its own methods.
MW_PROBE_CLASS(IMPClientProgressHandler) {
    // In slotTable the expected list for this interface has no withUnknown, matching a probe with
    // no IUnknown methods.
    MW_PROBE(MPProgress, IUnknown*, i32, i32, char16_t*)
    MW_PROBE(MPAbort, IUnknown*, i32)
};

MW_PROBE_CLASS(IMW2CompClient) {
    MW_PROBE_UNKNOWN
    MW_PROBE(MPPageManage, IPropertyPage*, MW2CEW_OP, tagMWWINIFO*)
};

MW_PROBE_CLASS(IConnectionPointContainer) {
    MW_PROBE_UNKNOWN
    MW_PROBE(EnumConnectionPoints, IEnumConnectionPoints**)
    MW_PROBE(FindConnectionPoint, CFUUIDBytes, IConnectionPoint**)
};

MW_PROBE_CLASS(IEnumConnectionPoints) {
    MW_PROBE_UNKNOWN
    MW_PROBE(Next, u32, IConnectionPoint**, u32*)
    MW_PROBE(Skip, u32)
    MW_PROBE(Reset)
    MW_PROBE(Clone, IEnumConnectionPoints**)
};

MW_PROBE_CLASS(IConnectionPoint) {
    MW_PROBE_UNKNOWN
    MW_PROBE(GetConnectionInterface, CFUUIDBytes*)
    MW_PROBE(GetConnectionPointContainer, IConnectionPointContainer**)
    MW_PROBE(Advise, IUnknown*, u32*)
    MW_PROBE(Unadvise, u32)
    MW_PROBE(EnumConnections, IEnumConnections**)
};

MW_PROBE_CLASS(IEnumConnections) {
    MW_PROBE_UNKNOWN
    MW_PROBE(Next, u32, CONNECTDATA*, u32*)
    MW_PROBE(Skip, u32)
    MW_PROBE(Reset)
    MW_PROBE(Clone, IEnumConnections**)
};

// Calls table entry `slot` of `object` with the object alone. Every probe method ignores its
// arguments and returns a 32-bit value in the same register, so the call is sound on this ABI.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
const char* callSlot(void* object, ProbeName& probe, std::size_t slot)
{
    using Entry = u32 (*)(void*);
    // The object's first word is read as its table pointer, and slot indexes that table.
    void** table = *static_cast<void***>(object);
    // Cleared so that a slot which sets no name returns "(nothing)" rather than an earlier name.
    probe.m_called = nullptr;
    // The return value is discarded; only the name the callee stored is used.
    reinterpret_cast<Entry>(table[slot])(object);
    return probe.m_called ? probe.m_called : "(nothing)";
}

// The method names in table order, for a probe of `Interface`.
template <class Interface, class Probe>
std::vector<std::string> slotNames(std::size_t count)
{
    // The probe is converted to Interface* first, so the table walked is the one reached through
    // that interface pointer, as a caller holding it would reach it.
    Probe probe;
    Interface* object = &probe;
    std::vector<std::string> names;
    // Walks exactly count slots from slot 0, count being the length of the expected list.
    for (std::size_t slot = 0; slot < count; ++slot)
        names.emplace_back(callSlot(object, probe, slot));
    return names;
}

// The three IUnknown names that lead every expected list here except IMPClientProgressHandler's.
const std::vector<std::string> kUnknown = {"QueryInterface", "AddRef", "Release"};

std::vector<std::string> withUnknown(std::vector<std::string> own)
{
    // Prepends the IUnknown names, so withUnknown({"MPNotify"}) gives QueryInterface, AddRef,
    // Release, MPNotify.
    own.insert(own.begin(), kUnknown.begin(), kUnknown.end());
    return own;
}

// A row pairs an interface label with its walk function and its expected names. The walk is called
// with the expected list's length.
struct SlotRow {
    const char* name;
    std::vector<std::string> (*walk)(std::size_t);
    std::vector<std::string> expected;
};

// Expands to the label and the walk built for that interface and its probe, filling the first two
// fields of a SlotRow.
#define MW_SLOTS(Interface) #Interface, &slotNames<Interface, Probe##Interface>

const std::vector<SlotRow>& slotTable()
{
    // Built once, on the first call, and kept for the rest of the program.
    static const std::vector<SlotRow> table = {
        {MW_SLOTS(IUnknown), kUnknown},
        {MW_SLOTS(IMPInitialise), withUnknown({"MPConnect", "MPDisconnect"})},
        {MW_SLOTS(IMPEventFilter), withUnknown({"MPOnEvents", "MPGetSupportedTimeFormats", "MPSetTimeFormat"})},
        {MW_SLOTS(IMPNotificationSink), withUnknown({"MPNotify"})},
        {MW_SLOTS(IMPTotalRecall), withUnknown({"MPSynchronize", "MPGetErrorText", "MPCancelSynchronize",
                                                "MPGetIconURLs", "MPGetSyncOptions"})},
        {MW_SLOTS(IMPInstanceSetup), withUnknown({"MPInstanceSetup"})},
        {MW_SLOTS(IPersistStream), withUnknown({"GetClassID", "IsDirty", "Load", "Save", "GetSizeMax"})},
        {MW_SLOTS(ISpecifyPropertyPages), withUnknown({"GetPages"})},
        {MW_SLOTS(IPropertyPageSite), kUnknown},
        {MW_SLOTS(IPropertyPage), withUnknown({"SetPageSite", "Activate", "Deactivate", "GetPageInfo",
                                               "SetObjects", "Show", "Move", "IsPageDirty", "Apply", "Help",
                                               "TranslateAccelerator"})},
        {MW_SLOTS(IMW2Comp), withUnknown({"DisplayEditor", "Resync"})},
        {MW_SLOTS(IMPTimeInfo), withUnknown({"MPTimeConvert", "MPTimeToMBT", "MPMBTToTime", "MPGetTimeData"})},
        {MW_SLOTS(IMPEventQueue), withUnknown({"MPQSetFilter", "MPQGetFirstEvent", "MPQGetNextEvent",
                                               "MPQGetPrevEvent", "MPQGetEvent", "MPQSetEvent",
                                               "MPQInsertEvent", "MPQDeleteEvent"})},
        {MW_SLOTS(IMPAsyncOutput), withUnknown({"MPOutput"})},
        {MW_SLOTS(IMPClientServices2), withUnknown({"MPGetPorts", "MPRequestPort", "MPReleasePort",
                                                    "MPAudioPortConfig", "MPAdvisePortName"})},
        {MW_SLOTS(IMPClientInfo), withUnknown({"MPGetClientName", "MPGetSongName", "MPGetParam", "MPSetParam"})},
        {MW_SLOTS(IMPQTBasedHost), withUnknown({"QTGetInformation", "QTIdenticalHost"})},
        {MW_SLOTS(IStream), withUnknown({"Read", "Write", "Seek", "SetSize", "CopyTo", "Commit", "Revert",
                                         "LockRegion", "UnlockRegion", "Stat", "Clone"})},
        {MW_SLOTS(IMPClientProgressHandler), {"MPProgress", "MPAbort"}},
        {MW_SLOTS(IMW2CompClient), withUnknown({"MPPageManage"})},
        {MW_SLOTS(IConnectionPointContainer), withUnknown({"EnumConnectionPoints", "FindConnectionPoint"})},
        {MW_SLOTS(IEnumConnectionPoints), withUnknown({"Next", "Skip", "Reset", "Clone"})},
        {MW_SLOTS(IConnectionPoint), withUnknown({"GetConnectionInterface", "GetConnectionPointContainer",
                                                  "Advise", "Unadvise", "EnumConnections"})},
        {MW_SLOTS(IEnumConnections), withUnknown({"Next", "Skip", "Reset", "Clone"})},
    };
    return table;
}

TEST(SdkAbi, EveryMethodSitsInItsSlot)
{
    for (const SlotRow& row : slotTable()) {
        SCOPED_TRACE(row.name);
        // Whole name lists are compared, so a swap shows both names out of place. A slot reached
        // with no probe method shows as "(nothing)".
        EXPECT_EQ(row.walk(row.expected.size()), row.expected);
    }
}

// The base interfaces lead their derived tables: a component handed an IMPClientServices2 as
// IMPClientServices, or an IStream as ISequentialStream, calls the same slots.
TEST(SdkAbi, BaseInterfacesLeadTheDerivedTables)
{
    // Each pair of casts must give the same address: the base part starts where the derived
    // interface does, so both read the same table pointer and the base's slot numbers reach the
    // same entries.
    ProbeIMPClientServices2 services;
    IMPClientServices* base = &services;
    EXPECT_EQ(static_cast<void*>(base), static_cast<void*>(static_cast<IMPClientServices2*>(&services)));
    ProbeIStream stream;
    ISequentialStream* sequential = &stream;
    EXPECT_EQ(static_cast<void*>(sequential), static_cast<void*>(static_cast<IStream*>(&stream)));
    // IPersistStream is used here as an IPersist, so the base's methods must lead its table; the
    // slot table above puts GetClassID at slot 3 for IPersistStream.
    ProbeIPersistStream persist;
    IPersist* persistBase = &persist;
    EXPECT_EQ(static_cast<void*>(persistBase), static_cast<void*>(static_cast<IPersistStream*>(&persist)));
}

} // namespace
