/*
 * Builds the first-start demo proposal from the preferences, the Workspace port mapping and the
 * installed plug-in list, returning an empty proposal whenever a step fails.
 */
#include "TDemoWorkspace.h"

#include "CWorkspace.h"
#include "TSetupPreferences.h"
#include "TVirtualMIDIPortAccessor.h"

namespace NS_DemoWorkspace {

TProposal proposeFirstStart(TSetupPreferences& preferences, CWorkspace& workspace, const QString& deviceName)
{
    QSettings& settings = preferences.current();
    if (settings.value(QString::fromLatin1(kShownKey)).toBool() || preferences.hasDefaultWorkspace()
        || preferences.hasDefaultMIDIPorts())
        return {};
    // Written before the port and plug-in checks, so a missing device or plug-in still marks the
    // demo considered.
    settings.setValue(QString::fromLatin1(kShownKey), true);

    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    if (!ports || !ports->systemRegistry())
        return {};
    TProposal proposal;
    // Both directions must find the device; if several ports share its name, the last one listed
    // is taken.
    for (int direction : {0, 1}) {
        for (const QUuid& id : ports->sysPorts(direction))
            if (ports->systemRegistry()->friendlyName(id) == deviceName)
                proposal.ports[direction] = id;
        if (proposal.ports[direction].isNull())
            return {};
    }

    // Takes the first installed plug-in with each wanted name, librarian before panel.
    if (const TPlugList* installed = workspace.installedPlugins())
        for (const char* wanted : {kLibrarianName, kPanelName})
            for (const TPlugDescription* plugin : *installed)
                if (plugin && plugin->name == QString::fromLatin1(wanted)) {
                    proposal.plugins.append(plugin->name);
                    break;
                }
    if (proposal.plugins.isEmpty())
        return {};
    return proposal;
}

} // namespace NS_DemoWorkspace
