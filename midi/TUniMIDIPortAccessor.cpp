/*
 * Gives platform MIDI ports identities that persist in QSettings. For each direction it reads the
 * stored name and identity lists from the current location, or from the older one when the current
 * one lacks the names key. It matches each live port to an untaken stored entry, appends entries
 * for ports left unmatched, writes both lists back to the current location and swaps in the new
 * table under m_tablesLock. refresh calls reload, snapshots both tables, runs init again and sorts
 * the differences into appeared, moved and vanished.
 */
#include "TUniMIDIPortAccessor.h"

#include "TMIDIPortSettings.h"

#include <QStringList>

namespace {

struct TKeys
{
    QString names;
    QString ids;
    QString marker;
};

TKeys keysFor(int direction)
{
    // Direction 0 selects the input keys and marker; any other value selects the output ones.
    const QString group = direction == 0 ? QStringLiteral("/preferences/SystemPorts/Input/")
                                         : QStringLiteral("/preferences/SystemPorts/Output/");
    return {group + QStringLiteral("portNames"), group + QStringLiteral("portIds"),
            QString::fromLatin1(direction == 0 ? TUniMIDIPortAccessor::kInputMarker
                                               : TUniMIDIPortAccessor::kOutputMarker)};
}

// Usable only as a whole: equal lengths, readable identities, names with two fields.
bool usable(const QStringList& names, const QStringList& ids)
{
    // A single bad entry discards both stored lists, because names and ids are matched by
    // position.
    if (names.size() != ids.size())
        return false;
    for (const QString& id : ids)
        if (QUuid::fromString(id).isNull())
            return false;
    for (const QString& name : names)
        if (name.split(QLatin1Char(';'), Qt::SkipEmptyParts).size() < 2)
            return false;
    return true;
}

} // namespace

const char* const TUniMIDIPortAccessor::kInputMarker = "<[Inp]>";
const char* const TUniMIDIPortAccessor::kOutputMarker = "<[Out]>";

QString TUniMIDIPortAccessor::displayName(const QString& platformName, int index)
{
    // An index of 0 gives "Port #1". Otherwise ';' is replaced so that a name such as "A;B"
    // becomes "A,B" and cannot split into extra fields.
    if (platformName.isEmpty())
        return QStringLiteral("Port #%1").arg(index + 1);
    QString name = platformName;
    name.replace(QLatin1Char(';'), QLatin1Char(','));
    return name;
}

void TUniMIDIPortAccessor::init()
{
    const auto current = NS_Utilities::setNewPath();
    const auto older = NS_Utilities::setOldPath();
    init(*current, *older);
}

void TUniMIDIPortAccessor::init(QSettings& current, QSettings& older)
{
    // Both directions write to `current`, and one sync flushes them together.
    initDirection(0, current, older);
    initDirection(1, current, older);
    current.sync();
}

TSystemPortsChange TUniMIDIPortAccessor::refresh()
{
    const auto current = NS_Utilities::setNewPath();
    const auto older = NS_Utilities::setOldPath();
    return refresh(*current, *older);
}

TSystemPortsChange TUniMIDIPortAccessor::refresh(QSettings& current, QSettings& older)
{
    TSystemPortsChange change;
    // Without a fresh platform list the tables are left unchanged and the empty change tells the
    // caller there is nothing to report.
    if (!reload())
        return change;
    // The snapshot is taken before init replaces the tables, which is the only point where the old
    // contents can still be read.
    const QMap<QUuid, QString> before[kDirections] = {table(0), table(1)};
    init(current, older);
    for (int direction = 0; direction < kDirections; ++direction) {
        const QMap<QUuid, QString> after = table(direction);
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // Identities are compared, not names. The same identity with a different encoded value
            // has changed number: "2;Synth" before and "3;Synth" after lands in moved.
            if (!before[direction].contains(it.key()))
                change.appeared[direction].insert(it.key(), it.value());
            else if (before[direction].value(it.key()) != it.value())
                change.moved[direction].insert(it.key(), it.value());
        }
        for (auto it = before[direction].cbegin(); it != before[direction].cend(); ++it)
            if (!after.contains(it.key()))
                change.vanished[direction].insert(it.key(), it.value());
    }
    return change;
}

void TUniMIDIPortAccessor::initDirection(int direction, QSettings& current, QSettings& older)
{
    const TKeys keys = keysFor(direction);
    QStringList names;
    QStringList ids;
    // The current location wins whenever its names key exists, and ids are read from that same
    // location so the two lists stay paired.
    if (current.contains(keys.names)) {
        names = current.value(keys.names).toStringList();
        ids = current.value(keys.ids).toStringList();
    } else {
        names = older.value(keys.names).toStringList();
        ids = older.value(keys.ids).toStringList();
    }

    // Stored entries not taken yet: name, identity, position in the stored lists.
    QStringList knownNames;
    QStringList knownIds;
    // knownAt maps each remaining known entry back to its position in names. take() shrinks the
    // known lists, while names keeps every entry.
    QList<int> knownAt;
    if (usable(names, ids)) {
        for (int k = 0; k < names.size(); ++k) {
            // The marker is stripped so the stored name compares equal to what identifierForIndex
            // returns.
            QString name = names[k].split(QLatin1Char(';'), Qt::SkipEmptyParts).at(1);
            name.remove(keys.marker);
            knownNames.append(name);
            knownAt.append(k);
        }
        knownIds = ids;
    } else {
        names.clear();
        ids.clear();
    }
    // The table as it stands before this rebuild is what lets a refresh keep a port's current
    // identity ahead of the stored order.
    const QMap<QUuid, QString> before = table(direction);
    // Removes index k from all three known lists at once, so they stay aligned and an entry cannot
    // be taken twice.
    auto take = [&](qsizetype k) {
        const QUuid id = QUuid::fromString(knownIds.at(k));
        knownNames.removeAt(k);
        knownIds.removeAt(k);
        knownAt.removeAt(k);
        return id;
    };

    QMap<QUuid, QString> ports;
    const int count = getNumPorts(direction);
    for (int i = 0; i < count; ++i) {
        const QString name = identifierForIndex(direction, i);
        if (name.isEmpty())
            continue;
        // Port index 0 named "Synth" encodes as "1;Synth". Skipped ports still use up their
        // number.
        const QString encoded = QString::number(i + 1) + QLatin1Char(';') + name;
        QUuid id;
        // Same number, same name as before this refresh: the same port.
        const QUuid had = before.key(encoded);
        qsizetype k = -1;
        for (qsizetype j = 0; !had.isNull() && k < 0 && j < knownIds.size(); ++j)
            if (QUuid::fromString(knownIds.at(j)) == had)
                k = j;
        // The earlier identity is reused only when its stored name still matches. Otherwise the
        // first untaken entry of that name wins, so ports sharing a name take stored identities in
        // stored order.
        if (k >= 0 && knownNames.at(k) == name) {
            id = take(k);
        } else if ((k = knownNames.indexOf(name)) >= 0) {
            id = take(k);
        } else if (const QString other = alternateIdentifier(direction, i);
                   !other.isEmpty() && other != name && (k = knownNames.indexOf(other)) >= 0) {
            // Stored under the port's older name: keep the identity, store the name now used.
            names[knownAt.at(k)] = encoded + keys.marker;
            id = take(k);
        }
        // An identity stored twice would hide one port behind the other.
        if (id.isNull() || ports.contains(id)) {
            // A new identity is only ever appended, so the stored lists grow and an absent port's
            // entry stays available for its return.
            id = QUuid::createUuid();
            names.append(encoded + keys.marker);
            ids.append(id.toString());
        }
        ports.insert(id, encoded);
    }
    {
        // The whole table is replaced in one step under the write lock, so a reader never sees a
        // half-built table.
        QWriteLocker lock(&m_tablesLock);
        m_ports[direction] = ports;
    }

    // When the stored lists were unusable, this writes back only the entries created in this pass.
    current.setValue(keys.names, names);
    current.setValue(keys.ids, ids);
}
