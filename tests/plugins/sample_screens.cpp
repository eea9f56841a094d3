// The demo Workspace for the manual's screenshots of the sample components (screens.sh drives
// it under Xvfb): SimSynth on the virtual MIDI service, the Generic Synth Editor and the MIDI
// Monitor mapped onto it; SimSynth sends a few messages so that the monitor has something to
// show. The argument says which editor opens: "panel" or "monitor". Ends when its main window
// is closed.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "editor/CWrapContainer.h"
#include "TSampleWorkspace.h"
#include "TSimSynthVirtualPeer.h"
#include "TVirtualMIDIPortAccessor.h"
#include "TScreensPrompter.h"

#include <QApplication>
#include <QAbstractItemModel>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QByteArray bytesOf(const NS_SimSynth::TBytes& m)
{
    return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
}

// What a player does on SimSynth for a few seconds, one message a packet.
QList<QByteArray> performance()
{
    QList<QByteArray> packets = {bytesOf(NS_SimSynth::identityReply(NS_SimSynth::kDefaultDeviceID))};
    for (const char* hex : {"c005", "b00040", "b02000", "903c64", "9040", "b04a50", "b04a58", "b04a60", "b04720",
                            "e00048", "e00050", "e00040", "d030", "803c40", "904364", "b00b7f", "b06300",
                            "b06205", "b00640", "b02600", "b04000", "b0407f", "834340", "f04301103c00f7"})
        packets.append(QByteArray::fromHex(hex));
    return packets;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    qputenv("MW2_PLUGIN_DIR", MW_SAMPLE_PLUGINS_DIR);
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("panel");
    TSimSynthVirtualPeer synth;

    TScreensPrompter prompter;
    ApplicationWindow window;
    window.yNewSession();
    window.resize(600, 400);
    window.show();
    CWorkspace& workspace = *window.workspace();
    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    if (!ports || !NS_SampleWorkspace::mapPortsOnto(*ports, synth.name()))
        return 1;

    CKAVWrapper* panel = nullptr;
    CKAVWrapper* monitor = nullptr;
    for (const TPlugDescription* p : *workspace.installedPlugins()) {
        if (p->name == QStringLiteral("Generic Synth Editor"))
            panel = window.addComponent(*p, QStringLiteral("SimSynth Panel"));
        else if (p->name == QStringLiteral("MIDI Monitor"))
            monitor = window.addComponent(*p, QStringLiteral("MIDI Monitor"));
    }
    if (!panel || !monitor)
        return 1;
    workspace.arrangeIcons();

    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    int source = -1;
    for (int i = 0; i < service.numPorts(0); ++i)
        if (service.portName(service.portAt(0, i)) == synth.name())
            source = service.portAt(0, i);
    QTimer::singleShot(300, &window, [=, &service] {
        if (which == QStringLiteral("monitor")) {
            const QRect geometry(520, 60, 720, 480);
            monitor->propPageCreate(&geometry);
        } else {
            const QRect geometry(420, 60, 700, 580);
            panel->propPageCreate(&geometry);
        }
        service.inject(source, performance());
    });
    // The monitor's last event selected, so that its bytes show.
    QTimer::singleShot(1500, &window, [monitor] {
        if (monitor->currentContainer())
            if (auto* table = monitor->currentContainer()->findChild<QTableView*>(QStringLiteral("events")))
                table->selectRow(table->model()->rowCount() - 1);
    });
    return app.exec();
}
