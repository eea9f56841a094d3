// A launch of the program as far as the single-instance hand-over goes: claims the instance
// for its document arguments; the instance prints the first document handed to it and ends.
#include "TDocumentOpener.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TDocumentOpener opener;
    switch (opener.claim(TDocumentOpener::documentArguments(app.arguments()))) {
    case TDocumentOpener::TClaim::HandedOver:
        std::printf("handed-over\n");
        return 0;
    case TDocumentOpener::TClaim::Alone:
        std::printf("alone\n");
        return 1;
    case TDocumentOpener::TClaim::Primary:
        break;
    }
    std::printf("primary\n");
    std::fflush(stdout);
    QObject::connect(&opener, &TDocumentOpener::openDocumentWithPathname, &app, [&app](const QString& path) {
        std::printf("received %s\n", qPrintable(path));
        app.quit();
    });
    QTimer::singleShot(30000, &app, [&app] { app.exit(2); }); // nobody came: end anyway
    return app.exec();
}
