#pragma once
// The JACK MIDI ports Mixwarden offers, in one order shared by the driver and the port
// registry: sources are MIDI output ports of other clients, destinations MIDI input
// ports, in the server's order. Clients of this process are left out, so that opening a
// port never shifts the indices.

#if MW_HAVE_JACK

#include "TJackPortNames.h"

#include <jack/jack.h>

#include <QStringList>

#include <shared_mutex>

// Full port names ("client:port"). Caller holds jackClientsLock() shared.
QStringList jackMidiPorts(jack_client_t* client, int direction);
// The same ports with their stable names (TJackPortNames.h); caller holds
// jackClientsLock() shared.
QList<TPortDirectory::TPort> jackMidiPortNames(jack_client_t* client, int direction);
// Reads the server's ports into the process's port directory; caller holds
// jackClientsLock() shared. True when anything changed.
bool refreshJackPortDirectory(jack_client_t* client);

// Opening and closing clients hold this lock exclusively; every other use of a client
// holds it shared and first checks that the client's server is not gone (jackServerEpoch):
// when an open fails because no server answers, the library frees the clients of the
// process whose server went away, so none may be in use then.
std::shared_mutex& jackClientsLock();

// Opens a client without starting a server, remembering its name as one of ours;
// null when no server answers (then the clients of the process count as gone).
// `epoch`, when given, receives jackServerEpoch() as the client was opened.
// Takes jackClientsLock() exclusively: the caller must not hold it.
jack_client_t* openJackClient(const char* name, unsigned* epoch = nullptr);
// Closes a client; one whose server went away is only forgotten (takes jackClientsLock()
// exclusively).
void closeJackClient(jack_client_t* client);
// Drops a client whose server went away without touching it.
void forgetJackClient(jack_client_t* client);
// Keeps the shutdown notice record of a client whose server went away for the rest of the
// process: the library may still hand it to a late notice, so it is never freed, but it
// stays reachable (not a leak; a few bytes per client each time a server goes).
void retireJackNotice(const void* notice);

// The server all clients of this process talk to, counted: every time one of its clients
// hears that the server went away, the count moves on. A client that joined at an earlier
// count belongs to a server that is gone, even when its own shutdown notice never came
// (the library does not always deliver it to every client). `joinedAt` is the count the
// reporting client joined at: a late notice from an older server moves nothing.
// Any thread, also a JACK callback (lock-free).
unsigned jackServerEpoch();
void jackServerLost(unsigned joinedAt);

// Says once per change, for every driver of the process together, that the JACK server
// went away (up false) or that one was joined again (up true): in the log and to the
// handler installed (the main window's status bar). Any thread but a JACK callback.
void reportJackServer(bool up);
using TJackNewsHandler = void (*)(const QString& text);
void setJackNewsHandler(TJackNewsHandler handler);

// Routes JACK's own error and info texts to Qt's debug output (once per process).
void installJackMessageHandlers();

#endif // MW_HAVE_JACK
