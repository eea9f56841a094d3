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
// Directory: every full name seen gets a number that stays its own for the life of the
// process (first in the server's order, new ones appended, absent ones keep theirs), so
// the port list of the registry and the driver that opens a port by number never disagree
// when ports come and go between the two.
//
// Thread: any; the directory has its own lock.

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

// The stable name of a port from its full name and its aliases.
QString jackStableName(const QString& fullName, const QStringList& aliases);

struct TJackPortName
{
    QString full;
    QString stable;
};

class TJackPortDirectory
{
public:
    static TJackPortDirectory& instance();

    // The ports of the server now, per direction (0 sources, 1 destinations): known full
    // names become present or absent, new ones are appended. True when anything changed.
    bool update(const QList<TJackPortName> ports[2]);

    int count(int direction) const;
    // Full name of number `index` (0-based), present or not; empty when out of range.
    QString fullName(int direction, int index) const;
    // Stable name, or empty while the port is absent.
    QString presentName(int direction, int index) const;
    // Number of a full name, or -1.
    int indexOf(int direction, const QString& fullName) const;

private:
    struct TEntry
    {
        QString full;
        QString stable;
        bool present = false;
    };
    mutable std::mutex m_lock;
    QList<TEntry> m_entries[2];
};
