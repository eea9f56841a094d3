#pragma once
// Port numbers that stay a port's own for the life of the process, whatever comes and goes:
// number i of a direction always names the same port (the same name, and among ports of
// equal names the same occurrence), present or not. At the first update the numbers follow
// the service's order; ports seen later are appended. Drivers open a port by its number and
// look the name up among the service's ports of the moment, so a number never reaches
// another device after an unplug. Each port also carries the label the user sees, which may
// change while its name does not (JACK's stable names).
//
// Thread: any; one lock inside.

#include <QList>
#include <QString>

#include <mutex>

class TPortDirectory
{
public:
    struct TPort
    {
        QString name;
        QString label;
    };

    // The service's ports now, per direction (0 sources, 1 destinations): known ports
    // become present or absent, new ones are appended. True when anything changed.
    bool update(const QList<TPort> ports[2]);

    int count(int direction) const;
    // Name of number `index` (0-based), present or not; empty when out of range.
    QString name(int direction, int index) const;
    // Which of the ports of that name it is (0 for the first).
    int occurrence(int direction, int index) const;
    // The label, or empty while the port is absent.
    QString presentLabel(int direction, int index) const;
    // Number of the `occurrence`-th port of that name, or -1.
    int indexOf(int direction, const QString& name, int occurrence = 0) const;

private:
    struct TEntry
    {
        QString name;
        int occurrence = 0;
        QString label;
        bool present = false;
    };
    const TEntry* entry(int direction, int index) const; // m_lock held

    mutable std::mutex m_lock;
    QList<TEntry> m_entries[2];
};
