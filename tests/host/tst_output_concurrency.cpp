// Component output from several threads while the GUI thread closes and reopens the port,
// on the in-process virtual MIDI service; and event stamping from several inputs at once.

#include "THostTestSupport.h"

#include "MIDIDriverChoice.h"
#include "TAppMIDIIn.h"
#include "TVirtualMIDIService.h"

#include <kav/KAVInterfaces.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kSendNow = static_cast<_MPASYNC_MODE>(1);
// Four threads send while the test thread runs forty close and reopen cycles, and each cycle needs
// at least one new success and one new failure from them, so the totals checked at the end have
// lower bounds.
constexpr int kSenders = 4;
constexpr int kCycles = 40;

// Tallies the HRESULTs of concurrent MPOutput calls; the counters are atomic because every sender
// counts into this one object while the test thread reads it between cycles.
struct TSendCounts
{
    std::atomic<int> ok{0};
    std::atomic<int> failed{0};
    std::atomic<int> other{0};

    // Any result other than S_OK or E_FAIL goes to `other`, which the test requires to stay at
    // zero.
    void count(HRESULT hr)
    {
        if (hr == S_OK)
            ok.fetch_add(1);
        else if (hr == E_FAIL)
            failed.fetch_add(1);
        else
            other.fetch_add(1);
    }
};

// Waits (bounded) until `condition` holds; false on timeout.
template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout = 10s)
{
    // Spins with yield rather than sleeping; the deadline is checked only after the condition
    // failed, so a condition that already holds returns true even with a zero timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(OutputConcurrency, SendersMeetOpenOrClosedPortWhileTheGuiThreadReopensIt)
{
    // The service singleton and its per-port sent counters are consulted, so drivers other than
    // the virtual one skip the test instead of failing it.
    if (MIDIDriverInUse().kind != TMIDIDriverKind::Virtual)
        GTEST_SKIP() << "needs MW2_MIDI_DRIVER=virtual";
    TContextPtr context = makeContext();
    ASSERT_TRUE(context);
    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    // Index 0 of direction 1 is the port that requestPort(1, 1) opens below; ASSERT_GE rejects a
    // negative index.
    const int destination = service.portAt(1, 0); // platform output 1
    ASSERT_GE(destination, 0);
    // Waiting for idle keeps packets still queued from earlier work out of the baseline, so the
    // final difference counts only this test's accepted events.
    ASSERT_TRUE(service.waitIdle());
    const qint64 sentBefore = service.sentCount(destination);

    void* answer = nullptr;
    ASSERT_EQ(context->QueryInterface(IID_IMPAsyncOutput, &answer), S_OK);
    auto* output = static_cast<IMPAsyncOutput*>(answer);
    // The interface already exists before requestPort but rejects output with E_FAIL, the result
    // the senders must get while the port is closed.
    EXPECT_EQ(output->MPOutput(noteOn(1, 60), kSendNow), E_FAIL) << "not open yet";
    ASSERT_TRUE(context->requestPort(1, 1));

    TSendCounts counts;
    std::atomic<bool> stop{false};
    std::vector<std::future<void>> senders;
    for (int s = 0; s < kSenders; ++s) {
        // Everything but the sender index is captured by reference; every future is waited on
        // before the test returns, which keeps those references valid.
        senders.push_back(std::async(std::launch::async, [&, s] {
            // Senders start on keys 0, 16, 32 and 48, and the 0x7F mask wraps 127 back to 0, so
            // every key stays in 0..127.
            std::uint8_t key = static_cast<std::uint8_t>(s * 16);
            while (!stop.load()) {
                counts.count(output->MPOutput(noteOn(1, key), kSendNow));
                key = static_cast<std::uint8_t>((key + 1) & 0x7F);
            }
        }));
    }

    // Each cycle closes and reopens the port once the senders got through at least once.
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // A fresh success before closing proves the previous reopen reached the senders, and a
        // fresh failure after closing proves they met the closed port; without both waits a cycle
        // could pass with no sender ever seeing either state.
        const int okBefore = counts.ok.load();
        ASSERT_TRUE(waitFor([&] { return counts.ok.load() > okBefore; })) << "cycle " << cycle;
        context->releasePort(1, 1);
        EXPECT_FALSE(context->isPortActive(1, 1));
        const int failedBefore = counts.failed.load();
        ASSERT_TRUE(waitFor([&] { return counts.failed.load() > failedBefore; })) << "cycle " << cycle;
        ASSERT_TRUE(context->requestPort(1, 1));
    }
    // A sender that does not return within ten seconds is reported as stuck, which is how a lock
    // left held across a close or reopen shows up.
    stop.store(true);
    for (auto& sender : senders)
        ASSERT_EQ(sender.wait_for(10s), std::future_status::ready) << "a sender is stuck on a lock";

    EXPECT_EQ(counts.other.load(), 0);
    // Each of the 40 cycles waited for at least one new failure, so failed is at least kCycles.
    EXPECT_GE(counts.failed.load(), kCycles);

    // Every accepted event went out through a live endpoint, one packet each.
    ASSERT_TRUE(service.waitIdle());
    // Equality, not a bound: an S_OK without a packet, or a packet without an S_OK, breaks it.
    EXPECT_EQ(service.sentCount(destination) - sentBefore, counts.ok.load());

    // No lock was left held: the port can be closed, and output fails while it is closed
    // and works again after reopening, from this thread and from another.
    context->releasePort(1, 1);
    // The check runs on this thread and on a new one; a call blocked on a lock would run out the
    // ten-second wait instead of returning.
    EXPECT_EQ(output->MPOutput(noteOn(1, 60), kSendNow), E_FAIL);
    auto closed = std::async(std::launch::async, [&] { return output->MPOutput(noteOn(1, 61), kSendNow); });
    ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(closed.get(), E_FAIL);
    ASSERT_TRUE(context->requestPort(1, 1));
    auto open = std::async(std::launch::async, [&] { return output->MPOutput(noteOn(1, 62), kSendNow); });
    ASSERT_EQ(open.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(open.get(), S_OK);

    output->Release();
}

TEST(OutputConcurrency, SendersOnDifferentPortsDoNotBlockEachOther)
{
    // The endpoint factory makes every opened port use a driver that writes into `log`, so what
    // each port sent can be counted afterwards.
    auto log = std::make_shared<TDriverLog>();
    TContextPtr context = makeContext();
    context->setEndpointFactory(loggedDrivers(log));
    ASSERT_TRUE(context->requestPort(1, 1));
    ASSERT_TRUE(context->requestPort(1, 2));

    std::vector<std::future<int>> senders;
    // Two senders per port, 500 notes each; every call must succeed, so each port's log needs
    // exactly 2 * 500 = 1000 matching entries.
    for (std::uint32_t port : {1u, 2u, 1u, 2u}) {
        senders.push_back(std::async(std::launch::async, [&, port] {
            int ok = 0;
            for (int i = 0; i < 500; ++i)
                ok += context->asyncOutput()->MPOutput(noteOn(port, 60), kSendNow) == S_OK;
            return ok;
        }));
    }
    for (auto& sender : senders) {
        ASSERT_EQ(sender.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(sender.get(), 500);
    }
    const auto entries = log->snapshot();
    // Exact counts per port show no send was lost and none went out through the other port's
    // driver.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "sent out 1 144"), 1000);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "sent out 2 144"), 1000);
}

TEST(EventStamping, EventsOfSeveralInputsGetDistinctNumbers)
{
    constexpr int kInputs = 3;
    constexpr int kNotes = 300;
    auto log = std::make_shared<TDriverLog>();
    TFakeOwner owner;
    TRecordingFilter filter;
    owner.filters = {&filter};
    TContextPtr context = makeContext();
    context->setEndpointFactory(loggedDrivers(log));
    context->setOwner(&owner);
    // Direction 0 is input here; all three inputs are opened before any feeding so every feeder
    // finds its endpoint.
    for (std::uint32_t port = 1; port <= kInputs; ++port)
        ASSERT_TRUE(context->requestPort(0, port));

    std::vector<std::future<void>> feeders;
    for (std::uint32_t port = 1; port <= kInputs; ++port) {
        // The transport is cast to TFakeDriver, which relies on the logging factory creating that
        // type.
        auto* driver = static_cast<TFakeDriver*>(context->inputEndpoint(port)->transport());
        // Only the driver pointer is captured; the three feeders push 300 messages each at the
        // same time, the key running through i & 0x7F.
        feeders.push_back(std::async(std::launch::async, [driver] {
            for (int i = 0; i < kNotes; ++i)
                driver->feed({0x90, static_cast<std::uint8_t>(i & 0x7F), 1});
        }));
    }
    for (auto& feeder : feeders)
        ASSERT_EQ(feeder.wait_for(10s), std::future_status::ready);
    // The feeders having returned does not by itself mean the filter was called, so the test waits
    // for all 3 * 300 = 900 calls.
    ASSERT_TRUE(filter.waitCalls(kInputs * kNotes));

    // The set drops duplicates, so a size of 900 means no two events from any of the inputs share
    // an eventNumber.
    std::set<std::uint64_t> numbers;
    for (const auto& call : filter.calls())
        numbers.insert(call.event.eventNumber);
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kInputs * kNotes));
}

} // namespace
