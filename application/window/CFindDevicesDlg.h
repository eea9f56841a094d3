#pragma once
// "Find Devices" of the Setup dialog's MIDI ports page: sends the standard Identity
// Request on each output port ticked on the page and lists, per output, the input port
// each answer came from and who answered (TMIDIIdentityFinder). Every input port of the
// page is listened to. Nothing changes unless the user presses "Tick Found Ports", which
// ticks the answering inputs and their outputs on the page (the page then has changes to
// apply, as after ticking by hand).
//
// GUI thread; lives for one "Find Devices..." press.

#include "TMIDIIdentityFinder.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class SetupDlg;

class CFindDevicesDlg : public QDialog
{
    Q_OBJECT
public:
    CFindDevicesDlg(SetupDlg& setup, QWidget* parent = nullptr);

    // Starts asking and runs the dialog modally through the prompt layer.
    int run();

    TMIDIIdentityFinder& finder() { return m_finder; }
    QTreeWidget* results() const { return m_results; }
    QLabel* status() const { return m_status; }
    QPushButton* tickButton() const { return m_tick; }

public slots:
    // Ticks every answering input and the output it answered to on the Setup page.
    void tickFoundPorts();

private:
    void asking(int output);
    void answered(const TMIDIIdentityFinder::TAnswer& answer);
    void finished();
    static QList<TMIDIIdentityFinder::TPort> pagePorts(SetupDlg& setup, int direction, bool tickedOnly,
                                                      QList<int>* rows);

    SetupDlg& m_setup;
    QList<int> m_outputRows; // page row of each asked output
    TMIDIIdentityFinder m_finder;
    QLabel* m_status;
    QTreeWidget* m_results;
    QPushButton* m_tick;
};
