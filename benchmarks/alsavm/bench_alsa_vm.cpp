// ALSA against a real kernel, in the VM lane (tests/alsavm/run.sh passes the devices):
//
//   din        a 65,536-byte SysEx to the emulated USB-MIDI device at the DIN rate: time
//              from the send to the last byte at the device, against the wire time
//              (65,536 bytes at 3,125 bytes/s); the bytes must arrive identical.
//   no limit   the same with the port's speed at "USB, no limit": the driver waits for room
//              in the port's 4 KiB kernel buffer before each piece (TAlsaOutputRoom), so the
//              dump goes as fast as the device drains it. Reported, not judged (the lane's
//              kernel-log check counts any overrun).
//   input p99  note-ons from a sequencer client through the driver's input (kernel, receive
//              thread, parser, ring, pusher) to the receiver, against a bare two-thread
//              hand-off (mutex and wait condition) with the same pacing; p50/p99 latency.
//
// Prints one line per figure and the ratios; exits 1 when the DIN dump arrives damaged or
// its ratio exceeds 1.05, or input events are lost.

#include "TAlsaMIDI.h"
#include "TMIDIPacing.h"
#include "TRawMidiPort.h"
#include "TSystemPortLists.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDumpSize = 65536;
constexpr int kLatencyEvents = 2000;
constexpr auto kLatencyPace = 1ms;

Bytes dump()
{
    Bytes message(kDumpSize);
    std::uint32_t x = 777;
    for (auto& b : message) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>((x >> 16) & 0x7F);
    }
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

int portNumber(int direction, const QString& name)
{
    TAlsaMIDIPortAccessor ports;
    for (int i = 0; i < ports.getNumPorts(direction); ++i)
        if (ports.identifierForIndex(direction, i) == name)
            return i + 1;
    return 0;
}

struct TDumpResult
{
    double seconds = 0;
    bool identical = false;
};

// Sends the dump to the USB device at `pacing` and waits for its last byte at the gadget.
TDumpResult sendDump(const std::string& gadgetRaw, int port, const TMIDIPacing& pacing)
{
    TDumpResult result;
    TRawMidiPort gadget(gadgetRaw);
    TAlsaMIDI out;
    if (!gadget.valid() || !out.openOutput(port))
        return result;
    out.setOutputPacing(pacing);
    Bytes message = dump();
    const auto start = Clock::now();
    const bool sent = out.outputData(kDumpSize - 1, message.data() + 1, message[0]);
    // Twice the wire time at the port's rate, at least ten seconds: bytes lost in the kernel
    // never arrive, so the wait must end.
    const auto limit = std::max<std::chrono::milliseconds>(
        10s, std::chrono::duration_cast<std::chrono::milliseconds>(2 * TMIDIPacer::wireTime(kDumpSize, pacing)));
    const bool arrived = gadget.waitBytes(message.size(), limit);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.identical = sent && arrived && gadget.received() == message;
    return result;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
}

// A receiver that notes when each note-on arrives (pusher thread).
class TTimedReceiver : public TMIDIReaderRefConInterface
{
public:
    explicit TTimedReceiver(std::vector<Clock::time_point>& arrivals) : m_arrivals(arrivals) {}
    void midiIn(tagMPEVENT* event) override
    {
        if (event->type != MPEVENT_NOTEON)
            return;
        const int i = event->data.bytes[0] | (event->data.bytes[1] << 7);
        if (i < static_cast<int>(m_arrivals.size()))
            m_arrivals[static_cast<size_t>(i)] = Clock::now();
        m_count.fetch_add(1);
    }
    int count() const { return m_count.load(); }

private:
    std::vector<Clock::time_point>& m_arrivals;
    std::atomic<int> m_count{0};
};

// Latencies (us) of note-ons sent by a sequencer client of this process to the driver.
std::vector<double> alsaInputLatencies()
{
    std::vector<double> latencies;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
        return latencies;
    snd_seq_set_client_name(seq, "Latency bench");
    const int source = snd_seq_create_simple_port(seq, "Notes", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    const int port = portNumber(0, QStringLiteral("Latency bench:Notes"));
    std::vector<Clock::time_point> sent(kLatencyEvents), arrived(kLatencyEvents);
    {
        TAlsaMIDI in;
        TTimedReceiver receiver(arrived);
        if (source >= 0 && port > 0 && in.openInput(port, &receiver)) {
            for (int i = 0; i < kLatencyEvents; ++i) {
                snd_seq_event_t event;
                snd_seq_ev_clear(&event);
                snd_seq_ev_set_source(&event, source);
                snd_seq_ev_set_subs(&event);
                snd_seq_ev_set_direct(&event);
                snd_seq_ev_set_noteon(&event, 0, i & 0x7F, (i >> 7) & 0x7F);
                sent[static_cast<size_t>(i)] = Clock::now();
                snd_seq_event_output_direct(seq, &event);
                std::this_thread::sleep_for(kLatencyPace);
            }
            for (int k = 0; k < 500 && receiver.count() < kLatencyEvents; ++k)
                std::this_thread::sleep_for(10ms);
        }
    }
    snd_seq_close(seq);
    for (int i = 0; i < kLatencyEvents; ++i)
        if (arrived[static_cast<size_t>(i)] > sent[static_cast<size_t>(i)])
            latencies.push_back(std::chrono::duration<double, std::micro>(arrived[static_cast<size_t>(i)]
                                                                          - sent[static_cast<size_t>(i)]).count());
    return latencies;
}

// The same pacing through a bare hand-off: one thread posts, another waits and takes.
std::vector<double> bareHandOffLatencies()
{
    std::mutex mutex;
    std::condition_variable ready;
    std::vector<Clock::time_point> posted;
    std::vector<double> latencies;
    bool done = false;
    size_t taken = 0;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return done || taken < posted.size(); });
            while (taken < posted.size())
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - posted[taken++]).count());
            if (done)
                return;
        }
    });
    for (int i = 0; i < kLatencyEvents; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back(Clock::now());
        }
        ready.notify_one();
        std::this_thread::sleep_for(kLatencyPace);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ready.notify_one();
    consumer.join();
    return latencies;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* raw = std::getenv("MW_VM_GADGET_RAW");
    const char* name = std::getenv("MW_VM_USB_PORT");
    if (!raw || !name) {
        std::printf("bench_alsa_vm: run it in the VM lane (MW_VM_GADGET_RAW, MW_VM_USB_PORT)\n");
        return 1;
    }
    const int port = portNumber(1, QString::fromLocal8Bit(name));
    if (port <= 0) {
        std::printf("bench_alsa_vm: no port %s\n", name);
        return 1;
    }
    const double wire = static_cast<double>(kDumpSize) / TMIDIPacing::kDinRate;
    const TDumpResult din = sendDump(raw, port, TMIDIPacing::din());
    const TDumpResult fast = sendDump(raw, port, TMIDIPacing::unlimited());
    std::printf("dump 65536 B, DIN rate:  %.3f s, wire time %.3f s, ratio %.4f, %s\n", din.seconds, wire,
                din.seconds / wire, din.identical ? "identical" : "DAMAGED");
    std::printf("dump 65536 B, no limit:  %.3f s, ratio to DIN wire time %.4f, %s\n", fast.seconds,
                fast.seconds / wire, fast.identical ? "identical" : "DAMAGED");

    const std::vector<double> alsa = alsaInputLatencies();
    const std::vector<double> bare = bareHandOffLatencies();
    const double alsa50 = percentile(alsa, 0.50), alsa99 = percentile(alsa, 0.99);
    const double bare50 = percentile(bare, 0.50), bare99 = percentile(bare, 0.99);
    std::printf("input note-on latency, ALSA driver:   %zu of %d, p50 %.1f us, p99 %.1f us\n", alsa.size(),
                kLatencyEvents, alsa50, alsa99);
    std::printf("input note-on latency, bare hand-off: %zu of %d, p50 %.1f us, p99 %.1f us\n", bare.size(),
                kLatencyEvents, bare50, bare99);
    std::printf("input p99 ratio ALSA / bare hand-off: %.2f (p50 %.2f)\n", bare99 > 0 ? alsa99 / bare99 : 0.0,
                bare50 > 0 ? alsa50 / bare50 : 0.0);
    const bool ok = din.identical && din.seconds / wire <= 1.05
        && alsa.size() == static_cast<size_t>(kLatencyEvents);
    std::printf("bench_alsa_vm: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
