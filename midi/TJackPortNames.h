#pragma once
// What Mixwarden calls a JACK port, and the numbers ports are opened by.
//
// Names: a port is shown and recognised by a name that stays the same from one session to
// the next. Most ports keep their full name ("client:port"). Two kinds of bridged ports do
// not: a2jmidid puts the ALSA client number, which depends on the order devices were
// found, into the name ("a2j:Keys [20] (capture): Keys MIDI 1"), and the server's own ALSA
// bridge numbers its ports by position ("system:midi_capture_3") and says which device it
// is in an alias. The stable name drops the number marker, and takes the alias for a port
// numbered by position. The full name stays a second name of the port, so that an
// identity stored under it (before stable names) still finds the port.
//
// Directory (TPortDirectory.h): every full name seen gets a number that stays its own for
// the life of the process, so the port list of the registry and the driver that opens a
// port by number never disagree when ports come and go between the two.
//
// Thread: any.

#include "TPortDirectory.h"

#include <QString>
#include <QStringList>

// The stable name of a port from its full name and its aliases.
QString jackStableName(const QString& fullName, const QStringList& aliases);

// The directory JACK ports are numbered by: name = full name, label = stable name.
TPortDirectory& jackPortDirectory();
