// Main window: the MIDI service and the speed of output ports (File menu), and the MIDI
// line of the About box.
#include "ApplicationWindow.h"

#include "CMIDIServiceDlg.h"
#include "ClientIUnknown.h"
#include "MIDIDriverChoice.h"
#include "TMIDIPortAccessor.h"
#include "TMIDIRealtime.h"
#include "TPrompter.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>

#if MW_HAVE_JACK
#include "TJackPorts.h"
#endif

namespace {

// The main window that shows news of the MIDI service (the last one created).
QPointer<ApplicationWindow>& newsWindow()
{
    static QPointer<ApplicationWindow> window;
    return window;
}

#if MW_HAVE_JACK
// Called on a JACK driver's supervisor thread: shown on the GUI thread.
void showJackNews(const QString& text)
{
    QMetaObject::invokeMethod(qApp, [text] {
        if (ApplicationWindow* window = newsWindow())
            window->statusBar()->showMessage(text);
    }, Qt::QueuedConnection);
}
#endif

} // namespace

void ApplicationWindow::showMIDIServiceNews()
{
    newsWindow() = this;
#if MW_HAVE_JACK
    setJackNewsHandler(&showJackNews);
#endif
}

QList<CMIDIPortSpeedEditor::TPort> ApplicationWindow::systemOutputPorts() const
{
    QList<CMIDIPortSpeedEditor::TPort> ports;
    TMIDIPortAccessor* registry = hostContext() ? hostContext()->portAccessor() : nullptr;
    if (!registry)
        return ports;
    QList<QUuid> ids;
    registry->qUuids(1, ids);
    for (const QUuid& id : ids)
        ports.append({id, registry->friendlyName(id)});
    return ports;
}

void ApplicationWindow::doMIDIService()
{
    if (!m_sessionStarted)
        return;
    doMIDIService(this);
}

void ApplicationWindow::doMIDIService(QWidget* parent)
{
    CMIDIServiceDlg dialog(systemOutputPorts(), parent);
    if (NS_Utilities::TPrompter::current()->runDialog(dialog) != QDialog::Accepted)
        return;
    bool serviceChanged = false;
    bool speedsChanged = false;
    dialog.apply(&serviceChanged, &speedsChanged);
    if (speedsChanged && hostContext())
        hostContext()->refreshOutputPacing();
    if (serviceChanged)
        statusBar()->showMessage(tr("The MIDI service you chose is used from the next start."));
}

QString ApplicationWindow::midiAboutText()
{
    return MIDIDriverInUse().description() + QLatin1Char('\n')
           + tr("MIDI input delivery at %1").arg(pusherPriorityDescription());
}
