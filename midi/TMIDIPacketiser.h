#pragma once
// Cuts received MIDI bytes into the packets the transport's parser expects: one message
// per packet, and system-exclusive data in packets that hold nothing else. The parser has
// no running status, takes a system-exclusive message to the last 0xF7 of its packet and
// reads every byte after a status as that status's data; a packet such as
// "90 F8 3C 40" or "F0 01 F7 F0 02 F7" would give it wrong events. Every driver hands
// what it receives through this, so the parser only ever sees:
//   - a channel message, whole (status and data bytes; running status restored);
//   - a system common message, whole;
//   - a real-time byte, alone (wherever it arrived, even inside another message);
//   - system-exclusive bytes: a piece beginning with 0xF0 (or 0xF7, see below), further
//     pieces of data bytes, the last one ending with 0xF7. A message cut off by another
//     status byte ends with its last data byte; the parser then closes it.
// Stray data bytes and a 0xF7 outside a message are dropped.
//
// Packet mode (drivers whose platform delivers packets: the virtual service, JACK, the
// ALSA event decoder): each feed() is one platform packet. A packet that begins with 0xF7
// outside a message starts a continuation message (event type 0x20000); a channel message
// cut off at the end of a packet is dropped and running status ends with the packet.
// Stream mode (raw byte sources): packet boundaries mean nothing.
//
// One receive thread per packetiser; no locking, no allocation.

#include <cstdint>

class TMIDIPacketiser
{
public:
    enum class Mode { Packets, Stream };
    // Longest piece of system-exclusive data handed on at once.
    static constexpr int kPieceSize = 4096;

    // Receives every packet made; `bytes` is valid during the call only.
    using Emit = void (*)(void* context, const unsigned char* bytes, int count);

    explicit TMIDIPacketiser(Mode mode = Mode::Packets) : m_mode(mode) {}

    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

    // Feeds received bytes; `emit` is called for every packet they complete.
    void feed(const unsigned char* bytes, int count, Emit emit, void* context);
    // Forgets everything: a partial message, running status and an open exclusive message.
    void reset();
    // Whether a system-exclusive message is open (its earlier pieces were handed on).
    bool inSysEx() const { return m_sysEx; }

    // Convenience for callers with a callable: feed(bytes, count, [&](p, n) { ... }).
    template <class F>
    void feed(const unsigned char* bytes, int count, F&& sink)
    {
        feed(bytes, count,
             [](void* context, const unsigned char* p, int n) { (*static_cast<F*>(context))(p, n); },
             &sink);
    }

private:
    void flushSysEx(Emit emit, void* context);
    void appendSysEx(unsigned char b, Emit emit, void* context);
    void startMessage(unsigned char status, int length);

    Mode m_mode;
    bool m_sysEx = false;
    unsigned char m_runningStatus = 0; // channel status for running status, or 0
    unsigned char m_message[3] = {};   // channel or system common message being assembled
    int m_messageLength = 0;           // bytes held in m_message
    int m_messageNeeded = 0;           // its whole length
    int m_pieceLength = 0;
    unsigned char m_piece[kPieceSize];
};
