#pragma once
// The common part of every MIDI driver: one platform client per driver object, one input
// or one output port of it in use, 1-based port indices, paced sending, and the packet
// contract towards the parser. A concrete driver (ALSA sequencer, JACK, in-process virtual
// service) supplies the platform steps.
//
// Receiving: a driver hands every platform packet to dispatchPacket() on its receive
// thread. There the packetiser (TMIDIPacketiser.h) cuts the bytes into one message per
// packet, system-exclusive data in packets of its own, before the parser sees them; this
// is the contract between drivers and the transport, whatever the platform delivers.
// dispatchPacket() and closeInput() share one short lock, so once closeInput() has
// disconnected the source no packet is still being parsed when the pusher stops.
//
// Sending (thread rules):
//   - outputData() runs on the caller's thread; one caller at a time per driver object
//     (the host context object holds the port's lock around each send).
//   - Messages go out in pieces of at most TMIDIPacing::kPieceSize bytes, each handed to
//     the platform no sooner than the port's rate allows (TMIDIPacer.h). Between pieces
//     the sender sleeps exactly until the next one is due, holding no lock of the driver;
//     a whole send therefore takes about its wire time and never longer.
//   - setOutputPacing() and cancelOutput() may run on any thread. cancelOutput() makes a
//     sleeping send return false at once; the host calls it before releasing the port.
//   - sendPacket() (platform) must itself be bounded in time: it fails rather than wait
//     without limit for room in a platform buffer.
//   - Open and close run on the thread that requests or releases ports (the GUI thread).

#include "TMIDIPacer.h"
#include "TMIDIPacketiser.h"
#include "TMIDITransport.h"

#include <mutex>

class TMIDIDriver : public TMIDITransport
{
    Q_OBJECT
public:
    // Longest packet handed to the platform.
    static constexpr int kMaxPacketSize = 4096;

    explicit TMIDIDriver(QObject* parent = nullptr);
    // Concrete drivers call closeInput() and closeOutput() in their own destructors,
    // while their platform steps still exist.
    ~TMIDIDriver() override;

    bool openInput(int port, TMIDIReaderRefConInterface* receiver) override;
    void closeInput() override;
    bool openOutput(int port) override;
    void closeOutput() override;
    // Sends `status` (when not 0) and then `len` bytes of `data`, paced, in pieces of at
    // most TMIDIPacing::kPieceSize bytes; the status byte travels in the first. False
    // when a piece fails or the send was cancelled (the rest is not sent).
    bool outputData(int len, unsigned char* data, unsigned long status) override;
    // Sends one packet of `count` bytes at once, unpaced: the status byte and count - 1
    // bytes of data, or count bytes of data when status is 0.
    bool outputData2(int count, const unsigned char* data, unsigned long status);

    void setOutputPacing(const TMIDIPacing& pacing) override { m_pacer.setPacing(pacing); }
    TMIDIPacing outputPacing() const { return m_pacer.pacing(); }
    void cancelOutput() override { m_pacer.cancel(); }
    // The pacer, for an injected clock in tests and benchmarks.
    TMIDIPacer& pacer() { return m_pacer; }

    virtual bool hasClient() const = 0;
    bool inputConnected() const { return m_sourceConnected; }
    bool outputOpen() const { return m_destinationSet; }

protected:
    // Feeds one received platform packet, through the packetiser, to the parser (receive
    // thread). Empty packets are skipped, and so is everything that arrives while no input
    // is open.
    void dispatchPacket(int count, const unsigned char* bytes);
    // After the platform lost input (an overflow): forgets the packetiser's state and the
    // parser's open system-exclusive message, so no damaged message is delivered
    // (receive thread).
    void abandonInput();
    // Raw byte sources switch the packetiser to stream mode before opening the input.
    void setPacketMode(TMIDIPacketiser::Mode mode);

    // --- platform steps; indices are 0-based ---
    // Creates the input / output port once; later calls answer whether it exists.
    virtual bool ensureInputPort() = 0;
    virtual bool ensureOutputPort() = 0;
    // Finds and remembers source / destination number `index`; false if there is none.
    virtual bool selectSource(int index) = 0;
    virtual bool selectDestination(int index) = 0;
    // Connects the remembered source to the input port.
    virtual bool connectSource() = 0;
    // Disconnects the source if connected and forgets it.
    virtual void releaseSource() = 0;
    // Forgets the destination (and drops whatever link the platform keeps to it).
    virtual void releaseDestination() = 0;
    // Sends one packet of 1..kMaxPacketSize bytes to the destination; bounded in time.
    virtual bool sendPacket(const unsigned char* bytes, int count) = 0;

private:
    static void emitPacket(void* self, const unsigned char* bytes, int count);

    std::mutex m_readLock;
    bool m_feeding = false;          // guarded by m_readLock
    TMIDIPacketiser m_packetiser;    // guarded by m_readLock
    bool m_sourceConnected = false;  // open/close thread only
    bool m_destinationSet = false;   // open/close thread only
    TMIDIPacer m_pacer;
};
