#pragma once
// The sequencer ports Mixwarden offers and the numbers the rest of the program knows them
// by. Sources are readable, subscribable ports of other clients, destinations writable,
// subscribable ones; the system client and Mixwarden's own client are left out. A port's
// display name is "client name:port name".
//
// TAlsaPortDirectory gives every port a number that stays the port's own for the life of
// the process (TPortDirectory.h); at the first refresh the numbers follow the sequencer's
// order (clients ascending, their ports ascending). Drivers open a port by its number,
// which they turn into the port's current address by name.

#if MW_HAVE_ALSA

#include "TPortDirectory.h"

#include <alsa/asoundlib.h>

#include <QList>
#include <QString>

#include <atomic>
#include <mutex>

struct TAlsaPortRef
{
    int client = -1;
    int port = -1;
    QString clientName;
    QString portName;

    QString displayName() const { return clientName + QLatin1Char(':') + portName; }
};

// The client number of Mixwarden's own sequencer client (-1 while there is none); its
// ports are never offered.
extern std::atomic<int> g_alsaOwnClient;

// The ports of `direction` (0 sources, 1 destinations) in the sequencer's order.
QList<TAlsaPortRef> alsaSeqPorts(snd_seq_t* seq, int direction);

// A sequencer handle for listing only; null when there is no sequencer.
snd_seq_t* openAlsaSeqForListing();

class TAlsaPortDirectory : public TPortDirectory
{
public:
    static TAlsaPortDirectory& instance();

    // Reads the sequencer's ports (name and label: the display name): known names become
    // present or absent, new ones are appended. True when anything changed. Any thread.
    bool refresh(snd_seq_t* seq);

    // Where number `index` is now, looked up by name; false when it is not there.
    bool resolve(snd_seq_t* seq, int direction, int index, TAlsaPortRef* ref) const;

    // The `occurrence`-th (0-based) port of that display name among `ports`.
    static bool findByName(const QList<TAlsaPortRef>& ports, const QString& name,
                           int occurrence, TAlsaPortRef* ref);
};

#endif // MW_HAVE_ALSA
