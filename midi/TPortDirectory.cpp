/*
 * Keeps, per direction, a list of ports that only grows, keyed by name and by occurrence among
 * ports of equal name, so an index stays bound to one port. update marks entries present or absent
 * from the service's current list. Readers look entries up by index under the same mutex.
 */
#include "TPortDirectory.h"

#include <QHash>

bool TPortDirectory::update(const QList<TPort> ports[2])
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool changed = false;
    for (int direction = 0; direction < 2; ++direction) {
        QList<TEntry>& entries = m_entries[direction];
        // seen marks which existing entries this update reports. Appended entries get true, so the
        // absence pass below skips them.
        QList<bool> seen(entries.size(), false);
        QHash<QString, int> occurrences;
        for (const TPort& port : ports[direction]) {
            // Occurrence example: ports A, B, A give A#0, B#0, A#1. If the next list is A, B, that
            // A takes A#0 and A#1 becomes absent.
            const int occurrence = occurrences[port.name]++;
            qsizetype k = 0;
            while (k < entries.size() && (entries[k].name != port.name || entries[k].occurrence != occurrence))
                ++k;
            if (k == entries.size()) {
                entries.append({port.name, occurrence, port.label, true});
                seen.append(true);
                changed = true;
                continue;
            }
            seen[k] = true;
            // changed is set when a known port returns or its label differs; the label is
            // refreshed either way.
            changed = changed || !entries[k].present || entries[k].label != port.label;
            entries[k].present = true;
            entries[k].label = port.label;
        }
        for (qsizetype k = 0; k < entries.size(); ++k) {
            if (!seen[k] && entries[k].present) {
                entries[k].present = false;
                changed = true;
            }
        }
    }
    return changed;
}

const TPortDirectory::TEntry* TPortDirectory::entry(int direction, int index) const
{
    // Takes no lock, since callers already hold m_lock. A bad direction or index yields null.
    if ((direction != 0 && direction != 1) || index < 0 || index >= m_entries[direction].size())
        return nullptr;
    return &m_entries[direction][index];
}

int TPortDirectory::count(int direction) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return direction == 0 || direction == 1 ? static_cast<int>(m_entries[direction].size()) : 0;
}

QString TPortDirectory::name(int direction, int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const TEntry* found = entry(direction, index);
    return found ? found->name : QString();
}

int TPortDirectory::occurrence(int direction, int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const TEntry* found = entry(direction, index);
    return found ? found->occurrence : 0;
}

QString TPortDirectory::presentLabel(int direction, int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const TEntry* found = entry(direction, index);
    return found && found->present ? found->label : QString();
}

int TPortDirectory::indexOf(int direction, const QString& name, int occurrence) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (direction != 0 && direction != 1)
        return -1;
    for (qsizetype k = 0; k < m_entries[direction].size(); ++k)
        if (m_entries[direction][k].name == name && m_entries[direction][k].occurrence == occurrence)
            return static_cast<int>(k);
    return -1;
}
