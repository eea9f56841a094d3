#pragma once
// SimSynth: a fictional synthesizer that behaves like real MIDI hardware, for tests and
// for trying components without a device. It answers the Identity Request, sends its 16 KiB
// memory as bank dumps when asked, accepts bank dumps (checked, stored whole, acknowledged
// or refused), keeps the last value of every controller on its channel (the first 128 bytes
// of its memory are the controllers of the sound being edited), and takes its input through
// a 4 KiB buffer that drains at the DIN rate (TSimSynthInput), counting overruns.
// Message formats: TSimSynthProtocol.h.
//
// Threads: every method may be called from any thread; the state is guarded by one lock.
// What the device sends goes to the output function, in order, outside that lock, on the
// thread that called receive(). The output function is set before the device is used.

#include "TSimSynthInput.h"
#include "TSimSynthProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

class TSimSynth
{
public:
    using Clock = TSimSynthInput::Clock;
    using TOutput = std::function<void(const NS_SimSynth::TBytes& message)>;

    // Longest system-exclusive message the device collects; longer ones are dropped.
    static constexpr std::size_t kMaxMessage = 2048;

    struct TCounters {
        std::uint64_t messages = 0;       // complete messages taken in (all kinds)
        std::uint64_t banksAccepted = 0;
        std::uint64_t banksRefused = 0;
        std::uint64_t controlChanges = 0;
        std::uint64_t overruns = 0;       // from the input buffer
        std::uint64_t lostBytes = 0;
        std::uint64_t droppedMessages = 0; // damaged by an overrun, or too long
        std::size_t inputHighWater = 0;
    };

    explicit TSimSynth(std::uint8_t deviceID = NS_SimSynth::kDefaultDeviceID, std::uint8_t channel = 0);

    void setOutput(TOutput output);

    // Bytes arriving from the wire at `when`, in any pieces.
    void receive(const std::uint8_t* bytes, std::size_t count, Clock::time_point when = Clock::now());

    // The memory the device was made with: a fixed pattern using all eight bits.
    static NS_SimSynth::TBytes factoryMemory();
    NS_SimSynth::TBytes memory() const;
    void setMemory(const NS_SimSynth::TBytes& memory); // kMemorySize bytes, else ignored
    std::uint8_t controller(int number) const;
    std::uint8_t deviceID() const { return m_deviceID; }
    std::uint8_t channel() const { return m_channel; }
    TCounters counters() const;
    void resetCounters();

    // Sends every bank (as the device's own dump button would).
    void sendDump();

private:
    void takeByte(std::uint8_t byte, std::vector<NS_SimSynth::TBytes>& out);
    void takeSysEx(std::vector<NS_SimSynth::TBytes>& out);
    void takeChannelMessage();
    void dumpBanks(int first, int last, std::vector<NS_SimSynth::TBytes>& out) const;
    void deliver(std::vector<NS_SimSynth::TBytes>& out);

    const std::uint8_t m_deviceID;
    const std::uint8_t m_channel;
    mutable std::mutex m_mutex;
    std::mutex m_outputMutex; // keeps replies in order when two threads send
    TOutput m_output;
    TSimSynthInput m_input;
    NS_SimSynth::TBytes m_memory;
    TCounters m_counters;

    // Parser state.
    NS_SimSynth::TBytes m_sysex;
    bool m_inSysEx = false;
    bool m_sysexDamaged = false;
    std::uint8_t m_status = 0; // running status of channel messages
    std::uint8_t m_data[2] = {0, 0};
    int m_dataCount = 0;
};
