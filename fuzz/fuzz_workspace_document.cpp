// The whole Workspace document loader reading untrusted bytes, with the probe component
// installed and two system ports on the virtual MIDI service. Both loader forms run: the
// one that tells the user (every prompt answered at once) and the one for an outer host
// (messages collected); the size of the input picks which. Missing ports are re-mapped
// automatically (no window). Afterwards the Workspace must save again.
#include "CWorkspace.h"
#include "FuzzSupport.h"
#include "TPrompter.h"
#include "TQt3Stream.h"
#include "TVirtualMIDIService.h"
#include "TWorkspaceDocument.h"
#include "TProbeAccess.h"
#include "TestComponentIds.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Identities of the system ports, fixed so that seed documents can name them.
const char* const kInputId = "{6d1c2f3a-0001-4b5e-9a7d-00000000f001}";
const char* const kOutputId = "{6d1c2f3a-0002-4b5e-9a7d-00000000f002}";

class TQuietPrompter : public NS_Utilities::TPrompter
{
public:
    int message(QWidget*, QMessageBox::Icon, const QString&, const QString&, const QStringList&, int,
                int escapeButton) override
    {
        return escapeButton;
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
};

struct TFuzzHost
{
    QTemporaryDir dir;
    QApplication* app = nullptr;
    CWorkspace* workspace = nullptr;
    TQuietPrompter prompter;
    TProbeAccess probe{TestBundles::modulePath("Probe")};

    TFuzzHost()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("MW2_MIDI_DRIVER", "virtual");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        QDir().mkpath(dir.filePath("plugins"));
        QFile::link(TestBundles::bundlePath("Probe"), dir.filePath("plugins/Probe.bundle"));
        qputenv("MW2_PLUGIN_DIR", QFile::encodeName(dir.filePath("plugins")));

        TVirtualMIDIService& service = TVirtualMIDIService::instance();
        service.reset();
        service.addSource(QStringLiteral("Fuzz In"));
        service.addDestination(QStringLiteral("Fuzz Out"));
        {
            QSettings prefs(dir.filePath("config/Velmar/MW2.conf"), QSettings::IniFormat);
            prefs.setValue("preferences/SystemPorts/Input/portNames", QStringList{"1;Fuzz In<[Inp]>"});
            prefs.setValue("preferences/SystemPorts/Input/portIds", QStringList{kInputId});
            prefs.setValue("preferences/SystemPorts/Output/portNames", QStringList{"1;Fuzz Out<[Out]>"});
            prefs.setValue("preferences/SystemPorts/Output/portIds", QStringList{kOutputId});
        }
        static int argc = 1;
        static char name[] = "fuzz_workspace_document";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        NS_Utilities::TPrompter::install(&prompter);
        workspace = new CWorkspace;
    }
};

TFuzzHost& host()
{
    static TFuzzHost* instance = new TFuzzHost; // kept for the process: components stay loaded
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TFuzzHost& h = host();
    h.workspace->erase();
    h.probe.clearLog(); // the probe logs every call; keep memory flat
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QDataStream stream(&buffer);
        TWorkspaceDocument document(*h.workspace);
        FUZZ_CHECK(document.loadViaStream2(stream, size % 2 == 0) == 0);
    }
    if (qEnvironmentVariableIsSet("MW_FUZZ_VERBOSE"))
        std::fprintf(stderr, "%zu bytes: %d components\n", size, h.workspace->count());
    // Whatever was built saves again.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QDataStream stream(&out);
    TWorkspaceDocument document(*h.workspace);
    document.saveViaStream2(stream, true, true, false);
    FUZZ_CHECK(stream.status() == QDataStream::Ok);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
