// simsynth: SimSynth on the ALSA sequencer, so that components can be tried against a
// "device" on a real MIDI service. It offers one port (client and port named after --name)
// that other programs connect to in both directions; what it sends leaves at the DIN rate
// in pieces of 256 bytes, as from a real device.
//
//   simsynth [--name NAME] [--id DEVICE-ID] [--memory-out FILE] [--ready-file FILE]
//
// SIGINT / SIGTERM end it: it prints its counters ("overruns 0 ...") and, with
// --memory-out, writes its 16 KiB memory to FILE. --ready-file is written once the port
// exists (tests wait for it).

#include "TSimSynth.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

struct TOptions {
    std::string name = "SimSynth";
    int deviceID = NS_SimSynth::kDefaultDeviceID;
    std::string memoryOut;
    std::string readyFile;
};

bool parse(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (arg == "--name")
            options.name = value;
        else if (arg == "--id")
            options.deviceID = std::atoi(value.c_str()) & 0x7F;
        else if (arg == "--memory-out")
            options.memoryOut = value;
        else if (arg == "--ready-file")
            options.readyFile = value;
        else
            return false;
    }
    return true;
}

// Sends one message from the port to its subscribers, paced at the DIN rate.
void sendMessage(snd_seq_t* seq, int port, const NS_SimSynth::TBytes& message)
{
    constexpr std::size_t kPiece = 256;
    constexpr double kBytesPerSecond = 3125.0;
    for (std::size_t at = 0; at < message.size(); at += kPiece) {
        const std::size_t n = message.size() - at < kPiece ? message.size() - at : kPiece;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_ev_set_sysex(&ev, n, const_cast<std::uint8_t*>(message.data() + at));
        snd_seq_event_output_direct(seq, &ev);
        std::this_thread::sleep_for(std::chrono::duration<double>(n / kBytesPerSecond));
    }
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: simsynth [--name NAME] [--id DEVICE-ID] [--memory-out FILE] [--ready-file FILE]\n");
        return 2;
    }
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
        std::fprintf(stderr, "simsynth: no ALSA sequencer (/dev/snd/seq)\n");
        return 1;
    }
    snd_seq_set_client_name(seq, options.name.c_str());
    const int port = snd_seq_create_simple_port(
        seq, options.name.c_str(),
        SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
            | SND_SEQ_PORT_CAP_DUPLEX,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) {
        std::fprintf(stderr, "simsynth: cannot create the port\n");
        return 1;
    }
    snd_midi_event_t* decoder = nullptr;
    snd_midi_event_new(1024, &decoder);
    snd_midi_event_no_status(decoder, 1);

    TSimSynth device(static_cast<std::uint8_t>(options.deviceID));
    device.setOutput([&](const NS_SimSynth::TBytes& message) { sendMessage(seq, port, message); });

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("simsynth: client %d port %d \"%s\", device ID %d\n", snd_seq_client_id(seq), port,
                options.name.c_str(), options.deviceID);
    std::fflush(stdout);
    if (!options.readyFile.empty())
        if (FILE* f = std::fopen(options.readyFile.c_str(), "w")) {
            std::fprintf(f, "%d:%d\n", snd_seq_client_id(seq), port);
            std::fclose(f);
        }

    const int pollCount = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(static_cast<std::size_t>(pollCount));
    snd_seq_poll_descriptors(seq, fds.data(), pollCount, POLLIN);
    while (!g_stop) {
        if (poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        snd_seq_event_t* ev = nullptr;
        while (snd_seq_event_input(seq, &ev) >= 0 && ev) {
            const auto now = TSimSynth::Clock::now();
            if (ev->type == SND_SEQ_EVENT_SYSEX) {
                device.receive(static_cast<const std::uint8_t*>(ev->data.ext.ptr), ev->data.ext.len, now);
            } else {
                unsigned char bytes[16];
                const long n = snd_midi_event_decode(decoder, bytes, sizeof bytes, ev);
                if (n > 0)
                    device.receive(bytes, static_cast<std::size_t>(n), now);
            }
            if (snd_seq_event_input_pending(seq, 0) <= 0)
                break;
        }
    }

    const TSimSynth::TCounters c = device.counters();
    std::printf("overruns %llu lost %llu banks-accepted %llu banks-refused %llu messages %llu\n",
                static_cast<unsigned long long>(c.overruns), static_cast<unsigned long long>(c.lostBytes),
                static_cast<unsigned long long>(c.banksAccepted), static_cast<unsigned long long>(c.banksRefused),
                static_cast<unsigned long long>(c.messages));
    if (!options.memoryOut.empty())
        if (FILE* f = std::fopen(options.memoryOut.c_str(), "wb")) {
            const NS_SimSynth::TBytes memory = device.memory();
            std::fwrite(memory.data(), 1, memory.size(), f);
            std::fclose(f);
        }
    snd_midi_event_free(decoder);
    snd_seq_close(seq);
    return 0;
}
