#pragma once
// The far end of a MIDI link as a test plays it: a raw MIDI device (the other side of a
// virmidi port, or the gadget side of the emulated USB-MIDI device) read by a thread that
// collects every byte, and written in pieces at a chosen pace.

#include <alsa/asoundlib.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class TRawMidiPort
{
public:
    // Opens `device` ("hw:N,0") for reading and writing; valid() tells whether it worked.
    explicit TRawMidiPort(const std::string& device)
    {
        if (snd_rawmidi_open(&m_in, &m_out, device.c_str(), SND_RAWMIDI_NONBLOCK) < 0) {
            m_in = m_out = nullptr;
            return;
        }
        snd_rawmidi_params_t* params;
        snd_rawmidi_params_alloca(&params);
        if (snd_rawmidi_params_current(m_in, params) >= 0
            && snd_rawmidi_params_set_buffer_size(m_in, params, 256 * 1024) >= 0)
            snd_rawmidi_params(m_in, params);
        // virmidi drops what it is sent until its input has been read once.
        unsigned char dummy;
        [[maybe_unused]] const ssize_t n = snd_rawmidi_read(m_in, &dummy, 1);
        snd_rawmidi_nonblock(m_out, 0);
        m_reader = std::thread([this] { readLoop(); });
    }
    ~TRawMidiPort()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_in)
            snd_rawmidi_close(m_in);
        if (m_out)
            snd_rawmidi_close(m_out);
    }
    TRawMidiPort(const TRawMidiPort&) = delete;
    TRawMidiPort& operator=(const TRawMidiPort&) = delete;

    bool valid() const { return m_in && m_out; }

    // Writes `bytes` in pieces of `piece` bytes with `pause` after each; true when all went.
    bool write(const Bytes& bytes, size_t piece = 256,
               std::chrono::microseconds pause = std::chrono::microseconds(0))
    {
        for (size_t offset = 0; offset < bytes.size(); offset += piece) {
            const size_t n = std::min(piece, bytes.size() - offset);
            if (snd_rawmidi_write(m_out, bytes.data() + offset, n) != static_cast<ssize_t>(n))
                return false;
            if (pause.count() > 0)
                std::this_thread::sleep_for(pause);
        }
        return snd_rawmidi_drain(m_out) >= 0;
    }

    // True once at least `count` bytes arrived (bounded wait).
    bool waitBytes(size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_bytes.size() >= count; });
    }
    Bytes received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bytes;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.clear();
    }

private:
    void readLoop()
    {
        const int count = snd_rawmidi_poll_descriptors_count(m_in);
        std::vector<pollfd> fds(static_cast<size_t>(count));
        snd_rawmidi_poll_descriptors(m_in, fds.data(), static_cast<unsigned int>(count));
        unsigned char buffer[4096];
        while (!m_stop) {
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            const ssize_t n = snd_rawmidi_read(m_in, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bytes.insert(m_bytes.end(), buffer, buffer + n);
            m_changed.notify_all();
        }
    }

    snd_rawmidi_t* m_in = nullptr;
    snd_rawmidi_t* m_out = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_bytes;
};
