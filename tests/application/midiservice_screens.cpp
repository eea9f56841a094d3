// The "MIDI Service and Port Speeds" dialog for the manual's screenshot (screens.sh drives
// it under Xvfb): three output ports, one at each kind of speed. Ends when the dialog is
// closed. The MIDI service is chosen as at a normal start (on a build machine: the virtual
// service, for lack of ALSA and JACK).

#include "CMIDIServiceDlg.h"
#include "TMIDIPortSpeeds.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.filePath("config").toUtf8());
    QApplication app(argc, argv);
    const QUuid synth = QUuid::createUuid();
    const QUuid usb = QUuid::createUuid();
    const QUuid fast = QUuid::createUuid();
    TMIDIPortSpeeds::store(usb, TMIDIPacing::unlimited());
    TMIDIPortSpeeds::store(fast, TMIDIPacing::rate(31250));
    CMIDIServiceDlg dialog({{synth, QStringLiteral("USB MIDI Interface:USB MIDI Interface MIDI 1")},
                            {usb, QStringLiteral("Keystation 49:Keystation 49 MIDI 1")},
                            {fast, QStringLiteral("Pro Synth:Pro Synth MIDI 1")}});
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
