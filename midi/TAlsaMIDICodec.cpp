/*
 * Translates between raw MIDI bytes and ALSA sequencer events using two ALSA MIDI event parsers:
 * an encoder fed one byte at a time, and a decoder that turns a sequencer event back into bytes.
 * System-exclusive data bypasses the encoder. nextEvent wraps runs of it as variable-length events
 * that point into the caller's bytes, and remembers across calls whether such a message is still
 * open. Call beginPacket at the start of each packet so that half-built channel messages do not
 * carry over; resetEncoder also forgets an open system-exclusive message.
 */
#include "TAlsaMIDICodec.h"

#if MW_HAVE_ALSA

namespace {
constexpr int kEncoderBuffer = 16;
} // namespace

TAlsaMIDICodec::TAlsaMIDICodec()
{
    // A failed allocation leaves the parser null; nextEvent and decodeEvent then skip encoding or
    // decoding instead of calling into it.
    if (snd_midi_event_new(kEncoderBuffer, &m_encoder) < 0)
        m_encoder = nullptr;
    if (snd_midi_event_new(kDecodeBufferSize, &m_decoder) < 0)
        m_decoder = nullptr;
    // Turns off running status in the decoder's output, so every decoded channel message carries
    // its own status byte.
    if (m_decoder)
        snd_midi_event_no_status(m_decoder, 1);
}

TAlsaMIDICodec::~TAlsaMIDICodec()
{
    if (m_encoder)
        snd_midi_event_free(m_encoder);
    if (m_decoder)
        snd_midi_event_free(m_decoder);
}

void TAlsaMIDICodec::resetEncoder()
{
    m_inSysEx = false;
    beginPacket();
}

void TAlsaMIDICodec::beginPacket()
{
    // Channel messages never span packets.
    if (m_encoder)
        snd_midi_event_reset_encode(m_encoder);
    m_haveStatus = false;
}

int TAlsaMIDICodec::nextEvent(const unsigned char* p, int len, snd_seq_event_t* event,
                              bool* produced)
{
    *produced = false;
    const unsigned char b = p[0];
    // 0xF0 begins a message; 0xF7 at the start of a packet outside a message begins a
    // continuation (an escaped message), which travels the same way.
    const bool begins = b == 0xF0 || (b == 0xF7 && !m_inSysEx && !m_haveStatus);
    // A data byte or 0xF7 continues an open message. For example, F0 43 10 F7 returns n = 4 and
    // closes the message. F0 43 90 returns n = 2 and also closes it, leaving 0x90 for the next
    // call.
    if (begins || (m_inSysEx && (b < 0x80 || b == 0xF7))) {
        m_inSysEx = true;
        int n = begins ? 1 : 0;
        bool ended = false;
        while (n < len && n < kMaxSysExEvent) {
            const unsigned char c = p[n];
            if (c == 0xF7) {
                ++n;
                ended = true;
                break;
            }
            if (c & 0x80) {
                // A real-time byte interrupts the message; any other status ends it.
                if (c < 0xF8)
                    ended = true;
                break;
            }
            ++n;
        }
        if (ended)
            m_inSysEx = false;
        snd_seq_ev_clear(event);
        event->type = SND_SEQ_EVENT_SYSEX;
        // The event points into p instead of holding a copy, so the caller's bytes must stay valid
        // until the event is sent.
        snd_seq_ev_set_variable(event, n, const_cast<unsigned char*>(p));
        *produced = true;
        return n;
    }

    if (b & 0x80) {
        if (b < 0xF8) {
            m_inSysEx = false;
            m_haveStatus = true;
        }
    } else if (!m_haveStatus) {
        return 1; // data bytes without a status byte in this packet are dropped
    }
    if (!m_encoder)
        return 1;
    snd_seq_ev_clear(event);
    // The encoder returns 1 only when a message is complete; partial messages stay inside it until
    // their last byte arrives.
    if (snd_midi_event_encode_byte(m_encoder, b, event) == 1)
        *produced = event->type != SND_SEQ_EVENT_NONE;
    return 1;
}

int TAlsaMIDICodec::decodeEvent(const snd_seq_event_t& event, unsigned char* buffer,
                                const unsigned char** bytes)
{
    *bytes = nullptr;
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE
            || !event.data.ext.ptr)
            return 0;
        *bytes = static_cast<const unsigned char*>(event.data.ext.ptr);
        return static_cast<int>(event.data.ext.len);
    }
    if (!m_decoder)
        return 0;
    const long n = snd_midi_event_decode(m_decoder, buffer, kDecodeBufferSize, &event);
    if (n <= 0)
        return 0;
    *bytes = buffer;
    return static_cast<int>(n);
}

#endif // MW_HAVE_ALSA
