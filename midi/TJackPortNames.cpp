#include "TJackPortNames.h"

#include <QRegularExpression>

namespace {

// a2jmidid: "a2j:<client> [<ALSA client number>] (capture|playback): <port>".
QString withoutBridgeNumber(const QString& name)
{
    static const QRegularExpression marker(QStringLiteral(R"(^(a2j:.*?) \[\d+\] (\((?:capture|playback)\): ))"));
    QString result = name;
    return result.replace(marker, QStringLiteral("\\1 \\2"));
}

// Ports the server's ALSA bridge numbers by position: "<client>:midi_capture_<n>".
bool numberedByPosition(const QString& fullName)
{
    static const QRegularExpression positional(QStringLiteral(R"(:midi_(?:capture|playback)_\d+$)"));
    return positional.match(fullName).hasMatch();
}

} // namespace

QString jackStableName(const QString& fullName, const QStringList& aliases)
{
    if (numberedByPosition(fullName))
        for (const QString& alias : aliases)
            if (!alias.isEmpty() && !numberedByPosition(alias))
                return withoutBridgeNumber(alias);
    return withoutBridgeNumber(fullName);
}

TJackPortDirectory& TJackPortDirectory::instance()
{
    static TJackPortDirectory directory;
    return directory;
}

bool TJackPortDirectory::update(const QList<TJackPortName> ports[2])
{
    std::lock_guard<std::mutex> lock(m_lock);
    bool changed = false;
    for (int direction = 0; direction < 2; ++direction) {
        QList<TEntry>& entries = m_entries[direction];
        QList<bool> seen(entries.size(), false);
        for (const TJackPortName& port : ports[direction]) {
            qsizetype k = 0;
            while (k < entries.size() && entries[k].full != port.full)
                ++k;
            if (k == entries.size()) {
                entries.append({port.full, port.stable, true});
                seen.append(true);
                changed = true;
                continue;
            }
            seen[k] = true;
            changed = changed || !entries[k].present || entries[k].stable != port.stable;
            entries[k].present = true;
            entries[k].stable = port.stable;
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

int TJackPortDirectory::count(int direction) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return direction == 0 || direction == 1 ? static_cast<int>(m_entries[direction].size()) : 0;
}

QString TJackPortDirectory::fullName(int direction, int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if ((direction != 0 && direction != 1) || index < 0 || index >= m_entries[direction].size())
        return QString();
    return m_entries[direction][index].full;
}

QString TJackPortDirectory::presentName(int direction, int index) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if ((direction != 0 && direction != 1) || index < 0 || index >= m_entries[direction].size()
        || !m_entries[direction][index].present)
        return QString();
    return m_entries[direction][index].stable;
}

int TJackPortDirectory::indexOf(int direction, const QString& fullName) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (direction != 0 && direction != 1)
        return -1;
    for (qsizetype k = 0; k < m_entries[direction].size(); ++k)
        if (m_entries[direction][k].full == fullName)
            return static_cast<int>(k);
    return -1;
}
