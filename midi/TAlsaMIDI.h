#pragma once
// MIDI driver on the ALSA sequencer. All driver objects of the process share one client,
// "Mixwarden" (TAlsaSeqClient); each open input or output gets a port of its own, named
// after the device it is linked to ("In from ..." / "Out to ..."), so a patchbay shows
// what it is.
//
// Ports are opened by their number in the port directory (TAlsaPortDirectory), which the
// driver turns into the device's current address by name. The port is *subscribed* to the
// device in both directions: a hardware port opens its device only when someone subscribes.
// When the device goes away the link is marked lost (sends fail at once) and the status
// bar is told; when a port of the same name comes back the driver subscribes again.
//
// Sends: each packet is encoded and written directly (no library output buffer, so no
// size limit there); the pieces and their pacing come from the shared driver layer. A
// send waits at most TAlsaSeqClient::kSendTimeout for room and then fails, releasing its
// lock.
//
// Receiving: the client's receive thread hands each event of this driver's port to
// receiveEvent(), which feeds its bytes to the parser (system-exclusive data piece by
// piece, as it arrives). After an overflow, inputLost() drops the system-exclusive
// message being collected, and pieces that continue it are discarded until a new message
// begins, so a damaged message is never delivered as if whole.

#if MW_HAVE_ALSA

#include "TAlsaMIDICodec.h"
#include "TAlsaOutputRoom.h"
#include "TMIDIDriver.h"

#include <alsa/asoundlib.h>

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class TAlsaSeqClient;

class TAlsaMIDI : public TMIDIDriver
{
    Q_OBJECT
public:
    TAlsaMIDI();
    ~TAlsaMIDI() override;

    bool hasClient() const override { return m_client != nullptr; }
    int clientId() const;
    int inputPortId() const { return m_inPort; }
    int outputPortId() const { return m_outPort; }
    // Whether the open port is linked to its device now (false while the device is away).
    bool linked() const { return m_linked.load(std::memory_order_acquire); }
    // The display name of the device this driver is opened on; empty when none.
    QString deviceName() const { return m_deviceName; }
    // The hardware buffer behind the destination (attached only for hardware ports);
    // read it on the open/close thread while no send runs.
    const TAlsaOutputRoom& outputRoom() const { return m_room; }

    // --- called by the shared client on its receive thread ---
    void receiveEvent(const snd_seq_event_t& event);
    // The input lost events: drop the system-exclusive message being received.
    void inputLost();
    // Ports came or went: see whether the device is still there, or back.
    void checkLink();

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
    bool selectDevice(int direction, int index);
    bool subscribe(const snd_seq_addr_t& device);
    void unsubscribe();
    void releaseDevice();
    bool writeEvent(snd_seq_event_t& event,
                    std::chrono::steady_clock::time_point deadline);

    std::shared_ptr<TAlsaSeqClient> m_client;
    int m_direction = -1; // 0 input, 1 output, -1 nothing open
    int m_index = -1;     // directory number of the device
    QString m_deviceName;
    int m_inPort = -1;
    int m_outPort = -1;

    // The device's address while linked; guarded by m_sendLock (read by sends, written on
    // open/close and by checkLink).
    snd_seq_addr_t m_device{};
    std::atomic<bool> m_linked{false};
    bool m_lost = false; // receive thread / open-close thread under the client's lock

    // client << 8 | port of the linked source, -1 if none: read by the receive thread.
    std::atomic<int> m_acceptFrom{-1};
    // Set by abandonInput: skip pieces of the damaged message (receive thread only).
    bool m_discardSysEx = false;

    TAlsaMIDICodec m_inCodec;  // receive thread only
    TAlsaMIDICodec m_outCodec; // under m_sendLock
    TAlsaOutputRoom m_room;    // under m_sendLock: the hardware buffer behind the destination
    std::mutex m_sendLock;
};

#endif // MW_HAVE_ALSA
