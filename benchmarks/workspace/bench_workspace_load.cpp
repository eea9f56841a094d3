// Loading a Workspace document of 100, 1,000 and 4,000 probe component records into the
// main window (icon view included), as opening a document does. Loading must grow
// linearly: the time per record at 4,000 records over that at 100 should stay close to 1;
// so should the memory per record (resident set after loading, over the empty window).
//
// Usage: bench_workspace_load [rounds (default 3)]

#include "ApplicationWindow.h"
#include "CWorkspace.h"
#include "TPluginFolder.h"
#include "TProbeAccess.h"
#include "TQt3Stream.h"
#include "TScriptedPrompter.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace NS_Utilities;

namespace {

const int kSizes[] = {100, 1000, 4000};

// A document of `records` probe components, each with a few bytes of its own data.
QByteArray document(int records)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QDataStream s(&buffer);
    writeStreamHeader(s);
    writeTypedRect(s, QRect(10, 10, 600, 400));
    for (int i = 0; i < 4; ++i)
        writeInt32(s, 0);
    TPropertyMap properties;
    properties.insert(QStringLiteral("fileformat-minorversion"), QVariant::fromValue<uint>(1));
    properties.insert(QStringLiteral("iconview-arrangement"), 0);
    properties.insert(QStringLiteral("iconview-sorting"), 0);
    writePropertyMap(s, properties);
    QVariantList flags;
    const QString clsid = classIdText(TestBundles::kProbe.bytes);
    for (int i = 0; i < records; ++i) {
        writeTypedString(s, clsid);
        writeTypedString(s, QStringLiteral("Component %1").arg(i + 1));
        writeTypedBool(s, false);
        writeTypedRect(s, QRect(QPoint(0, 0), QPoint(-1, -1)));
        writeTypedPoint(s, QPoint(-1, -1));
        writeTypedUInt(s, 0);
        const QByteArray data = "state " + QByteArray::number(i);
        QByteArray framed(4, '\0'); // the probe's own format: native 32-bit length, bytes
        framed[0] = char(data.size());
        framed += data;
        writeTypedUInt(s, quint32(framed.size()));
        writeRawBytes(s, framed);
        flags.append(1);
    }
    writeStreamEnds(s);
    writeTypedList(s, flags);
    return buffer.data();
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

struct TRun
{
    double msPerRecord;
    double kibPerRecord;
};

TRun load(const QByteArray& bytes, int records)
{
    ApplicationWindow window;
    window.resize(600, 400);
    window.show();
    window.workspace()->installedPlugins(); // discovery happens once per Workspace, not per record
    QCoreApplication::processEvents();
    const double before = residentMiB();
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    QElapsedTimer timer;
    timer.start();
    window.loadViaStream(in, 0);
    QCoreApplication::processEvents(); // the view lays the icons out
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double after = residentMiB();
    if (window.wrappers().size() != records)
        std::fprintf(stderr, "only %d of %d records loaded\n", int(window.wrappers().size()), records);
    window.eraseCurrentDocument();
    return {ms / records, std::max(0.0, after - before) * 1024.0 / records};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("MW2_MIDI_DRIVER", "virtual");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    QApplication app(argc, argv);
    TPluginFolder plugins;
    if (!plugins.addBundle("Probe")) {
        std::fprintf(stderr, "the Probe test bundle is not built\n");
        return 1;
    }
    TScriptedPrompter prompter; // a problem would be shown, never block

    std::printf("Loading Workspace documents into the main window (%d rounds, medians)\n", rounds);
    load(document(kSizes[0]), kSizes[0]); // warm-up: plug-in discovery, first icons, fonts
    std::vector<double> time[3], memory[3];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const TRun r = load(document(kSizes[i]), kSizes[i]);
            time[i].push_back(r.msPerRecord);
            memory[i].push_back(r.kibPerRecord);
        }
    for (int i = 0; i < 3; ++i)
        std::printf("  %5d records: %8.3f ms per record, %8.1f KiB per record, %8.1f ms in all\n", kSizes[i],
                    median(time[i]), median(memory[i]), median(time[i]) * kSizes[i]);
    std::printf("time per record, 4000 over 100: %.2f (linear growth: close to 1)\n",
                median(time[2]) / std::max(1e-9, median(time[0])));
    std::printf("time per record, 1000 over 100: %.2f\n", median(time[1]) / std::max(1e-9, median(time[0])));
    return 0;
}
