// Eight simulated devices, each behind its own virtual MIDI port paced by the driver layer at
// the DIN rate (3,125 bytes/s), each receiving a 64 KiB dump from its component in one
// Ravuz Uzuvuv group. Prints the whole run against the slowest single transfer of the same
// run (1.0 means the transfers really ran side by side) and against one transfer run
// alone, and the GUI thread's longest pause between two timer ticks while the progress
// dialog ran (how responsive the window stayed).
//
//   bench_sync_parallel [dump bytes per device, default 65536] [devices, default 8]
//
// Headless: QT_QPA_PLATFORM=offscreen is set unless a platform is given.

#include "ApplicationWindow.h"
#include "CKAVWrapper.h"
#include "CSyncMainDlg.h"
#include "ConfirmSynchronization.h"
#include "KAVDiscovery.h"
#include "MIDIDriverFactory.h"
#include "TPluginFolder.h"
#include "TScriptedPrompter.h"
#include "TSyncProbeAccess.h"
#include "TTotalRecall.h"
#include "TMIDIPacing.h"
#include "TVirtualMIDIService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr double kDinBytesPerSecond = TMIDIPacing::kDinRate;

// One virtual output port per device; the driver layer paces it at the DIN rate (the
// default of every port).
std::vector<std::unique_ptr<TMIDIDriver>> s_ports;

int sendToPort(int port, const unsigned char* bytes, int count)
{
    if (port < 0 || port >= int(s_ports.size()))
        return 0;
    return s_ports[port]->outputData(count, const_cast<unsigned char*>(bytes), 0) ? 1 : 0;
}

struct TRunFigures
{
    double wholeMs = 0;
    double slowestMs = 0;
    double longestStallMs = 0;
    int transfers = 0;
};

TRunFigures runOnce(ApplicationWindow& window, TSyncProbeAccess& probe)
{
    probe.clearLog();
    TRunFigures figures;
    TTotalRecall::setGroupRunner([&](CSyncMainDlg* dialog, int) {
        QElapsedTimer sinceTick;
        bool shown = false; // the first tick comes after the dialog appeared: not a stall
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (shown)
                figures.longestStallMs = std::max(figures.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
            shown = true;
            sinceTick.restart();
        });
        tick.start(2);
        return dialog->exec();
    });
    QElapsedTimer whole;
    whole.start();
    window.totalRecall(window.winId(), nullptr, QString(), true, false);
    figures.wholeMs = whole.nsecsElapsed() / 1e6;
    static const QRegularExpression sent(QStringLiteral(" sent \\d+ in (\\d+) ms"));
    for (const QString& line : probe.log()) {
        const auto match = sent.match(line);
        if (match.hasMatch()) {
            ++figures.transfers;
            figures.slowestMs = std::max(figures.slowestMs, match.captured(1).toDouble());
        }
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    QApplication app(argc, argv);
    const int dumpBytes = argc > 1 ? std::atoi(argv[1]) : 65536;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 8;

    TPluginFolder plugins;
    plugins.addBundle("SyncProbe");
    TScriptedPrompter prompter;
    TSyncProbeAccess probe;
    if (!probe.isValid()) {
        std::fprintf(stderr, "Ravuz Uzuvuv probe bundle not found\n");
        return 1;
    }
    if (!probe.setSender(&sendToPort))
        return 1;

    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    for (int i = 0; i < devices; ++i) {
        const QString name = QStringLiteral("Bench Device %1").arg(i + 1);
        const int id = service.addDestination(name);
        std::unique_ptr<TMIDIDriver> driver(MIDIDriverInstance(TMIDIDriverKind::Virtual));
        int index = -1;
        for (int p = 0; p < service.numPorts(1); ++p)
            if (service.portAt(1, p) == id)
                index = p;
        if (index < 0 || !driver->openOutput(index + 1)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(name));
            return 1;
        }
        s_ports.push_back(std::move(driver));
    }

    ApplicationWindow window;
    window.yNewSession();
    TPlugList* installed = nullptr;
    TPlugList* list = EnumKAVPlugins(installed);
    const TPlugDescription* syncProbe = findSyncProbe(*list);
    if (!syncProbe)
        return 1;
    TTotalRecall::setConfirmRunner([](ConfirmSynchronization*) { return int(QDialog::Accepted); });

    // One transfer alone first (the reference), then all of them in one group.
    CKAVWrapper* first = window.addComponent(*syncProbe, QStringLiteral("Device 1"));
    probe.script(first->component(), QStringLiteral("dump=%1;port=0").arg(dumpBytes));
    const TRunFigures alone = runOnce(window, probe);
    for (int i = 1; i < devices; ++i) {
        CKAVWrapper* wrapper = window.addComponent(*syncProbe, QStringLiteral("Device %1").arg(i + 1));
        probe.script(wrapper->component(), QStringLiteral("dump=%1;port=%2").arg(dumpBytes).arg(i));
    }
    const TRunFigures together = runOnce(window, probe);

    std::printf("dump per device: %d bytes at %.0f bytes/s, %d devices in one group\n", dumpBytes,
                kDinBytesPerSecond, devices);
    std::printf("one transfer alone:            whole run %8.0f ms, transfer %8.0f ms\n", alone.wholeMs, alone.slowestMs);
    std::printf("%d transfers side by side:      whole run %8.0f ms, slowest   %8.0f ms (%d transfers)\n", devices,
                together.wholeMs, together.slowestMs, together.transfers);
    std::printf("whole run / slowest transfer:  %.3f (target <= 1.1)\n", together.wholeMs / together.slowestMs);
    std::printf("whole run / one alone:         %.3f (1.0: no cost for running %d at once)\n",
                together.wholeMs / alone.wholeMs, devices);
    std::printf("GUI thread longest stall:      %.1f ms alone, %.1f ms with %d transfers\n", alone.longestStallMs,
                together.longestStallMs, devices);

    TTotalRecall::setGroupRunner({});
    TTotalRecall::setConfirmRunner({});
    DisposeEnumKAVPlugins(installed);
    s_ports.clear();
    return together.transfers == devices ? 0 : 1;
}
