#pragma once
// "MIDI Service and Port Speeds" (File menu): which MIDI service the program uses from its
// next start (automatic, ALSA sequencer, JACK or the virtual service; MW2_MIDI_DRIVER
// still wins), and the speed of each system output port (CMIDIPortSpeedEditor), applied
// to open ports at once. GUI thread.

#include "CMIDIPortSpeedEditor.h"

#include <QDialog>

class QComboBox;
class QLabel;

class CMIDIServiceDlg : public QDialog
{
    Q_OBJECT
public:
    // `ports`: the system output ports to list.
    CMIDIServiceDlg(const QList<CMIDIPortSpeedEditor::TPort>& ports, QWidget* parent = nullptr);

    // Service combo entries, in order, with their preference values ("" = automatic).
    static QStringList serviceSettings();

    QComboBox* serviceBox() const { return m_service; }
    CMIDIPortSpeedEditor* speeds() const { return m_speeds; }

    // Stores the choices. `serviceChanged` / `speedsChanged` say what differs from before.
    void apply(bool* serviceChanged, bool* speedsChanged);

private:
    QComboBox* m_service;
    QLabel* m_inUse;
    CMIDIPortSpeedEditor* m_speeds;
};
