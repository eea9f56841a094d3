#pragma once
// The Workspace a new user meets at the first start when Mixwarden runs on its built-in
// virtual MIDI service: the sample components (SysEx Librarian, Generic Synth Editor) with
// the Workspace's ports on the simulated synthesizer, so that something works before any
// set-up. It is written once as the default Workspace and default MIDI ports, so the first
// session applies it as any default (and the user changes it in Setup like any default).
//
// GUI thread. Works on the preferences and the Workspace model (no window).

#include <QString>

class CWorkspace;
class TSetupPreferences;

namespace NS_DemoWorkspace {

// Preferences key set once the demo was considered.
inline constexpr const char* kShownKey = "/preferences/demo/shown";
inline constexpr const char* kLibrarianName = "SysEx Librarian";
inline constexpr const char* kPanelName = "Generic Synth Editor";

// Before the first session: when the demo was never considered and the preferences hold no
// default Workspace and no default MIDI ports, stores the installed sample components as the
// default Workspace and the system ports named `deviceName` (both directions) as the default
// MIDI ports. Marks the demo considered either way (unless defaults exist already, which
// leaves everything alone). True when it stored the demo.
bool seedFirstStart(TSetupPreferences& preferences, CWorkspace& workspace, const QString& deviceName);

} // namespace NS_DemoWorkspace
