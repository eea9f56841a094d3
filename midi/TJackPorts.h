#pragma once
// The JACK MIDI ports Mixwarden offers, in one order shared by the driver and the port
// registry: sources are MIDI output ports of other clients, destinations MIDI input
// ports, in the server's order. Clients of this process are left out, so that opening a
// port never shifts the indices.

#if MW_HAVE_JACK

#include <jack/jack.h>

#include <QStringList>

// Full port names ("client:port").
QStringList jackMidiPorts(jack_client_t* client, int direction);

// Opens a client without starting a server, remembering its name as one of ours;
// null when no server answers.
jack_client_t* openJackClient(const char* name);
void closeJackClient(jack_client_t* client);

// Says once per change, for every driver of the process together, that the JACK server
// went away (up false) or that one was joined again (up true): in the log and to the
// handler installed (the main window's status bar). Any thread but a JACK callback.
void reportJackServer(bool up);
using TJackNewsHandler = void (*)(const QString& text);
void setJackNewsHandler(TJackNewsHandler handler);

// Routes JACK's own error and info texts to Qt's debug output (once per process).
void installJackMessageHandlers();

#endif // MW_HAVE_JACK
