#pragma once
// The speed setting of each system output port, kept with the port's identity in the
// preferences: "/preferences/SystemPorts/Output/portSpeeds/<identity>" = "DIN MIDI",
// "USB, no limit" or a number of bytes per second (TMIDIPacing.h). A port without an
// entry, or with an unreadable one, runs at the DIN rate. GUI thread (the speed dialog and
// the host context object opening ports).

#include "TMIDIPacing.h"

#include <QSettings>
#include <QUuid>

class TMIDIPortSpeeds
{
public:
    static QString key(const QUuid& port);

    static TMIDIPacing load(QSettings& settings, const QUuid& port);
    // DIN, the default, is stored as no entry.
    static void store(QSettings& settings, const QUuid& port, const TMIDIPacing& pacing);

    // The same on the current preferences location (TMIDIPortSettings.h).
    static TMIDIPacing load(const QUuid& port);
    static void store(const QUuid& port, const TMIDIPacing& pacing);
};
