#pragma once
// The Workspace a new user meets at the first start when Mixwarden runs on its built-in
// virtual MIDI service: the sample components (SysEx Librarian, Generic Synth Editor) with
// the Workspace's ports mapped onto the simulated synthesizer, so that something works
// before any set-up. Shown once: the preferences remember it, and a Workspace that already
// has components (a document, a default Workspace) is left alone.
//
// GUI thread. Goes through the Workspace model only (no window).

#include <QString>

class CWorkspace;
class QSettings;

namespace NS_DemoWorkspace {

// Preferences key set once the demo was offered.
inline constexpr const char* kShownKey = "/preferences/demo/shown";
inline constexpr const char* kLibrarianName = "SysEx Librarian";
inline constexpr const char* kPanelName = "Generic Synth Editor";

// Builds the demo into `workspace` when it is empty, the demo was never shown, and the
// system ports include `deviceName` in both directions: maps one Workspace input and output
// port onto it and adds the installed sample components. An empty Workspace marks the demo
// shown (also when nothing could be added); one with components leaves it for a later
// start. Returns the number of components added.
int openOnFirstStart(CWorkspace& workspace, QSettings& preferences, const QString& deviceName);

} // namespace NS_DemoWorkspace
