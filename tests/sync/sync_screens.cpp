// Shows the Ravuz Uzuvuv dialogs with real probe components for the manual's screenshots
// (screens.sh drives it under Xvfb): three components in two groups, the first group's
// transfers half done and waiting until they are cancelled. Ends when Ravuz Uzuvuv ends.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "KAVDiscovery.h"
#include "TPluginFolder.h"
#include "TScreensPrompter.h"
#include "TSyncProbeAccess.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    QApplication app(argc, argv);
    TPluginFolder plugins;
    plugins.addBundle("SyncProbe");
    TSyncProbeAccess probe;

    TScreensPrompter prompter;
    ApplicationWindow window;
    window.yNewSession();
    window.show();
    TPlugList* installed = nullptr;
    TPlugList* list = EnumKAVPlugins(installed);
    const TPlugDescription* syncProbe = findSyncProbe(*list);
    if (!syncProbe)
        return 1;
    const struct
    {
        const char* name;
        const char* script;
    } components[] = {
        {"Synth Module", "group=2;optionList=All|Patches|Global;selectionMode=-1;progress=call;text=Sending patch 32 of 64;wait=cancel"},
        {"Drum Machine", "group=2;progress=call;text=Sending kit 4 of 8;wait=cancel"},
        {"Effects Unit", "group=1;progress=call;text=Sending programs;wait=cancel"},
    };
    for (const auto& c : components) {
        CKAVWrapper* wrapper = window.addComponent(*syncProbe, QString::fromLatin1(c.name));
        if (!wrapper)
            return 1;
        probe.script(wrapper->component(), QString::fromLatin1(c.script));
    }
    window.wrappers().first()->setOptionMask(3);
    QTimer::singleShot(200, &window, [&] {
        window.totalRecall();
        app.quit();
    });
    const int result = app.exec();
    DisposeEnumKAVPlugins(installed);
    return result;
}
