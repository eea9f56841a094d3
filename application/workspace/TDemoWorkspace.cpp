#include "TDemoWorkspace.h"

#include "CWorkspace.h"
#include "TQt3Stream.h"
#include "TSetupPreferences.h"
#include "TVirtualMIDIPortAccessor.h"

namespace NS_DemoWorkspace {

bool seedFirstStart(TSetupPreferences& preferences, CWorkspace& workspace, const QString& deviceName)
{
    QSettings& settings = preferences.current();
    if (settings.value(QString::fromLatin1(kShownKey)).toBool() || preferences.hasDefaultWorkspace()
        || preferences.hasDefaultMIDIPorts())
        return false;
    settings.setValue(QString::fromLatin1(kShownKey), true);

    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    if (!ports || !ports->systemRegistry())
        return false;
    QUuid device[2];
    for (int direction : {0, 1}) {
        for (const QUuid& id : ports->sysPorts(direction))
            if (ports->systemRegistry()->friendlyName(id) == deviceName)
                device[direction] = id;
        if (device[direction].isNull())
            return false;
    }

    QList<TSetupPreferences::TDefaultComponent> components;
    if (const TPlugList* installed = workspace.installedPlugins())
        for (const char* wanted : {kLibrarianName, kPanelName})
            for (const TPlugDescription* plugin : *installed)
                if (plugin && plugin->name == QString::fromLatin1(wanted)) {
                    components.append({NS_Utilities::classIdText(plugin->clsid.bytes), plugin->name, plugin->name});
                    break;
                }
    if (components.isEmpty())
        return false;
    preferences.setDefaultWorkspace(components);
    preferences.setDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kInputGroup), {device[0].toString()},
                                    {deviceName});
    preferences.setDefaultMIDIPorts(QString::fromLatin1(TSetupPreferences::kOutputGroup), {device[1].toString()},
                                    {deviceName});
    return true;
}

} // namespace NS_DemoWorkspace
