// Hot-plug news through the host: the process-wide watch, the registry refresh of the host
// context object and the signal the Workspace ports and the main window follow.

#include "THostTestSupport.h"

#include "THostPortEvents.h"
#include "TSystemPortsWatch.h"
#include "TVirtualMIDIService.h"

#include <QCoreApplication>
#include <QThread>

#include <thread>

namespace {

// Runs the event loop until `done` holds (bounded).
template <class Pred>
bool spinUntil(Pred done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(HostPortEvents, ABurstOfReportsGivesOneRefreshOnTheGuiThread)
{
    int refreshes = 0;
    QThread* refreshThread = nullptr;
    TSystemPortsChange next;
    const QUuid gone = QUuid::createUuid();
    next.vanished[1].insert(gone, QStringLiteral("2;Synth"));
    THostPortEvents events([&] {
        ++refreshes;
        refreshThread = QThread::currentThread();
        return next;
    });
    QList<TSystemPortsChange> seen;
    QObject::connect(&events, &THostPortEvents::systemPortsChanged,
                     [&seen](const TSystemPortsChange& change) { seen.append(change); });

    // Reports from a driver's thread, several before the GUI thread looks.
    std::thread driver([] {
        TSystemPortsWatch::instance().notifyPortsChanged();
        TSystemPortsWatch::instance().notifyPortsChanged();
    });
    driver.join();
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] { return refreshes > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(refreshThread, QCoreApplication::instance()->thread());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].vanished[1].value(gone), QStringLiteral("2;Synth"));

    // A refresh that changed nothing is not signalled.
    next = TSystemPortsChange();
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] { return refreshes == 2; }));
    EXPECT_EQ(seen.size(), 1);
}

// The host context object's own registry (the virtual service here) follows a port that
// appears and goes again, keeping its identity.
TEST(HostPortEvents, HostContextRefreshesItsRegistry)
{
    TContextPtr context = makeContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->portEvents());
    QList<TSystemPortsChange> seen;
    QObject::connect(context->portEvents(), &THostPortEvents::systemPortsChanged,
                     [&seen](const TSystemPortsChange& change) { seen.append(change); });

    TVirtualMIDIService& service = TVirtualMIDIService::instance();
    const int port = service.addSource(QStringLiteral("Hot-plugged keys"));
    TSystemPortsWatch::instance().notifyPortsChanged();
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
    ASSERT_EQ(seen[0].appeared[0].size(), 1);
    const QUuid id = seen[0].appeared[0].firstKey();
    EXPECT_TRUE(seen[0].appeared[0].value(id).endsWith(QStringLiteral(";Hot-plugged keys")));
    EXPECT_EQ(context->portAccessor()->friendlyName(id), QStringLiteral("Hot-plugged keys"));

    service.removePort(port);
    const TSystemPortsChange change = context->refreshSystemPorts();
    EXPECT_TRUE(change.vanished[0].contains(id));
    EXPECT_EQ(context->portAccessor()->portID(id), 0);
}

} // namespace
