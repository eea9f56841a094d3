#pragma once
// Which MIDI service the program uses, decided once per process, in this order:
//   1. MW2_MIDI_DRIVER = alsa | jack | virtual;
//   2. the service chosen in the program, kept in the preferences
//      ("/preferences/MIDI/service" = alsa | jack | virtual; absent: automatic), applied at
//      the next start. ALSA chosen where /dev/snd/seq does not open falls through to 3;
//      JACK chosen without a running server is kept (the driver joins the server when it
//      starts);
//   3. automatic: the ALSA sequencer when /dev/snd/seq opens, else JACK when a server
//      answers (none is started), else the built-in virtual service.
// The choice and its reason are shown to the user, so nobody wonders why no hardware port
// appears.

#include <QString>

#include <functional>

enum class TMIDIDriverKind { Alsa, Jack, Virtual };

struct TMIDIDriverChoice
{
    TMIDIDriverKind kind = TMIDIDriverKind::Virtual;
    QString reason;

    // "ALSA sequencer", "JACK" or "virtual MIDI service".
    QString name() const;
    // "MIDI: <name> (<reason>)", for the About box or the status bar.
    QString description() const;
};

// The environment variable that forces a driver.
inline constexpr const char* kMIDIDriverVariable = "MW2_MIDI_DRIVER";

// How the automatic choice looks at the machine; replaceable in tests.
struct TMIDIDriverProbes
{
    std::function<bool()> alsaOpens;   // /dev/snd/seq can be opened
    std::function<bool()> jackAnswers; // a JACK server is running
};
TMIDIDriverProbes systemMIDIDriverProbes();

// The preferences key of the chosen service, and its values.
inline constexpr const char* kMIDIServiceKey = "/preferences/MIDI/service";
QString midiServiceSetting(TMIDIDriverKind kind); // "alsa", "jack", "virtual"
// The service chosen in the preferences (empty: automatic); current preferences location.
QString storedMIDIService();
// Stores the choice for the next start; empty means automatic.
void storeMIDIService(const QString& service);

// The decision for a given MW2_MIDI_DRIVER value (empty: not set) and a service chosen in
// the preferences (empty: automatic).
TMIDIDriverChoice chooseMIDIDriver(const QString& requested, const QString& preferred,
                                   const TMIDIDriverProbes& probes);
TMIDIDriverChoice chooseMIDIDriver(const QString& requested, const TMIDIDriverProbes& probes);

// The process's choice, made on first use from the environment, the preferences and the
// machine.
const TMIDIDriverChoice& MIDIDriverInUse();
