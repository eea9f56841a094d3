// The Generic Synth Editor bundle as a host drives it: values heard, saved and sent on
// synchronization; its editor sends what the user moves, shows what the device sends and
// learns assignments; damaged saved data changes nothing.

#include "TSampleComponents.h"

#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Fixture: one Generic Synth Editor made from the sample folder, with the four interfaces the
// tests drive. It is connected to a recording output, so every event the editor sends can be
// inspected.
class PanelComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        synth = folder.create("Generic Synth Editor");
        ASSERT_NE(synth, nullptr);
        init = query<IMPInitialise>(synth);
        filter = query<IMPEventFilter>(synth);
        persist = query<IPersistStream>(synth);
        recall = query<IMPTotalRecall>(synth);
        // All four interfaces must be present before connecting. A null one ends SetUp here, and
        // TearDown then releases only the non-null ones.
        ASSERT_TRUE(init && filter && persist && recall);
        std::uint32_t flags = 0x40;
        ASSERT_EQ(init->MPConnect(nullptr, output, MPINIT_NORMAL, 0, &flags), S_OK);
    }
    void TearDown() override
    {
        // Queried interfaces are released first, and MPDisconnect comes before init's release. The
        // final zero count on output needs every editor connected to it to have let it go.
        for (IUnknown* i : std::initializer_list<IUnknown*>{filter, persist, recall})
            if (i)
                i->Release();
        if (init) {
            init->MPDisconnect();
            init->Release();
        }
        if (synth)
            synth->Release();
        EXPECT_EQ(output->Release(), 0u); // every editor gave its output reference back
    }

    // Saves without clearing the dirty flag and returns a copy of the bytes. Tests can then
    // compare state before and after a load without changing IsDirty.
    std::vector<std::uint8_t> saved()
    {
        auto* stream = new TMemoryStream;
        EXPECT_EQ(persist->Save(stream, false), S_OK);
        std::vector<std::uint8_t> bytes = stream->bytes;
        stream->Release();
        return bytes;
    }

    TSampleFolder folder;
    TRecordingOutput* output = new TRecordingOutput;
    IUnknown* synth = nullptr;
    IMPInitialise* init = nullptr;
    IMPEventFilter* filter = nullptr;
    IPersistStream* persist = nullptr;
    IMPTotalRecall* recall = nullptr;
};

} // namespace

TEST_F(PanelComponent, ValuesHeardAreSavedAndSentOnSynchronization)
{
    deliver(filter, controlEvent(0, 74, 99)); // Cutoff
    deliver(filter, controlEvent(0, 7, 111)); // Volume
    deliver(filter, controlEvent(3, 7, 1));   // another channel: not ours
    // Hearing values marks the panel changed. A Save with clearDirty true then resets IsDirty to
    // S_FALSE.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    auto* stream = new TMemoryStream;
    ASSERT_EQ(persist->Save(stream, true), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);

    // A second editor loads the saved panel and sends every value to the device.
    IUnknown* copy = folder.create("Generic Synth Editor");
    ASSERT_NE(copy, nullptr);
    IPersistStream* copyPersist = query<IPersistStream>(copy);
    ASSERT_EQ(copyPersist->Load(stream), S_OK);
    // Load must read the whole saved stream, leaving its position at the end.
    EXPECT_EQ(stream->pos, stream->bytes.size());
    IMPInitialise* copyInit = query<IMPInitialise>(copy);
    std::uint32_t flags = 0x40;
    ASSERT_EQ(copyInit->MPConnect(nullptr, output, MPINIT_NORMAL, 0, &flags), S_OK);
    IMPTotalRecall* copyRecall = query<IMPTotalRecall>(copy);
    // MPSynchronize with 1 succeeds and sends the loaded values through the shared output. The 24
    // recorded events start with Cutoff, controller 74, at the 99 heard before saving.
    ASSERT_EQ(copyRecall->MPSynchronize(1, nullptr, 0), S_OK);
    const std::vector<tagMPEVENT> sent = output->events();
    ASSERT_EQ(sent.size(), 24u);
    EXPECT_EQ(sent[0].type, MPEVENT_CONTROL);
    EXPECT_EQ(sent[0].data.bytes[0], 74);
    EXPECT_EQ(sent[0].data.bytes[1], 99);
    // Volume is found by controller number 7 rather than by position, so only its value is pinned.
    // 111 proves the channel 3 event with value 1 was not taken.
    const auto volume = std::find_if(sent.begin(), sent.end(), [](const tagMPEVENT& e) { return e.data.bytes[0] == 7; });
    ASSERT_NE(volume, sent.end());
    EXPECT_EQ(volume->data.bytes[1], 111);

    // Fetching from the device is not possible for a generic editor: a failure with a text.
    const HRESULT fetch = copyRecall->MPSynchronize(0, nullptr, 0);
    EXPECT_NE(fetch, S_OK);
    char16_t* text = nullptr;
    // MPGetErrorText turns the failing HRESULT into text. The caller owns the returned string and
    // frees it.
    EXPECT_EQ(copyRecall->MPGetErrorText(fetch, &text), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QString::fromUtf16(text), "The Generic Synth Editor cannot read data from the device.");
    std::free(text);

    // Each interface of the copy is released, with MPDisconnect before init's release, so
    // TearDown's output count can reach zero.
    copyRecall->Release();
    copyInit->MPDisconnect();
    copyInit->Release();
    copyPersist->Release();
    copy->Release();
    stream->Release();
}

TEST_F(PanelComponent, DamagedSavedDataChangesNothing)
{
    // One heard value makes the saved state differ from a fresh panel, so a load that partly
    // applied would show in the comparisons below.
    deliver(filter, controlEvent(0, 74, 5));
    const std::vector<std::uint8_t> before = saved();
    // Hand-made cases: empty data, two bytes, a different four-byte head, and the head that
    // EarlierSavedDataIsRead accepts followed by a single zero byte.
    std::vector<std::vector<std::uint8_t>> damaged = {{}, {'x', 'y'}, {'G', 'S', 'E', '2'}, {'G', 'S', 'E', '1', 0}};
    // Valid data cut short at lengths 4, 11, 18 and so on, every seventh byte, always shorter than
    // the full length.
    for (std::size_t n = 4; n < before.size(); n += 7)
        damaged.emplace_back(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(n));
    // Noise of full length: byte i is i*37+11 modulo 256, so i=7 gives 270, stored as 14. Its
    // first four bytes are the valid head, so parsing gets past the head check.
    std::vector<std::uint8_t> noise(before.size());
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::copy(before.begin(), before.begin() + 4, noise.begin());
    damaged.push_back(noise);
    for (const auto& bytes : damaged) {
        auto* stream = new TMemoryStream;
        stream->bytes = bytes;
        // Every load must fail with a negative HRESULT, with the size printed to tell the cases
        // apart. The panel's saved bytes must stay exactly as before.
        EXPECT_LT(persist->Load(stream), 0) << bytes.size();
        stream->Release();
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(PanelComponent, EarlierSavedDataIsRead)
{
    // The earlier layout is built by hand: a 4-byte head, 4 bytes, 1 byte, 128 one-byte values
    // starting at offset 9, then a 16-byte (128-bit) set.
    std::vector<std::uint8_t> earlier(4 + 4 + 1 + 128 + 16, 0);
    std::memcpy(earlier.data(), "GSE1", 4);
    // Controller 74 gets 42 at offset 9+74 = 83. Its bit is set in byte 9+128+74/8 = 146, bit 74%8
    // = 2.
    earlier[9 + 74] = 42;
    earlier[9 + 128 + 74 / 8] |= 1 << (74 % 8);
    auto* stream = new TMemoryStream;
    stream->bytes = earlier;
    ASSERT_EQ(persist->Load(stream), S_OK);
    stream->Release();
    // Sending to the device must put the value read from the earlier layout first.
    ASSERT_EQ(recall->MPSynchronize(1, nullptr, 0), S_OK);
    ASSERT_FALSE(output->events().empty());
    EXPECT_EQ(output->events()[0].data.bytes[1], 42);
}

TEST_F(PanelComponent, EditorSendsFollowsAndLearns)
{
    TOpenPage open(synth);
    ASSERT_TRUE(open.active);
    auto* cutoff = open.find<QDial>("control0");
    ASSERT_NE(cutoff, nullptr);
    // A fresh panel's first dial starts at 64.
    EXPECT_EQ(cutoff->value(), 64);

    // What the user sets goes to the device at once.
    cutoff->setValue(100);
    // A user change is sent with no timer in between, so the last recorded event is already CC 74
    // = 100.
    ASSERT_FALSE(output->events().empty());
    EXPECT_EQ(output->events().back().data.bytes[0], 74);
    EXPECT_EQ(output->events().back().data.bytes[1], 100);

    // What the device sends reaches the knob (through the editor's timer).
    output->clear();
    deliver(filter, controlEvent(0, 71, 33)); // Resonance
    auto* resonance = open.find<QDial>("control1");
    ASSERT_NE(resonance, nullptr);
    // Incoming values reach the dial through a timer, so the test polls with waitUntil rather than
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return resonance->value() == 33; }));
    EXPECT_EQ(open.find<QLabel>("value1")->text(), "33");
    EXPECT_TRUE(output->events().empty()); // shown, not sent back

    // Learn: select a control, press Learn, move something on the device.
    QTest::mouseClick(open.find<QPushButton>("select2"), Qt::LeftButton);
    auto* learn = open.find<QPushButton>("learn");
    QTest::mouseClick(learn, Qt::LeftButton);
    EXPECT_TRUE(learn->isChecked());
    // The device moves controller 30 on event channel 3. Learning takes the number, the channel
    // and the value, then turns Learn off.
    deliver(filter, controlEvent(3, 30, 90));
    EXPECT_TRUE(waitUntil([&] { return !learn->isChecked(); }));
    EXPECT_EQ(open.find<QSpinBox>("assignNumber")->value(), 30);
    // The spin box counts channels from 1, so event channel 3 shows as 4.
    EXPECT_EQ(open.find<QSpinBox>("assignChannel")->value(), 4);
    EXPECT_EQ(open.find<QDial>("control2")->value(), 90);

    // The learned assignment is what the control sends from now on.
    output->clear();
    open.find<QDial>("control2")->setValue(91);
    ASSERT_EQ(output->events().size(), 1u);
    // From now on the control sends with the learned assignment: event channel 3, controller 30.
    EXPECT_EQ(output->events()[0].channel, 3u);
    EXPECT_EQ(output->events()[0].data.bytes[0], 30);

    // An assignment typed in: NRPN 300 on channel 2.
    QTest::mouseClick(open.find<QPushButton>("select4"), Qt::LeftButton);
    auto* kind = open.find<QComboBox>("assignKind");
    kind->setCurrentIndex(1);
    // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to make the
    // editor take the new kind.
    emit kind->activated(1);
    // Channel 2 in the spin box becomes event channel 1 below.
    open.find<QSpinBox>("assignChannel")->setValue(2);
    open.find<QSpinBox>("assignNumber")->setValue(300);
    output->clear();
    open.find<QDial>("control4")->setValue(1000);
    ASSERT_EQ(output->events().size(), 1u);
    const tagMPEVENT nrpn = output->events()[0];
    EXPECT_EQ(nrpn.type, MPEVENT_NRPN);
    EXPECT_EQ(nrpn.channel, 1u);
    // NRPN number and value are split into 7-bit halves: 300 gives 2 and 44, and 1000 gives 7 and
    // 104.
    EXPECT_EQ(nrpn.data.bytes[0], 300 >> 7);
    EXPECT_EQ(nrpn.data.bytes[1], 300 & 0x7F);
    EXPECT_EQ(nrpn.data.bytes[2], 1000 >> 7);
    EXPECT_EQ(nrpn.data.bytes[3], 1000 & 0x7F);

    // All of it is in the Workspace's copy.
    EXPECT_EQ(persist->IsDirty(), S_OK);
    auto* stream = new TMemoryStream;
    ASSERT_EQ(persist->Save(stream, true), S_OK);
    IUnknown* copy = folder.create("Generic Synth Editor");
    IPersistStream* copyPersist = query<IPersistStream>(copy);
    ASSERT_EQ(copyPersist->Load(stream), S_OK);
    TOpenPage reopened(copy);
    EXPECT_EQ(reopened.find<QDial>("control2")->value(), 91);
    EXPECT_EQ(reopened.find<QDial>("control4")->value(), 1000);
    // The tooltip describes the learned assignment with the channel counted from 1.
    EXPECT_EQ(reopened.find<QPushButton>("select2")->toolTip(), "CC 30, channel 4, 0 to 127");
    copyPersist->Release();
    stream->Release();
    copy->Release();
}
