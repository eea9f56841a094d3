#pragma once
// The Generic Synth Editor's controller panel, without widgets: the controls and their
// assignments (control change, NRPN or RPN, channel, range, name), the events that send a
// value, the reading of incoming control changes (NRPN and RPN put together from their four
// controllers), learn mode, and the saved form.
//
// A plain value type: the component guards its one panel with its own lock.

#include <kav/KAVRecords.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TControlKind : std::uint8_t { Control = 0, NRPN = 1, RPN = 2 };
enum class TControlStyle : std::uint8_t { Knob = 0, Slider = 1 };

struct TControlAssignment {
    static constexpr std::size_t kMaxName = 32; // bytes of UTF-8

    std::string name;
    TControlKind kind = TControlKind::Control;
    std::uint8_t channel = 0;  // 0..15
    std::uint16_t number = 0;  // controller 0..127, parameter 0..16383
    std::uint16_t minimum = 0; // the range the control moves in, within the kind's values
    std::uint16_t maximum = 127;
    std::uint16_t value = 0;   // minimum..maximum
    std::uint8_t group = 0;
    TControlStyle style = TControlStyle::Knob;

    friend bool operator==(const TControlAssignment&, const TControlAssignment&) = default;
};

// Reads exactly `count` bytes into `into`; false when they are not there.
using TControlReader = std::function<bool(std::uint8_t* into, std::size_t count)>;

class TControlPanel {
public:
    static constexpr std::size_t kMinControls = 16;
    static constexpr std::size_t kMaxControls = 32;
    static constexpr std::size_t kMaxGroups = 4;
    static constexpr std::uint16_t kNoParameter = 0x3FFF; // the "null" parameter number

    // 24 controls in three groups, on channel 1.
    static TControlPanel defaults();
    // 127 for a control change, 16383 for NRPN and RPN.
    static std::uint16_t kindMaximum(TControlKind kind);
    // The assignment with every field brought into its allowed range.
    static TControlAssignment normalized(TControlAssignment assignment);

    std::vector<std::string> groups;
    std::vector<TControlAssignment> controls;

    // Replaces an assignment (normalized); false for an index out of range.
    bool setAssignment(std::size_t index, const TControlAssignment& assignment);
    // Sets a value (clamped to the control's range); true when it changed.
    bool setValue(std::size_t index, int value);

    // The event that sends the control's value to `port`: a control change, or an NRPN or
    // RPN event (the host sends those as controllers 99/98 or 101/100, then 6 and 38). A
    // control whose range fits in 7 bits sends its value as the data entry MSB (LSB 0);
    // wider ranges send 14 bits.
    tagMPEVENT eventFor(std::size_t index, std::uint32_t port) const;

    struct TReceived {
        std::vector<std::size_t> changed; // controls whose value changed
        int learned = -1;                 // the control that learned its assignment
    };
    // One incoming event; only control changes are read. In learn mode the first complete
    // control change, NRPN or RPN becomes the learning control's assignment.
    TReceived receive(const tagMPEVENT& event);
    void startLearn(std::size_t index);
    void cancelLearn() { m_learning = -1; }
    int learning() const { return m_learning; }

    // Saved form "GSE2" (see ControlPanel.cpp). load() leaves the panel unchanged and
    // returns false when the data is damaged.
    std::vector<std::uint8_t> save(std::uint32_t port, const CFUUIDBytes& portIdentity) const;
    bool load(const TControlReader& read, std::uint32_t& port, CFUUIDBytes& portIdentity);
    // The form an earlier Generic Synth Editor saved ("GSE1": port, channel, the last value of
    // each of 128 controllers): the defaults, with the values of the controllers it knew.
    static constexpr std::size_t kEarlierSize = 4 + 4 + 1 + 128 + 16;
    bool loadEarlier(const std::uint8_t* bytes, std::size_t size, std::uint32_t& port);

private:
    // What the parameter-number controllers of one channel said last.
    struct TParameter {
        TControlKind kind = TControlKind::Control; // Control: none selected
        std::uint8_t msb = 0x7F, lsb = 0x7F;
        std::uint8_t valueMsb = 0;
    };
    void parameterValue(std::uint8_t channel, bool lsb, std::uint8_t data, TReceived& received);
    void assign(std::size_t index, TControlKind kind, std::uint8_t channel, std::uint16_t number, int value,
                TReceived& received);

    TParameter m_parameters[16];
    int m_learning = -1;
};
