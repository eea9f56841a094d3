#pragma once
// The demo Workspace a new user is offered at the first start when Mixwarden runs on its
// built-in virtual MIDI service: the sample components (SysEx Librarian, Generic Synth
// Editor) with the Workspace's ports on the simulated synthesizer. It is only a proposal
// for the first Setup dialog (placed on its lists as if the user had chosen it); nothing is
// stored as a default, so the user keeps the choice: OK takes it, Cancel leaves an empty
// Workspace.
//
// GUI thread. Works on the preferences and the Workspace model (no window).

#include <QStringList>
#include <QUuid>

class CWorkspace;
class TSetupPreferences;

namespace NS_DemoWorkspace {

// Preferences key set once the demo was considered.
inline constexpr const char* kShownKey = "/preferences/demo/shown";
inline constexpr const char* kLibrarianName = "SysEx Librarian";
inline constexpr const char* kPanelName = "Generic Synth Editor";

// What the first Setup dialog proposes: plug-in names to add, system ports to tick.
struct TProposal
{
    QStringList plugins;
    QUuid ports[2]; // [0] input, [1] output
    bool isEmpty() const { return plugins.isEmpty(); }
};

// Before the first session: when the demo was never considered and the preferences hold no
// default Workspace and no default MIDI ports, proposes the installed sample components and
// the system ports named `deviceName` (both directions). Marks the demo considered either
// way (unless defaults exist, which leaves everything alone). Stores no default.
TProposal proposeFirstStart(TSetupPreferences& preferences, CWorkspace& workspace, const QString& deviceName);

} // namespace NS_DemoWorkspace
