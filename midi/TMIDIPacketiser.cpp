#include "TMIDIPacketiser.h"

namespace {

// Whole length of a message by its status byte (0xF0 and 0xF7 are variable).
int messageLength(unsigned char status)
{
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3; // program change, channel pressure: 2
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 2;
    case 0xF2: // song position
        return 3;
    default: // 0xF4, 0xF5 (undefined), 0xF6 (tune request)
        return 1;
    }
}

} // namespace

void TMIDIPacketiser::reset()
{
    m_sysEx = false;
    m_runningStatus = 0;
    m_messageLength = 0;
    m_messageNeeded = 0;
    m_pieceLength = 0;
}

void TMIDIPacketiser::startMessage(unsigned char status, int length)
{
    m_message[0] = status;
    m_messageLength = 1;
    m_messageNeeded = length;
}

void TMIDIPacketiser::flushSysEx(Emit emit, void* context)
{
    if (m_pieceLength > 0)
        emit(context, m_piece, m_pieceLength);
    m_pieceLength = 0;
}

void TMIDIPacketiser::appendSysEx(unsigned char b, Emit emit, void* context)
{
    if (m_pieceLength == kPieceSize)
        flushSysEx(emit, context);
    m_piece[m_pieceLength++] = b;
}

void TMIDIPacketiser::feed(const unsigned char* bytes, int count, Emit emit, void* context)
{
    if (!bytes || count <= 0 || !emit)
        return;
    for (int i = 0; i < count; ++i) {
        const unsigned char b = bytes[i];
        if (b >= 0xF8) {
            // Real time may come anywhere, even inside another message; it travels alone.
            emit(context, &b, 1);
            continue;
        }
        if (m_sysEx) {
            if (b < 0x80) {
                appendSysEx(b, emit, context);
                continue;
            }
            if (b == 0xF7) {
                appendSysEx(b, emit, context);
                flushSysEx(emit, context);
                m_sysEx = false;
                continue;
            }
            // Cut off by another status: hand on what there is; the parser closes it
            // when it meets that status in the next packet.
            flushSysEx(emit, context);
            m_sysEx = false;
        }
        const bool packetStart = i == 0 && m_mode == Mode::Packets;
        if (b == 0xF0 || (b == 0xF7 && packetStart)) {
            m_messageLength = 0;
            m_runningStatus = 0;
            m_sysEx = true;
            appendSysEx(b, emit, context);
            continue;
        }
        if (b == 0xF7) {
            // End of exclusive without a beginning: a system common byte all the same.
            m_runningStatus = 0;
            m_messageLength = 0;
            continue;
        }
        if (b & 0x80) {
            // A new status abandons any message still incomplete.
            m_runningStatus = b < 0xF0 ? b : 0;
            startMessage(b, messageLength(b));
        } else if (m_messageLength > 0) {
            m_message[m_messageLength++] = b;
        } else if (m_runningStatus) {
            startMessage(m_runningStatus, messageLength(m_runningStatus));
            m_message[m_messageLength++] = b;
        } else {
            continue; // data byte without a status
        }
        if (m_messageLength == m_messageNeeded) {
            emit(context, m_message, m_messageLength);
            m_messageLength = 0;
        }
    }
    if (m_mode == Mode::Packets) {
        m_messageLength = 0;
        m_runningStatus = 0;
    }
    if (m_sysEx)
        flushSysEx(emit, context);
}
