// Mixwarden program entry.
#include "ApplicationWindow.h"
#include "CAppServer.h"
#include "NS_Utilities.h"
#include "MIDIDriverChoice.h"
#include "TDemoWorkspace.h"
#include "TSetupPreferences.h"
#include "TDocumentOpener.h"
#include "TSimSynthVirtualPeer.h"

#include <QApplication>
#include <QSplashScreen>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication::setDesktopSettingsAware(false);
    auto* app = new QApplication(argc, argv);

    // A second launch hands its documents to the instance already running.
    const QStringList documents = TDocumentOpener::documentArguments(QCoreApplication::arguments());
    TDocumentOpener opener;
    if (opener.claim(documents) == TDocumentOpener::TClaim::HandedOver) {
        delete app;
        return 0;
    }

    CAppServer* server = CAppServer::Instance();

    QSplashScreen* splash = ApplicationWindow::splashScreen();
    if (splash) {
        splash->showMessage(QStringLiteral("V2.1.8"), Qt::AlignLeft | Qt::AlignBottom, Qt::white);
        // Let the splash reach the screen before the pause, which processes no events.
        QCoreApplication::processEvents();
        NS_Utilities::milisecondDelay(1000);
    }

    // On the built-in virtual MIDI service a simulated synthesizer stands in for hardware,
    // so that the sample components have a device to talk to. It outlives the window.
    std::unique_ptr<TSimSynthVirtualPeer> simSynth;
    if (MIDIDriverInUse().kind == TMIDIDriverKind::Virtual)
        simSynth = std::make_unique<TSimSynthVirtualPeer>();

    auto* window = new ApplicationWindow();
    if (window) {
        window->setWindowTitle(QString::fromLatin1(ApplicationWindow::kAppName));
        QObject::connect(&opener, &TDocumentOpener::openDocumentWithPathname, window,
                         &ApplicationWindow::createFromFile);
        QObject::connect(&opener, &TDocumentOpener::activationRequested, window,
                         &ApplicationWindow::setAppWindowActive);
        window->resize(600, 400);
        window->show();
        QObject::connect(app, &QGuiApplication::lastWindowClosed, app, &QCoreApplication::quit);
    }

    if (splash) {
        splash->finish(window);
        delete splash;
    }

    if (window) {
        opener.deliver(documents);
        // A first start on the virtual service proposes the sample components at work in Setup.
        if (simSynth && window->workspace()) {
            TSetupPreferences preferences;
            window->proposeAtNextSetup(
                NS_DemoWorkspace::proposeFirstStart(preferences, *window->workspace(), simSynth->name()));
        }
        QTimer::singleShot(100, window, &ApplicationWindow::yNewSession);
    }

    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar, true);

    const int result = app->exec();
    delete window;
    server->release();
    delete app;
    return result;
}
