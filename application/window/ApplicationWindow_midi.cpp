// Main window: the MIDI service and the speed of output ports (File menu), and the MIDI
// line of the About box.
#include "ApplicationWindow.h"

#include "CMIDIServiceDlg.h"
#include "ClientIUnknown.h"
#include "MIDIDriverChoice.h"
#include "TMIDIPortAccessor.h"
#include "TMIDIRealtime.h"

#include <QStatusBar>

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
    CMIDIServiceDlg dialog(systemOutputPorts(), this);
    if (dialog.exec() != QDialog::Accepted)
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
