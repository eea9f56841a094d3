#pragma once
// Mixwarden's one sequencer client per process, named "Mixwarden". Every ALSA driver
// object makes its port on it; the registry keeps it alive too, because the client also
// listens to the system's announcements (System:Announce, client 0 port 1) and so sees
// ports come and go while the program runs.
//
// One receive thread polls the client. It hands each event for an input port to the driver
// that owns the port, handles announcements (the port directory is refreshed, every driver
// checks its link to its device, the watch is told) and turns an input overflow (ENOSPC:
// the kernel discarded the client's queue) or a queue that stays blocked into one problem
// report per incident, after which every input abandons the system-exclusive message it
// was receiving.
//
// The kernel input pool and input buffer are raised to the largest the kernel allows for a
// client (kInputPool cells), so one event of up to about 55 KB is received whole.
//
// Threads: acquire() and the driver registration on any thread (normally the GUI thread);
// send() on any thread, bounded in time; everything else on the receive thread.
// Lock order: m_driversLock -> a driver's own send lock -> m_sendLock.

#if MW_HAVE_ALSA

#include <alsa/asoundlib.h>

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class TAlsaMIDI;

class TAlsaSeqClient
{
public:
    static constexpr const char* kClientName = "Mixwarden";
    // The largest input pool the kernel grants a client, and a buffer that holds its
    // largest event.
    static constexpr int kInputPool = 2000;
    static constexpr size_t kInputBuffer = 64 * 1024 + 1024;
    // Longest time one send may take, waiting for room included.
    static constexpr std::chrono::milliseconds kSendTimeout{1000};
    // Reads in a row that find nothing although poll says readable: the queue is blocked.
    static constexpr int kBlockedRounds = 8;

    // The process's client, opened on first use; null without a sequencer. Holders keep it
    // open; it closes when the last holder lets go.
    static std::shared_ptr<TAlsaSeqClient> acquire();

    ~TAlsaSeqClient();
    TAlsaSeqClient(const TAlsaSeqClient&) = delete;
    TAlsaSeqClient& operator=(const TAlsaSeqClient&) = delete;

    snd_seq_t* handle() const { return m_seq; }
    int clientId() const { return m_clientId; }

    // A new port of this client named `name` (cut to what the sequencer keeps); -1 on
    // failure. `input` makes a writable port (events come in), else a readable one.
    int createPort(const QString& name, bool input);
    void deletePort(int port);

    // Input drivers receive the events of their port; output drivers are only told about
    // announcements. Unregistering waits for a delivery in progress.
    void registerInput(int port, TAlsaMIDI* driver);
    void registerOutput(TAlsaMIDI* driver);
    void unregister(TAlsaMIDI* driver);

    // Sends one event directly (no queue, no size limit of the library's output buffer).
    // Retries while the destination has no room, until `deadline`; false on any other
    // failure or when the deadline passes.
    bool send(snd_seq_event_t& event, std::chrono::steady_clock::time_point deadline);

    // Whether `sender` is subscribed to `dest` now.
    bool subscribed(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) const;

    // Incidents reported so far (diagnostics for tests).
    int overflowIncidents() const { return m_incidents; }

private:
    TAlsaSeqClient() = default;
    bool open();
    void receiveLoop();
    void handleAnnouncement(const snd_seq_event_t& event);
    void reportInputLoss(const char* why);

    snd_seq_t* m_seq = nullptr;
    int m_clientId = -1;
    int m_announcePort = -1;
    int m_wakeFd = -1;
    std::thread m_receiver;

    std::mutex m_driversLock;
    std::map<int, TAlsaMIDI*> m_inputs; // by our port number
    std::set<TAlsaMIDI*> m_outputs;

    std::timed_mutex m_sendLock; // the library's event encoding buffer is per handle
    int m_incidents = 0;         // receive thread
};

#endif // MW_HAVE_ALSA
