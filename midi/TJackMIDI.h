#pragma once
// MIDI driver on JACK: one JACK client per driver object, with a MIDI input port "in"
// and a MIDI output port "out" registered on first use.
//
// Nothing in the process callback allocates or blocks. Received events are copied into a
// lock-free ring (a length word, then the bytes) and a reader thread runs the parser;
// packets to send are queued in a second ring and written in the next cycle. A packet
// larger than the port buffer can take is written in pieces over several cycles (only
// system-exclusive data is ever that long).
//
// A server that shuts down is survived: a supervisor thread closes the dead client, says so
// once (reportJackServer), tries every kRejoinStepMs to join a server again, registers the
// same ports and links them to the same other ports as soon as those exist. Sends fail
// quickly while no server is there. The library does not always tell every client that the
// server went away; what one client of the process hears counts for all (jackServerEpoch).
// Port handles are re-checked before every use. A client whose server went away is never
// touched again (the library may free it). m_clientLock guards the client for every thread
// but the process callback, which only uses the port pointers (atomics) and the rings;
// every use also holds jackClientsLock() shared (lock order: m_clientLock, then that).

#if MW_HAVE_JACK

#include "TMIDIDriver.h"

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <semaphore.h>

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TJackMIDI : public TMIDIDriver
{
    Q_OBJECT
public:
    static constexpr size_t kRingSize = 1 << 16;
    // How long a sender waits for room in the send ring before giving up.
    static constexpr int kSendWaitMs = 1000;
    // How often a driver without a server tries to join one.
    static constexpr int kRejoinStepMs = 250;

    TJackMIDI();
    ~TJackMIDI() override;

    bool hasClient() const override;
    // Times a server was joined again after one went away; whether the links this driver
    // had are all back.
    int rejoins() const { return m_rejoins.load(); }
    bool linked() const { return m_linked.load(); }
    // This driver's client has no server: its own shutdown notice came, or another client
    // of the process heard that the server it joined went away. Any thread.
    bool serverGone() const;
    QString clientName() const;
    // Full names of the driver's ports (empty until registered).
    QString inputPortName() const;
    QString outputPortName() const;
    // Received events that found the ring full.
    unsigned droppedInput() const { return m_inDropped.load(std::memory_order_relaxed); }

protected:
    bool ensureInputPort() override;
    bool ensureOutputPort() override;
    bool selectSource(int index) override;
    bool selectDestination(int index) override;
    bool connectSource() override;
    void releaseSource() override;
    void releaseDestination() override;
    bool sendPacket(const unsigned char* bytes, int count) override;

private:
    static int processCallback(jack_nframes_t frames, void* self);
    // What the library's shutdown notice of one client sets; outlives the driver when the
    // client had to be left alone.
    struct TClientNotice
    {
        std::atomic<bool> gone{false};
        unsigned epoch = 0;
    };
    static void shutdownCallback(jack_status_t code, const char* reason, void* notice);
    // The client's notice came or another client heard its server went (m_clientLock held).
    bool clientGone() const;
    // A client that may be used: present and its server not gone (m_clientLock and the
    // shared jackClientsLock() held).
    bool usable() const;
    // The full name of one of the driver's ports, or empty when it has none or the
    // client has no server (m_clientLock held).
    QByteArray ownPortName(jack_port_t* port) const;
    void process(jack_nframes_t frames);
    void receiveIncoming(jack_nframes_t frames);
    void sendQueued(jack_nframes_t frames);
    void readerLoop();
    // Supervisor steps (m_clientLock held).
    bool joinServer();
    void leaveServer();
    bool relink();
    void superviseServer();

    mutable std::mutex m_clientLock;
    std::condition_variable m_supervise;
    std::thread m_supervisor;
    bool m_stopSupervisor = false; // under m_clientLock
    bool m_wantInput = false;      // ports to register again after a rejoin
    bool m_wantOutput = false;
    std::atomic<int> m_rejoins{0};
    std::atomic<bool> m_linked{true};
    jack_client_t* m_client = nullptr;
    TClientNotice* m_notice = nullptr; // of m_client
    QString m_clientName; // kept: a client without a server cannot be asked
    std::atomic<jack_port_t*> m_inPort{nullptr};
    std::atomic<jack_port_t*> m_outPort{nullptr};
    std::atomic<bool> m_serverGone{false};
    std::atomic<unsigned> m_epoch{0}; // jackServerEpoch() when the client joined
    QByteArray m_source;      // full name of the connected source
    QByteArray m_destination; // full name of the destination
    bool m_connected = false;
    bool m_destConnected = false;

    jack_ringbuffer_t* m_inRing = nullptr;  // process callback -> reader thread
    jack_ringbuffer_t* m_outRing = nullptr; // senders -> process callback
    std::mutex m_sendLock;                  // one writer of m_outRing at a time
    sem_t m_inSignal;
    bool m_semaphoreReady = false;
    std::atomic<bool> m_stopReader{false};
    std::atomic<unsigned> m_inDropped{0};
    std::thread m_reader;

    // Owned by the process callback: the packet being written, possibly over cycles.
    unsigned char m_rtPacket[TMIDIDriver::kMaxPacketSize];
    std::uint32_t m_rtLength = 0;
    std::uint32_t m_rtOffset = 0;
};

#endif // MW_HAVE_JACK
