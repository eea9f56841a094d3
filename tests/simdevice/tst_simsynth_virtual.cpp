/*
 * Runs the simulated synth behind an in-process virtual MIDI service. It checks that the synth
 * registers one port in each direction and answers a dump request on its source. It also checks
 * that the ports are removed when the peer is destroyed. TCollector is the listener that receives
 * the answer; deliveries can reach it while the test thread is waiting, so its packet list is
 * guarded by a mutex.
 */
#include "TSimSynthVirtualPeer.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace NS_SimSynth;

namespace {
struct TCollector : TVirtualMIDIListener {
    std::mutex mutex;
    QList<QByteArray> packets;
    void virtualPackets(const QList<QByteArray>& list) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        packets += list;
    }
};
} // namespace

TEST(SimSynthVirtual, OffersItsPortsAndAnswersOnItsSource)
{
    TVirtualMIDIService service;
    TCollector collector;
    {
        TSimSynthVirtualPeer peer(service, QStringLiteral("Synth A"));
        ASSERT_EQ(service.numPorts(0), 1);
        ASSERT_EQ(service.numPorts(1), 1);
        EXPECT_EQ(service.portName(peer.sourceId()), QStringLiteral("Synth A"));
        // The destination reports the peer's own source as its partner, pairing the two ports.
        EXPECT_EQ(service.sourceOf(peer.destinationId()), peer.sourceId());
        ASSERT_TRUE(service.connect(peer.sourceId(), &collector));

        const TBytes request = dumpRequest(kDefaultDeviceID, 1);
        // In two packets, as a paced host sends it.
        ASSERT_TRUE(service.send(peer.destinationId(), request.data(), 3));
        ASSERT_TRUE(service.send(peer.destinationId(), request.data() + 3, int(request.size()) - 3));
        ASSERT_TRUE(service.waitIdle()); // the device heard it and queued its answer
        ASSERT_TRUE(service.waitIdle()); // the answer was delivered
        service.disconnect(peer.sourceId(), &collector);
        // Not held across disconnect: a delivery in progress takes it.
        std::lock_guard<std::mutex> lock(collector.mutex);
        ASSERT_EQ(collector.packets.size(), 1);
        const QByteArray& answer = collector.packets[0];
        const TBankDumpResult dump
            = readBankDump(reinterpret_cast<const std::uint8_t*>(answer.constData()), std::size_t(answer.size()));
        EXPECT_EQ(dump.bank, 1);
        EXPECT_EQ(dump.refusal, 0);
    }
    // Leaving the scope destroyed the peer, which takes both of its ports away.
    EXPECT_EQ(service.numPorts(0), 0);
    EXPECT_EQ(service.numPorts(1), 0);
}
