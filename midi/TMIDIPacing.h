#pragma once
// How fast bytes may leave one MIDI output port: a byte rate, or no limit. The default is
// the DIN wire rate (31,250 baud, 10 bits a byte); USB-native devices take far more.
// Kept per port identity in the preferences (TMIDIPortSpeeds.h) as "DIN MIDI",
// "USB, no limit" or a number of bytes per second.

#include <QString>

struct TMIDIPacing
{
    static constexpr int kDinRate = 3125;      // bytes per second on a DIN cable
    static constexpr int kPieceSize = 256;     // longest piece of one message handed over
    static constexpr int kMinRate = 100;       // a slower setting is taken as a mistake
    static constexpr int kMaxRate = 10000000;

    // The texts of the preferences and of the speed dialog.
    static const char* const kDinText;       // "DIN MIDI"
    static const char* const kUnlimitedText; // "USB, no limit"

    int bytesPerSecond = kDinRate; // 0: no limit

    static TMIDIPacing din() { return {}; }
    static TMIDIPacing unlimited() { return TMIDIPacing{0}; }
    // A rate inside [kMinRate, kMaxRate]; anything else is clamped into it.
    static TMIDIPacing rate(int bytesPerSecond);

    bool limited() const { return bytesPerSecond > 0; }
    bool isDin() const { return bytesPerSecond == kDinRate; }

    // "DIN MIDI", "USB, no limit" or the decimal rate.
    QString toSetting() const;
    // Reads what toSetting wrote (and a bare number); `ok` false, and DIN, for anything
    // else.
    static TMIDIPacing fromSetting(const QString& text, bool* ok = nullptr);
    // For people: "DIN MIDI (3125 bytes/s)", "USB, no limit", "12000 bytes/s".
    QString label() const;

    friend bool operator==(const TMIDIPacing& a, const TMIDIPacing& b)
    {
        return a.bytesPerSecond == b.bytesPerSecond;
    }
};
