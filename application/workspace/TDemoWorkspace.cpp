#include "TDemoWorkspace.h"

#include "CWorkspace.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QSettings>

namespace NS_DemoWorkspace {

int openOnFirstStart(CWorkspace& workspace, QSettings& preferences, const QString& deviceName)
{
    if (preferences.value(QString::fromLatin1(kShownKey)).toBool() || workspace.count() > 0)
        return 0;
    preferences.setValue(QString::fromLatin1(kShownKey), true);
    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    if (!ports || !ports->systemRegistry())
        return 0;
    QList<int> selection[2];
    for (int direction : {0, 1}) {
        const QList<QUuid>& sys = ports->sysPorts(direction);
        for (int i = 0; i < sys.size(); ++i)
            if (ports->systemRegistry()->friendlyName(sys[i]) == deviceName)
                selection[direction].append(i);
        if (selection[direction].size() != 1)
            return 0;
    }
    ports->updateSelectedPorts(nullptr, selection, true, false);

    int added = 0;
    const TPlugList* installed = workspace.installedPlugins();
    for (const char* wanted : {kLibrarianName, kPanelName}) {
        if (!installed)
            break;
        for (const TPlugDescription* plugin : *installed)
            if (plugin && plugin->name == QString::fromLatin1(wanted)) {
                if (workspace.addComponent(*plugin, plugin->name))
                    ++added;
                break;
            }
    }
    workspace.arrangeIcons();
    return added;
}

} // namespace NS_DemoWorkspace
