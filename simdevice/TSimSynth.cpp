/*
 * Simulates the device end of a MIDI link. receive() meters raw bytes through the input buffer
 * model and feeds the bytes that fit to a byte parser (takeByte). The parser tracks running status
 * and collects system-exclusive messages, and complete messages become memory changes, counter
 * updates and reply messages. Replies are gathered while m_mutex is held and passed to the output
 * function only after it is released, under m_outputMutex, in the order they were produced.
 */
#include "TSimSynth.h"

using namespace NS_SimSynth;

namespace {
// Program change (Cx) and channel pressure (Dx) carry one data byte and every other channel
// message carries two; m_status only ever holds 0x80–0xEF here.
int dataBytesOf(std::uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}
} // namespace

// Masked so both compare directly with the 7-bit device byte and the 4-bit channel nibble of
// incoming messages.
TSimSynth::TSimSynth(std::uint8_t deviceID, std::uint8_t channel)
    : m_deviceID(deviceID & 0x7F)
    , m_channel(channel & 0x0F)
    , m_memory(factoryMemory())
{
}

void TSimSynth::setOutput(TOutput output)
{
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_output = std::move(output);
}

TBytes TSimSynth::factoryMemory()
{
    TBytes memory(kMemorySize);
    for (int i = 0; i < kMemorySize; ++i)
        memory[i] = static_cast<std::uint8_t>((i * 37 + (i >> 8) * 11 + 5) & 0xFF);
    return memory;
}

TBytes TSimSynth::memory() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_memory;
}

void TSimSynth::setMemory(const TBytes& memory)
{
    // A buffer of the wrong size is ignored silently, which keeps the bank copies into m_memory in
    // bounds.
    if (memory.size() != static_cast<std::size_t>(kMemorySize))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_memory = memory;
}

std::uint8_t TSimSynth::controller(int number) const
{
    if (number < 0 || number > 127)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Memory bytes may use all eight bits, but a controller value is 7-bit, hence the mask.
    return m_memory[number] & 0x7F;
}

TSimSynth::TCounters TSimSynth::counters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The overflow figures live in m_input and are merged into the copy here.
    TCounters c = m_counters;
    c.overruns = m_input.overruns();
    c.lostBytes = m_input.lostBytes();
    c.inputHighWater = m_input.highWater();
    return c;
}

void TSimSynth::resetCounters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counters = TCounters{};
    m_input.resetCounters();
}

void TSimSynth::sendDump()
{
    std::vector<TBytes> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dumpBanks(0, kBanks - 1, out);
    }
    deliver(out);
}

void TSimSynth::receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point when)
{
    if (!bytes || count == 0)
        return;
    std::vector<TBytes> out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first `taken` bytes reach the parser; the rest overflowed the simulated buffer
        // and are lost.
        const std::size_t taken = m_input.arrive(count, when);
        for (std::size_t i = 0; i < taken; ++i)
            takeByte(bytes[i], out);
        // What did not fit is lost; a message it belonged to cannot be trusted.
        if (taken < count && m_inSysEx)
            m_sysexDamaged = true;
    }
    // Sent after m_mutex is released, so the output function runs without the state lock.
    deliver(out);
}

void TSimSynth::deliver(std::vector<TBytes>& out)
{
    if (out.empty())
        return;
    std::lock_guard<std::mutex> lock(m_outputMutex);
    // With no output function set, the replies are discarded.
    if (!m_output)
        return;
    for (const TBytes& message : out)
        m_output(message);
}

void TSimSynth::takeByte(std::uint8_t byte, std::vector<TBytes>& out)
{
    if (byte >= 0xF8)
        return; // real-time bytes may come between any two bytes
    if (byte == 0xF0) {
        if (m_inSysEx)
            ++m_counters.droppedMessages; // an unterminated message
        m_sysex.assign(1, byte);
        m_inSysEx = true;
        m_sysexDamaged = false;
        // A sysex start cancels running status, so data after the message needs a fresh status
        // byte.
        m_status = 0;
        return;
    }
    if (m_inSysEx) {
        if (byte == 0xF7) {
            m_sysex.push_back(byte);
            m_inSysEx = false;
            // A damaged message (lost input or longer than kMaxMessage) is counted as dropped and
            // never acted on.
            if (m_sysexDamaged)
                ++m_counters.droppedMessages;
            else
                takeSysEx(out);
            m_sysex.clear();
            return;
        }
        if (byte & 0x80) {
            // A status byte ends the message without its terminator: drop it, then parse
            // the byte as the start of what follows.
            ++m_counters.droppedMessages;
            m_inSysEx = false;
            m_sysex.clear();
        } else {
            // Past kMaxMessage, bytes are discarded and the message is only marked, so it is
            // dropped when its F7 arrives.
            if (m_sysex.size() >= kMaxMessage)
                m_sysexDamaged = true;
            else
                m_sysex.push_back(byte);
            return;
        }
    }
    if (byte & 0x80) {
        // After F1–F7, data bytes are ignored until a new channel status arrives.
        m_status = byte < 0xF0 ? byte : 0; // system common bytes cancel running status
        m_dataCount = 0;
        return;
    }
    if (!m_status)
        return;
    m_data[m_dataCount++] = byte;
    // m_status survives a complete message, so B0 07 64 07 50 yields two control changes, and the
    // second reuses B0.
    if (m_dataCount == dataBytesOf(m_status)) {
        takeChannelMessage();
        m_dataCount = 0;
    }
}

void TSimSynth::takeChannelMessage()
{
    ++m_counters.messages;
    if ((m_status & 0xF0) == 0xB0 && (m_status & 0x0F) == m_channel) {
        ++m_counters.controlChanges;
        // On the device's channel, B0 07 64 sets m_memory[7] to 0x64, which is why the first 128
        // memory bytes are the controllers.
        m_memory[m_data[0] & 0x7F] = m_data[1] & 0x7F;
    }
}

void TSimSynth::takeSysEx(std::vector<TBytes>& out)
{
    ++m_counters.messages;
    const std::uint8_t* m = m_sysex.data();
    const std::size_t size = m_sysex.size();
    // Identity Request: F0 7E <dev|7F> 06 01 F7
    if (size == 6 && m[1] == 0x7E && (m[2] == m_deviceID || m[2] == kAllDevices) && m[3] == 0x06 && m[4] == 0x01) {
        // Tested before addressedTo because the Identity Request uses the universal 7E header, not
        // the device's own.
        out.push_back(identityReply(m_deviceID));
        return;
    }
    if (!addressedTo(m, size, m_deviceID))
        return;
    switch (m[4]) {
    case kCmdDumpRequest:
        // Six bytes ask for every bank and seven name one bank; a bank out of range or any other
        // length gets no answer.
        if (size == 6)
            dumpBanks(0, kBanks - 1, out);
        else if (size == 7 && m[5] < kBanks)
            dumpBanks(m[5], m[5], out);
        break;
    case kCmdBankDump: {
        const TBankDumpResult dump = readBankDump(m, size);
        if (dump.refusal) {
            ++m_counters.banksRefused;
            // A refusal whose bank could not be read names bank 0.
            out.push_back(refusal(m_deviceID, dump.bank < 0 ? 0 : dump.bank, dump.refusal));
            break;
        }
        // readBankDump reports no refusal only for a bank below kBanks, so this copy stays inside
        // m_memory.
        std::copy(dump.data.begin(), dump.data.end(), m_memory.begin() + dump.bank * kBankSize);
        ++m_counters.banksAccepted;
        out.push_back(acknowledge(m_deviceID, dump.bank));
        break;
    }
    default:
        break;
    }
}

void TSimSynth::dumpBanks(int first, int last, std::vector<TBytes>& out) const
{
    // Runs with m_mutex held and emits one dump message per bank, from first to last inclusive.
    for (int bank = first; bank <= last; ++bank) {
        TBank data;
        std::copy(m_memory.begin() + bank * kBankSize, m_memory.begin() + (bank + 1) * kBankSize, data.begin());
        out.push_back(bankDump(m_deviceID, bank, data));
    }
}
