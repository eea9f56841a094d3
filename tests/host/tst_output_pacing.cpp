// Output speeds: the stored speed of a port identity reaches the port's driver when it
// opens and when the settings change; releasing a port cancels a paced dump in progress.

#include "THostTestSupport.h"

#include "MIDIDriverChoice.h"
#include "TMIDIPortSpeeds.h"
#include "TMIDIPortSettings.h"
#include "TVirtualMIDI.h"
#include "TVirtualMIDIService.h"

#include <kav/KAVInterfaces.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kSendNow = static_cast<_MPASYNC_MODE>(1);

TEST(OutputPacing, StoredSpeedFollowsThePortIdentity)
{
    if (MIDIDriverInUse().kind != TMIDIDriverKind::Virtual)
        GTEST_SKIP() << "needs MW2_MIDI_DRIVER=virtual";
    TContextPtr context = makeContext();
    ASSERT_TRUE(context);
    // Raw pointers are kept in creation order, so drivers[i] is the driver of the i-th port
    // opened.
    std::vector<TVirtualMIDI*> drivers; // owned by the endpoints
    context->setEndpointFactory([&drivers]() -> TMIDITransport* {
        drivers.push_back(new TVirtualMIDI(TVirtualMIDIService::instance()));
        return drivers.back();
    });
    TMIDIPortAccessor* registry = context->portAccessor();
    ASSERT_NE(registry, nullptr);
    QList<QUuid> ids;
    // Fills ids with the identities the registry knows in direction 1; two are needed to give them
    // different speeds.
    registry->qUuids(1, ids);
    ASSERT_GE(ids.size(), 2);

    TMIDIPortSpeeds::store(ids[0], TMIDIPacing::unlimited());
    // The rate is kept under the identity's key as the decimal string "31250".
    TMIDIPortSpeeds::store(ids[1], TMIDIPacing::rate(31250));
    // Kept under the identity, readable by a fresh settings object.
    EXPECT_EQ(NS_Utilities::setNewPath()->value(TMIDIPortSpeeds::key(ids[1])).toString(), QStringLiteral("31250"));

    // ids[1] is opened first, so drivers[0] belongs to the 31250 port and drivers[1] to the
    // unlimited one; each driver gets its speed from the store as its port opens.
    ASSERT_TRUE(context->requestPort(1, static_cast<std::uint32_t>(registry->portID(ids[1]))));
    ASSERT_TRUE(context->requestPort(1, static_cast<std::uint32_t>(registry->portID(ids[0]))));
    ASSERT_EQ(drivers.size(), 2u);
    EXPECT_EQ(drivers[0]->outputPacing(), TMIDIPacing::rate(31250));
    EXPECT_EQ(drivers[1]->outputPacing(), TMIDIPacing::unlimited());

    // Back to DIN (stored as no entry), seen by the open port at the next refresh.
    TMIDIPortSpeeds::store(ids[0], TMIDIPacing::din());
    EXPECT_FALSE(NS_Utilities::setNewPath()->contains(TMIDIPortSpeeds::key(ids[0])));
    context->refreshOutputPacing();
    EXPECT_EQ(drivers[1]->outputPacing(), TMIDIPacing::din());
    EXPECT_EQ(drivers[0]->outputPacing(), TMIDIPacing::rate(31250));

    // An unreadable entry means DIN.
    NS_Utilities::setNewPath()->setValue(TMIDIPortSpeeds::key(ids[1]), QStringLiteral("warp"));
    context->refreshOutputPacing();
    EXPECT_EQ(drivers[0]->outputPacing(), TMIDIPacing::din());
    TMIDIPortSpeeds::store(ids[1], TMIDIPacing::din());
}

TEST(OutputPacing, ReleasingThePortCancelsAPacedDump)
{
    if (MIDIDriverInUse().kind != TMIDIDriverKind::Virtual)
        GTEST_SKIP() << "needs MW2_MIDI_DRIVER=virtual";
    TContextPtr context = makeContext();
    ASSERT_TRUE(context);
    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    const int destination = service.portAt(1, 0);
    // At DIN speed 65535 bytes take about 65535 / 3125 ≈ 21 s (10 bits per byte at 31250 baud),
    // far longer than any wait in this test.
    ASSERT_TRUE(context->requestPort(1, 1)); // DIN: the dump below takes 21 s on the wire

    void* answer = nullptr;
    ASSERT_EQ(context->QueryInterface(IID_IMPAsyncOutput, &answer), S_OK);
    auto* output = static_cast<IMPAsyncOutput*>(answer);
    std::vector<std::uint8_t> body(65535, 0x11);
    // 0xF7 is the end-of-exclusive byte that closes a SysEx message.
    body.back() = 0xF7;
    tagMPEVENT dump{};
    dump.type = MPEVENT_SYSEX;
    dump.port = 1;
    dump.length = static_cast<std::uint32_t>(body.size());
    dump.data.ptr = body.data();

    const qint64 before = service.sentCount(destination);
    auto sending = std::async(std::launch::async, [&] { return output->MPOutput(dump, kSendNow); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Two packets at the destination show the paced dump is on the wire, so the release below
    // lands in the middle of it.
    while (service.sentCount(destination) < before + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(service.sentCount(destination), before + 2) << "the dump did not start";

    // The release runs on its own thread, so if it waited for the dump the ten-second wait reports
    // it instead of hanging the test.
    auto releasing = std::async(std::launch::async, [&] { context->releasePort(1, 1); });
    ASSERT_EQ(releasing.wait_for(10s), std::future_status::ready) << "release waited for the dump";
    ASSERT_EQ(sending.wait_for(10s), std::future_status::ready);
    // The interrupted dump returns E_FAIL, and fewer than 256 packets went out, far short of the
    // whole dump.
    EXPECT_EQ(sending.get(), E_FAIL);
    EXPECT_LT(service.sentCount(destination) - before, 256);
    EXPECT_FALSE(context->isPortActive(1, 1));
    output->Release();
}

} // namespace
