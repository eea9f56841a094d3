#pragma once
// The room left in the kernel's output buffer of a hardware MIDI port. A sequencer port of
// a MIDI device (snd-seq-midi: USB interfaces, sound cards) writes into a 4 KiB raw MIDI
// buffer that drains at the device's rate, and what does not fit is dropped with no word
// to the sender ("MIDI output buffer overrun"). Pacing keeps a paced port well inside it,
// but a port set to "USB, no limit" (or a rate above the device's) would overrun it; the
// driver therefore waits, before each event to such a port, until the buffer has room for
// it. The room is read from the kernel's report of the device
// (/proc/asound/card<c>/midi<d>, "Avail" of the output substream that is open).
//
// Thread: the sending thread (one per driver, under the driver's send lock).

#if MW_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <QString>

#include <chrono>

class TAlsaOutputRoom
{
public:
    // Finds the device behind sequencer port client:port; false (and nothing to wait
    // for) when the port is not a hardware MIDI port or the kernel's report is unreadable.
    bool attach(snd_seq_t* seq, int client, int port);
    void detach();
    bool attached() const { return !m_path.isEmpty(); }

    // Free bytes in the output buffer now and its size; -1 when unknown (the substream
    // is not open, or the report cannot be read).
    long avail() const;
    long bufferSize() const;

    // Waits until `bytes` fit (at most a whole buffer) or the deadline passes; true when
    // they fit or nothing is known to wait for.
    bool waitForRoom(long bytes, std::chrono::steady_clock::time_point deadline) const;

    // What the kernel reports for substream `subdevice` of a device (tests).
    static long parseField(const QByteArray& report, int subdevice, const char* field);

private:
    long read(const char* field) const;

    QString m_path;
    int m_subdevice = 0;
};

#endif // MW_HAVE_ALSA
