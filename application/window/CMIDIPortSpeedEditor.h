#pragma once
// The speed of each system output port, as a table the user edits: one row per port
// (its name, then "DIN MIDI", "USB, no limit" or "Other rate" with a number of bytes per
// second). Used by the MIDI service dialog and meant for the Setup dialog's MIDI ports page.
// It reads and writes the settings kept per port identity (TMIDIPortSpeeds); GUI thread.

#include "TMIDIPacing.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class QTableWidget;

class CMIDIPortSpeedEditor : public QWidget
{
    Q_OBJECT
public:
    struct TPort
    {
        QUuid id;
        QString name;
    };

    explicit CMIDIPortSpeedEditor(QWidget* parent = nullptr);

    // Shows these ports with their stored speeds.
    void setPorts(const QList<TPort>& ports);
    QList<TPort> ports() const { return m_ports; }

    // The speed a row shows now.
    TMIDIPacing pacing(int row) const;
    void setPacing(int row, const TMIDIPacing& pacing);
    // Stores every row's speed; true when any differs from what was stored.
    bool apply();

    QTableWidget* table() const { return m_table; }

    // Combo box entries, in order.
    enum Choice { Din = 0, Unlimited = 1, Other = 2 };

private:
    void choiceChanged(int row);

    QTableWidget* m_table;
    QList<TPort> m_ports;
};
