// The demo Workspace for the manual's screenshots (screens.sh drives it under Xvfb): SimSynth
// on the virtual MIDI service, the SysEx Librarian (holding SimSynth's dump and its
// identity) and the Generic Synth Editor mapped onto it, the librarian's editor open.
// Ends when its window is closed.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CWorkspace.h"
#include "TLibraryStore.h"
#include "TSampleWorkspace.h"
#include "TScreensPrompter.h"
#include "TSimSynthVirtualPeer.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <kav/KAVInterfaces.h>

namespace {

QByteArray bytesOf(const NS_SimSynth::TBytes& m)
{
    // Copies the bytes of a SimSynth message into a QByteArray of the same size.
    return QByteArray(reinterpret_cast<const char*>(m.data()), qsizetype(m.size()));
}

// Builds a library of SimSynth's identity reply, one dump per bank and one more message, stores
// the dump request in the settings, and loads the result into the component.
void loadLibrary(CKAVWrapper* wrapper)
{
    TLibrarianSettings settings;
    settings.request = bytesOf(NS_SimSynth::dumpRequest(NS_SimSynth::kDefaultDeviceID));
    QList<TSysExMessage> messages;
    const QDateTime when = QDateTime::currentDateTime();
    messages.append({bytesOf(NS_SimSynth::identityReply(NS_SimSynth::kDefaultDeviceID)),
                     QStringLiteral("SimSynth identity"), when, false});
    const NS_SimSynth::TBytes memory = TSimSynth::factoryMemory();
    for (int bank = 0; bank < NS_SimSynth::kBanks; ++bank) {
        NS_SimSynth::TBank data;
        // Bank b gets bytes b * kBankSize up to (b + 1) * kBankSize of the factory memory; its
        // name counts banks from 1.
        std::copy(memory.begin() + bank * NS_SimSynth::kBankSize, memory.begin() + (bank + 1) * NS_SimSynth::kBankSize,
                  data.begin());
        messages.append({bytesOf(NS_SimSynth::bankDump(NS_SimSynth::kDefaultDeviceID, bank, data)),
                         QStringLiteral("SimSynth bank %1").arg(bank + 1), when, true});
    }
    messages.append({QByteArray::fromHex("f043100c0000f7"), QStringLiteral("Imported voice"), when, false});
    NS_SampleWorkspace::loadComponentData(wrapper, NS_LibraryStore::save(messages, settings));
}

} // namespace

int main(int argc, char** argv)
{
    // The environment is set before QApplication and the window exist so the driver choice and
    // plugin directory apply; the config lives in a temporary directory removed when main returns.
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    qputenv("MW2_PLUGIN_DIR", MW_SAMPLE_PLUGINS_DIR);
    QApplication app(argc, argv);
    TSimSynthVirtualPeer synth;
    TScreensPrompter prompter;

    ApplicationWindow window;
    window.yNewSession();
    window.resize(600, 400);
    window.show();
    CWorkspace& workspace = *window.workspace();
    TVirtualMIDIPortAccessor* ports = workspace.virtualPorts();
    // Exits with 1 before the event loop when the ports cannot be mapped.
    if (!ports || !NS_SampleWorkspace::mapPortsOnto(*ports, synth.name()))
        return 1;

    // In the order of the first-start demo.
    CKAVWrapper* librarian = nullptr;
    // Adds each installed plugin whose name matches, in the listed order; the first component
    // added is taken as `librarian`.
    for (const QString name : {QStringLiteral("SysEx Librarian"), QStringLiteral("Generic Synth Editor")})
        for (const TPlugDescription* p : *workspace.installedPlugins())
            if (p->name == name) {
                CKAVWrapper* added = window.addComponent(*p, name);
                if (!librarian)
                    librarian = added;
            }
    if (!librarian)
        return 1;
    workspace.arrangeIcons();
    loadLibrary(librarian);
    // The librarian's editor opens 300 ms later from the event loop, at a fixed rectangle to the
    // right of the 600-pixel-wide window.
    QTimer::singleShot(300, &window, [librarian] {
        const QRect geometry(660, 40, 600, 460);
        librarian->propPageCreate(&geometry);
    });
    return app.exec();
}
