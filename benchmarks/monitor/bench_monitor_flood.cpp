// The MIDI Monitor under a flood: 10,000 events/s for 10 s delivered from a pusher thread
// (mostly notes and controllers, one in a hundred a 64-byte system exclusive message), first
// with no editor open, then with its editor open and following the flood. Prints, for each
// run, the events the log counted against those sent (nothing may be lost), the events kept
// (at most 100,000) and the shown rows, the process memory before and after, the longest
// pause of the GUI thread's event loop between two 2 ms timer ticks (goal with the editor
// open: under 50 ms), the longest single event the GUI thread handled (the editor's own work,
// apart from pauses other programs impose on a loaded machine) and the pusher's cost per
// event; then the ratios editor open / closed.
// A third run floods another 200,000 events as fast as possible into the open editor: the
// memory must stay where it was (the log is a ring).
//
//   bench_monitor_flood [events per second, default 10000] [seconds, default 10]
//
// Headless: QT_QPA_PLATFORM=offscreen is set unless a platform is given.

#include "CreateIUnknown.h"
#include "KAVDiscovery.h"

#include <kav/KAVComObject.h>
#include <kav/KAVQtParent.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// The queue of a host's input: one event, system exclusive bytes copied for the reader.
class TQueue : public TKAVComObject<TQueue, IMPEventQueue> {
public:
    static constexpr char kClassName[] = "TQueue";
    TQueue() : TKAVComObject(nullptr, IID_IMPEventQueue, false) {}
    tagMPEVENT event{};
    HRESULT MPQSetFilter(tagMPIDLIST*, tagMPIDLIST*) override { return S_OK; }
    HRESULT MPQGetFirstEvent(std::uint32_t* count, tagMPEVENT* out, std::uint32_t* more, std::uint32_t mask) override
    {
        *count = *more = 0;
        if (!(event.type & mask))
            return S_OK;
        *count = 1;
        *out = event;
        if (MPEventIsSystem(event.type) && event.length) {
            out->data.ptr = static_cast<std::uint8_t*>(std::malloc(event.length));
            std::memcpy(out->data.ptr, event.data.ptr, event.length);
        }
        return S_OK;
    }
    HRESULT MPQGetNextEvent(std::uint32_t*, tagMPEVENT*, std::uint32_t*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQGetPrevEvent(std::uint32_t*, tagMPEVENT*, std::uint32_t*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQGetEvent(std::uint32_t, tagMPEVENT*, std::uint32_t) override { return E_FAIL; }
    HRESULT MPQSetEvent(std::uint32_t, const tagMPEVENT&) override { return E_FAIL; }
    HRESULT MPQInsertEvent(std::uint32_t, const tagMPEVENT&) override { return E_FAIL; }
    HRESULT MPQDeleteEvent(std::uint32_t) override { return E_FAIL; }
};

// Times every event the GUI thread handles (outermost deliveries only): the longest one is
// work of ours (the editor's refresh, painting), apart from pauses the machine imposes
// when other programs hold its cores.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = threadCpuMs();
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = timer.nsecsElapsed() / 1e6;
        longestEventCpuMs = std::max(longestEventCpuMs, threadCpuMs() - cpu0);
        if (ms > longestEventMs) {
            longestEventMs = ms;
            longestEvent = QStringLiteral("%1 to %2").arg(int(event->type())).arg(
                QString::fromLatin1(receiver->metaObject()->className()));
        }
        return result;
    }
    double longestEventMs = 0;
    double longestEventCpuMs = 0; // the GUI thread's own processor time, whatever the load
    QString longestEvent; // event type and receiver class

private:
    int m_depth = 0;
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

struct TFigures {
    long sent = 0;
    long expected = 0; // what the log's count should say afterwards
    long received = -1, kept = -1;
    int rows = -1;
    long rssBeforeKiB = 0, rssAfterKiB = 0;
    double longestStallMs = 0;
    double longestEventMs = 0;
    double longestEventCpuMs = 0;
    QString longestEvent;
    double pusherNsPerEvent = 0;
    double seconds = 0;
};

// Delivers `total` events at `rate` per second (0: as fast as possible) on a thread of its
// own while the GUI thread runs its loop; returns when everything was delivered.
TFigures flood(IMPEventFilter* filter, long total, long rate, QLabel* status, QTableView* table, long before = 0)
{
    TFigures f;
    f.sent = total;
    f.expected = before + total;
    f.rssBeforeKiB = residentKiB();
    std::atomic<bool> done{false};
    std::atomic<long long> busyNs{0};
    std::thread pusher([&] {
        auto* queue = new TQueue;
        std::vector<std::uint8_t> sysex(64, 0x11);
        sysex[0] = 0x43;
        sysex.back() = 0xF7;
        tagMPQSTATUS state{};
        state.eventCount = 1;
        state.flags = MPQSTATUS_FLAG_VALID;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < total; ++i) {
            if (rate && i % 10 == 0) // ten at a time, each ten on its due time
                std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / rate));
            tagMPEVENT& e = queue->event;
            e = tagMPEVENT{};
            e.port = 1 + (i & 1);
            e.channel = static_cast<std::uint32_t>(i % 16);
            if (i % 100 == 7) {
                e.type = MPEVENT_SYSEX;
                e.length = static_cast<std::uint32_t>(sysex.size());
                e.data.ptr = sysex.data();
            } else {
                e.type = i % 3 ? MPEVENT_NOTEON : MPEVENT_CONTROL;
                e.data.bytes[0] = static_cast<std::uint8_t>(i % 128);
                e.data.bytes[1] = static_cast<std::uint8_t>((i / 128) % 128);
            }
            const auto t0 = std::chrono::steady_clock::now();
            filter->MPOnEvents(queue, state);
            busyNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
        }
        queue->Release();
        done = true;
    });

    auto* app = static_cast<TTimedApplication*>(qApp);
    app->longestEventMs = 0;
    app->longestEvent.clear();
    app->longestEventCpuMs = 0;
    QElapsedTimer whole, sinceTick;
    whole.start();
    bool first = true;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!first)
            f.longestStallMs = std::max(f.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        first = false;
        sinceTick.restart();
    });
    tick.start(2);
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    pusher.join();
    f.seconds = whole.nsecsElapsed() / 1e9;
    // Let the editor catch up (it refreshes on its own timer), then read what it says.
    static const QRegularExpression figures(QStringLiteral("^([\\d,.\\s]+) events received, ([\\d,.\\s]+) kept"));
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    if (status) {
        const QRegularExpressionMatch m = figures.match(status->text());
        auto number = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\D"))).toLong(); };
        if (m.hasMatch()) {
            f.received = number(m.captured(1));
            f.kept = number(m.captured(2));
        }
    }
    if (table)
        f.rows = table->model()->rowCount();
    f.rssAfterKiB = residentKiB();
    f.pusherNsPerEvent = double(busyNs) / double(total);
    f.longestEventMs = app->longestEventMs;
    f.longestEvent = app->longestEvent;
    f.longestEventCpuMs = app->longestEventCpuMs;
    return f;
}

void print(const char* title, const TFigures& f)
{
    std::printf("%s\n", title);
    std::printf("  sent %ld events in %.2f s; log counted %ld (%s), kept %ld, rows shown %d\n", f.sent, f.seconds,
                f.received, f.received < 0 ? "no editor to ask" : f.received == f.expected ? "none lost" : "LOST EVENTS",
                f.kept, f.rows);
    std::printf("  memory %ld KiB -> %ld KiB (%+ld KiB)\n", f.rssBeforeKiB, f.rssAfterKiB,
                f.rssAfterKiB - f.rssBeforeKiB);
    std::printf("  longest GUI event-loop stall %.1f ms; longest single event handled %.1f ms (%s), its processor "
                "time at most %.1f ms; pusher %.0f ns per event\n",
                f.longestStallMs, f.longestEventMs, qPrintable(f.longestEvent), f.longestEventCpuMs,
                f.pusherNsPerEvent);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir plugins;
    QFile::link(QStringLiteral(MW_SAMPLE_PLUGINS_DIR "/MIDIMonitor.bundle"), plugins.filePath("MIDIMonitor.bundle"));
    qputenv("MW2_PLUGIN_DIR", QFile::encodeName(plugins.path()));
    TTimedApplication app(argc, argv);
    const long rate = argc > 1 ? std::atol(argv[1]) : 10000;
    const long seconds = argc > 2 ? std::atol(argv[2]) : 10;

    TPlugList* list = nullptr;
    EnumKAVPlugins(list);
    IUnknown* monitor = nullptr;
    if (list)
        for (const TPlugDescription* d : *list)
            if (d->name == QStringLiteral("MIDI Monitor"))
                LoadKAVComponent(monitor, *d);
    if (!monitor) {
        std::fprintf(stderr, "the MIDI Monitor bundle is not built\n");
        return 1;
    }
    void* p = nullptr;
    monitor->QueryInterface(IID_IMPInitialise, &p);
    auto* init = static_cast<IMPInitialise*>(p);
    std::uint32_t flags = 0x40;
    init->MPConnect(nullptr, nullptr, MPINIT_NORMAL, 0, &flags);
    monitor->QueryInterface(IID_IMPEventFilter, &p);
    auto* filter = static_cast<IMPEventFilter*>(p);

    std::printf("MIDI Monitor flood: %ld events/s for %ld s (load average %s)\n", rate, seconds,
                qPrintable(loadAverage()));
    const TFigures closed = flood(filter, rate * seconds, rate, nullptr, nullptr);
    print("editor closed:", closed);

    // The editor, open in a window as the host shows it.
    QWidget window;
    window.resize(720, 480);
    window.show();
    monitor->QueryInterface(IID_ISpecifyPropertyPages, &p);
    auto* pages = static_cast<ISpecifyPropertyPages*>(p);
    tagCAUUID ids{};
    pages->GetPages(&ids);
    IUnknown* object = CreateIUnknown(IID_IPropertyPage, ids.elems[0]);
    std::free(ids.elems);
    object->QueryInterface(IID_IPropertyPage, &p);
    auto* page = static_cast<IPropertyPage*>(p);
    IUnknown* objects[] = {monitor};
    page->SetObjects(1, objects);
    const tagRECT rect{0, 0, 720, 480};
    page->Activate(static_cast<void**>(NS_KAV::handleFromWindowId(window.winId())), &rect, false);
    page->Show(5);
    auto* clear = window.findChild<QWidget*>(QStringLiteral("clear"));
    QMetaObject::invokeMethod(clear, "click"); // start from an empty log
    auto* status = window.findChild<QLabel*>(QStringLiteral("monitorStatus"));
    auto* table = window.findChild<QTableView*>(QStringLiteral("events"));

    const TFigures open = flood(filter, rate * seconds, rate, status, table);
    print("editor open:", open);
    const TFigures fast = flood(filter, 200000, 0, status, table, open.received);
    print("editor open, 200,000 more as fast as possible:", fast);

    std::printf("ratios (editor open / closed): longest stall %.2f, longest event %.2f, pusher cost per event %.2f\n",
                closed.longestStallMs > 0 ? open.longestStallMs / closed.longestStallMs : 0.0,
                closed.longestEventMs > 0 ? open.longestEventMs / closed.longestEventMs : 0.0,
                closed.pusherNsPerEvent > 0 ? open.pusherNsPerEvent / closed.pusherNsPerEvent : 0.0);
    std::printf("verdict: %s lost, log within its bound: %s, longest stall with the editor open %.1f ms, longest "
                "event %.1f ms (goal < 50 ms)\n",
                open.received == open.expected && fast.received == fast.expected ? "none" : "events", open.kept <= 100000 && fast.kept <= 100000 ? "yes" : "NO",
                open.longestStallMs, open.longestEventMs);

    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->Release();
    object->Release();
    pages->Release();
    filter->Release();
    init->MPDisconnect();
    init->Release();
    monitor->Release();
    DisposeEnumKAVPlugins(list);
    return open.received == open.sent ? 0 : 2;
}
