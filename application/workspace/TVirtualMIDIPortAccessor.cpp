/*
 * Maps the Workspace's MIDI ports, identified by UUID, onto the system ports a registry offers.
 * This is done per direction (0 input, 1 output), and the platform ports behind them are opened or
 * released through the host context. Each direction holds the offered system ports, the selected
 * positions in that list, the Workspace ports, their candidate map, saved display names, and the
 * table of open ports handed to the host. Selection changes, remapping and document loading all
 * end in updateSelectedPorts. It releases deselected ports, requests wanted ones, and rebuilds the
 * tables under the host's port-list lock. Documents store the map and the Workspace ports in a
 * counted binary layout that is read in full before the model changes.
 */
#include "TVirtualMIDIPortAccessor.h"

#include "ClientIUnknown.h"
#include "TPrompter.h"
#include "TQt3Stream.h"

#include <kav/KAVTypes.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QSet>

#include <algorithm>
#include <map>

using namespace NS_Utilities;

namespace {

const char* const kCaption = "VELMAR Mixwarden";
const char* const kCannotOpen = "Following MIDI ports can not be opened at this time.";

QString tr(const char* text)
{
    return QCoreApplication::translate("TVirtualMIDIPortAccessor", text);
}

// Smallest encodings, used to refuse counts the remaining bytes cannot hold.
constexpr qint64 kUuidBytes = 16;
// Lower bounds used by countFits. A map entry is at least its identity plus its candidate count,
// and a port entry its identity plus the string's length field.
constexpr qint64 kMapEntryBytes = kUuidBytes + 4;  // identity, candidate count
constexpr qint64 kPortEntryBytes = kUuidBytes + 4; // identity, string count

// A negative count is marked corrupt. A count whose minimum size exceeds the bytes left is marked
// as read past the end. When the remainder is unknown (negative), only the sign is checked.
bool countFits(QDataStream& s, qint32 count, qint64 entryBytes)
{
    if (count < 0) {
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    const qint64 left = remainingBytes(s);
    // 64-bit product, so even the largest count times 20 cannot overflow. Example: 3 entries of 20
    // bytes need 60 bytes, so 59 left fails.
    if (left >= 0 && qint64(count) * entryBytes > left) {
        s.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    return true;
}

} // namespace

QString TVirtualMIDIPortAccessor::directionMarker(int direction)
{
    // Any direction other than 0 yields the output marker.
    return direction == 0 ? QStringLiteral("<[Inp]>") : QStringLiteral("<[Out]>");
}

TVirtualMIDIPortAccessor::TVirtualMIDIPortAccessor(ClientIUnknown* hostContext, TMIDIPortAccessor* sysPorts)
    : m_hostContext(hostContext)
    , m_registry(sysPorts)
{
    // Fills the system port lists at once, so lookups work before the first change notice. Either
    // pointer may be null, and the lookups then fall back to empty lists, number 0 and the unknown
    // name.
    updateSysPorts();
}

TVirtualMIDIPortAccessor::~TVirtualMIDIPortAccessor() = default;

void TVirtualMIDIPortAccessor::updateSysPorts()
{
    for (int d = 0; d < kDirections; ++d) {
        // Cleared first, so without a registry both directions stay empty.
        m_sysPorts[d].clear();
        if (m_registry)
            m_registry->qUuids(d, m_sysPorts[d]);
    }
}

void TVirtualMIDIPortAccessor::systemPortsChanged(QWidget* parent)
{
    // Positions move when ports come and go: carry the selection over by identity. A
    // selected port that went away leaves the selection; its endpoint is closed below
    // because no Workspace port resolves to a present port behind it any more.
    QList<QUuid> selectedIds[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        // Positions outside the old list are dropped rather than read.
        for (int p : std::as_const(m_selectedSysPorts[d]))
            if (p >= 0 && p < m_sysPorts[d].size())
                selectedIds[d].append(m_sysPorts[d][p]);
        m_selectedSysPorts[d].clear();
    }
    // The platform numbers behind the open Workspace ports, before the list changes.
    QMap<QUuid, std::uint32_t> openBefore[kDirections];
    for (int d = 0; d < kDirections; ++d)
        for (auto it = m_ports[d].cbegin(); it != m_ports[d].cend(); ++it)
            openBefore[d].insert(it.key(), it.value().section(QLatin1Char(';'), 0, 0).toUInt());
    updateSysPorts();
    // An endpoint whose port went away or got another number is closed; the selection
    // below opens it again under its new number.
    for (int d = 0; d < kDirections; ++d) {
        for (auto it = openBefore[d].cbegin(); it != openBefore[d].cend(); ++it) {
            const QUuid sys = ws2sysPort(d, it.key());
            // A port no longer present counts as number 0. That differs from any recorded nonzero
            // number, so its endpoint is released.
            const std::uint32_t now = isSysPort(d, sys) ? std::uint32_t(sysPortNumber(sys)) : 0;
            if (now != it.value() && m_hostContext && m_hostContext->isPortActive(d, it.value()))
                m_hostContext->releasePort(d, it.value());
        }
    }
    QList<int> selection[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        for (const QUuid& id : std::as_const(selectedIds[d])) {
            // Selected ports that went away give -1 and drop out of the selection.
            const int p = sysPosition(d, id);
            if (p >= 0) {
                selection[d].append(p);
                m_selectedSysPorts[d].append(p);
            }
        }
        // A Workspace port whose system port came back is selected again.
        for (const QUuid& ws : std::as_const(m_wsPorts[d])) {
            const int p = sysPosition(d, ws2sysPort(d, ws));
            if (p >= 0 && !selection[d].contains(p))
                selection[d].append(p);
        }
    }
    // Forced so the host tables follow new numbers even when no port opens or closes.
    // editWorkspace is false, so the Workspace lists stay as they are.
    updateSelectedPorts(parent, selection, false, true);
}

bool TVirtualMIDIPortAccessor::isSysPort(int direction, const QUuid& id) const
{
    // A null identity is never a system port, even if the list held one.
    return !id.isNull() && m_sysPorts[dir(direction)].contains(id);
}

bool TVirtualMIDIPortAccessor::isSysPort(const QUuid& id) const
{
    return isSysPort(0, id) || isSysPort(1, id);
}

int TVirtualMIDIPortAccessor::sysPosition(int direction, const QUuid& sys) const
{
    // Null gives -1 without a search.
    return sys.isNull() ? -1 : int(m_sysPorts[dir(direction)].indexOf(sys));
}

QString TVirtualMIDIPortAccessor::sysDisplayName(const QUuid& sys) const
{
    return m_registry ? m_registry->friendlyName(sys) : QString::fromLatin1(kUnknownPortName);
}

int TVirtualMIDIPortAccessor::sysPortNumber(const QUuid& sys) const
{
    return m_registry ? m_registry->portID(sys) : 0;
}

bool TVirtualMIDIPortAccessor::portOpen(int direction, const QUuid& sys) const
{
    const int number = sysPortNumber(sys);
    // Number 0 means no platform port, so such a port never counts as open.
    return m_hostContext && number > 0 && m_hostContext->isPortActive(direction, std::uint32_t(number));
}

// Resolution: a null Workspace port resolves to null. Without a mapping entry (or with an
// empty one) it resolves to the system port of its own identity. Otherwise only the first
// candidate counts: null means unassigned, a present system port is the answer, a system
// port that is not here leaves the Workspace port on its own identity.
QUuid TVirtualMIDIPortAccessor::ws2sysPort(int direction, const QUuid& ws, TPortMap::iterator* it)
{
    TPortMap& map = m_wsPortMap[dir(direction)];
    // The out iterator is set to end first, so a null Workspace port reports no entry. Otherwise
    // it points at the entry found, even an empty one, and remapPorts edits through it.
    if (it)
        *it = map.end();
    if (ws.isNull())
        return QUuid();
    const auto found = map.find(ws);
    if (it)
        *it = found;
    if (found == map.end() || found->isEmpty())
        return ws;
    const QUuid first = found->first();
    if (first.isNull())
        return QUuid();
    // Example: Workspace port W with candidates [S, T] resolves to S when S is offered. When S is
    // not offered it resolves to W itself, and T is not tried.
    return isSysPort(direction, first) ? first : ws;
}

QUuid TVirtualMIDIPortAccessor::ws2sysPort(int direction, const QUuid& ws) const
{
    // The non-const overload writes only through the iterator, and none is passed here.
    return const_cast<TVirtualMIDIPortAccessor*>(this)->ws2sysPort(direction, ws, nullptr);
}

void TVirtualMIDIPortAccessor::appendCompNames2PortName(const QUuid& ws, QString& name) const
{
    if (!m_hostContext)
        return;
    const QString names = m_hostContext->nickNameForPortId(ws);
    // Example: "Synth" with component names "Piano" becomes "Synth [Piano]". Without names the
    // text stays.
    if (!names.isEmpty())
        name = QStringLiteral("%1 [%2]").arg(name, names);
}

void TVirtualMIDIPortAccessor::sysPortsInfo(int direction, QList<QUuid>& ids, QStringList& names,
                                            QList<int>& selected) const
{
    const int d = dir(direction);
    ids = m_sysPorts[d];
    selected = m_selectedSysPorts[d];
    names.clear();
    for (const QUuid& sys : std::as_const(ids)) {
        QString users;
        // Collects the component names of the Workspace ports that resolve to this system port. A
        // port no Workspace port uses shows its plain display name.
        for (const QUuid& ws : m_wsPorts[d])
            if (ws2sysPort(d, ws) == sys && m_hostContext)
                users += m_hostContext->nickNameForPortId(ws);
        const QString display = sysDisplayName(sys);
        names.append(users.isEmpty() ? display : QStringLiteral("%1 [%2]").arg(display, users));
    }
}

void TVirtualMIDIPortAccessor::removeWsPort(int direction, const QUuid& ws)
{
    const int d = dir(direction);
    // Drops the port from the Workspace list along with its own candidate entry. Entries of other
    // ports that name it as a candidate stay.
    m_wsPorts[d].removeAll(ws);
    m_wsPortMap[d].remove(ws);
}

bool TVirtualMIDIPortAccessor::updateSelectedPorts(QWidget* parent, const QList<int>* selection,
                                                   bool editWorkspace, bool forceUpdate)
{
    // Reset on each call, so remapPorts can see whether the latest attempt failed to open a port.
    m_errPortOpen = false;
    bool changed = false;
    bool notify = false;
    QString message;

    // First pass: each selected position that is not wanted leaves the selection. With
    // editWorkspace, the Workspace ports resolving to it leave too, and an open platform port is
    // released.
    for (int d = 0; d < kDirections; ++d) {
        // A null selection means nothing is wanted, so every selected port is dropped.
        const QList<int> wanted = selection ? selection[d] : QList<int>();
        const QList<int> current = m_selectedSysPorts[d];
        for (int p : current) {
            if (wanted.contains(p))
                continue;
            if (p >= 0 && p < m_sysPorts[d].size()) {
                const QUuid sys = m_sysPorts[d][p];
                if (editWorkspace) {
                    // Copied because removeWsPort changes the list during the loop.
                    const QList<QUuid> ws = m_wsPorts[d];
                    for (const QUuid& w : ws)
                        if (ws2sysPort(d, w) == sys)
                            removeWsPort(d, w);
                }
                if (portOpen(d, sys)) {
                    m_hostContext->releasePort(d, std::uint32_t(sysPortNumber(sys)));
                    notify = true;
                }
            }
            m_selectedSysPorts[d].removeAll(p);
            changed = true;
        }
    }

    // Second pass: each wanted position is selected. Its platform port is requested whenever it is
    // not open, even if it was already selected, and failures collect per direction.
    for (int d = 0; d < kDirections; ++d) {
        QStringList failed;
        const QList<int> wanted = selection ? selection[d] : QList<int>();
        for (int p : wanted) {
            if (p < 0 || p >= m_sysPorts[d].size())
                continue; // a position this registry does not have
            const QUuid sys = m_sysPorts[d][p];
            if (!m_selectedSysPorts[d].contains(p)) {
                if (editWorkspace) {
                    // With editWorkspace, a newly selected system port joins the Workspace under
                    // its own identity.
                    if (!m_wsPorts[d].contains(sys)) {
                        m_wsPorts[d].append(sys);
                    } else {
                        // The Workspace port of this identity is mapped elsewhere: the system
                        // port gets a Workspace port too, under the identity it is mapped to.
                        const auto entry = m_wsPortMap[d].constFind(sys);
                        if (entry != m_wsPortMap[d].cend() && !entry->isEmpty()) {
                            const QUuid other = entry->first();
                            if (isSysPort(d, other) && !m_wsPorts[d].contains(other)) {
                                // Example: Workspace port A maps to system port B. Selecting
                                // system port A adds Workspace port B mapped to A, provided B is
                                // offered and not yet in the Workspace.
                                m_wsPortMap[d].insert(other, TCandidates{sys});
                                m_wsPorts[d].append(other);
                            }
                        }
                    }
                }
                m_selectedSysPorts[d].append(p);
                changed = true;
            }
            if (!portOpen(d, sys)) {
                const int number = sysPortNumber(sys);
                if (m_hostContext && number > 0 && m_hostContext->requestPort(d, std::uint32_t(number)))
                    notify = true;
                else
                    failed.append(sysDisplayName(sys));
            }
        }
        if (!failed.isEmpty()) {
            m_errPortOpen = true;
            if (message.isEmpty())
                message = tr(kCannotOpen);
            // Example: the fixed first line, then "Input:" and one failed name per line, then the
            // same for outputs.
            message += QStringLiteral("\n") + (d == 0 ? tr("In") : tr("Out")) + tr("put:\n") +
                       failed.join(QLatin1Char('\n'));
        }
    }

    // Without forceUpdate, the tables are rebuilt only when a port was released or opened.
    if (notify || forceUpdate)
        rebuildTables();
    // The warning comes after the rebuild, so the host already has the ports that did open.
    if (!message.isEmpty())
        showWarning(parent, QString::fromLatin1(kCaption), message);
    return changed;
}

void TVirtualMIDIPortAccessor::rebuildTables()
{
    QMap<QUuid, QString> tables[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        for (const QUuid& ws : std::as_const(m_wsPorts[d])) {
            const QUuid sys = ws2sysPort(d, ws);
            // Only Workspace ports whose system port is present and open get an entry, keyed by
            // Workspace identity, with the registry's encoded name.
            if (isSysPort(d, sys) && portOpen(d, sys) && m_registry)
                tables[d].insert(ws, m_registry->encodedName(sys));
        }
    }
    // The tables are built outside the lock and assigned under the host's port-list lock, so the
    // assignment does not overlap other holders of that lock.
    if (m_hostContext) {
        std::lock_guard<std::recursive_mutex> lock(m_hostContext->portListLock());
        for (int d = 0; d < kDirections; ++d)
            m_ports[d] = tables[d];
    } else {
        for (int d = 0; d < kDirections; ++d)
            m_ports[d] = tables[d];
    }
    notifyPortsChanged();
}

void TVirtualMIDIPortAccessor::clearTables()
{
    if (m_hostContext) {
        std::lock_guard<std::recursive_mutex> lock(m_hostContext->portListLock());
        m_ports[0].clear();
        m_ports[1].clear();
    } else {
        m_ports[0].clear();
        m_ports[1].clear();
    }
    // Unlike rebuildTables, no ports-changed message is sent.
    if (m_hostContext)
        m_hostContext->disposeMPPortData();
}

void TVirtualMIDIPortAccessor::notifyPortsChanged()
{
    if (!m_hostContext)
        return;
    // disposeMPPortData is called before the ports-changed message is sent.
    m_hostContext->disposeMPPortData();
    tagMPMSG message{};
    message.id = MSGID_MPPortsChanged;
    m_hostContext->ProxyMPNotify(message);
}

void TVirtualMIDIPortAccessor::unavailablePortNames(int direction, QStringList& names) const
{
    const int d = dir(direction);
    names.clear();
    // Names exist only after a failed document load, because remapPorts and a successful load
    // clear them. Otherwise the list is empty.
    if (m_wsPortNames[d].isEmpty())
        return;
    for (const QUuid& ws : m_wsPorts[d])
        if (!isSysPort(d, ws2sysPort(d, ws)))
            names.append(m_wsPortNames[d].value(ws));
}

void TVirtualMIDIPortAccessor::remapInfo(bool fromDocument, int direction, QStringList* sysNames,
                                         QStringList* wsNames, QList<int>& mapping)
{
    const int d = dir(direction);
    mapping.clear();
    QStringList presentNames;
    for (const QUuid& sys : std::as_const(m_sysPorts[d]))
        presentNames.append(sysDisplayName(sys));
    if (sysNames)
        *sysNames = presentNames;

    if (!fromDocument) {
        // Ordered by the platform index of the port behind each Workspace port. Stable, and
        // every Workspace port stays: several unresolved ones all have index 0.
        std::stable_sort(m_wsPorts[d].begin(), m_wsPorts[d].end(), [this, d](const QUuid& a, const QUuid& b) {
            return sysPortNumber(ws2sysPort(d, a)) < sysPortNumber(ws2sysPort(d, b));
        });
    }

    for (const QUuid& ws : std::as_const(m_wsPorts[d])) {
        const QUuid sys = ws2sysPort(d, ws);
        // -1 when the Workspace port resolves to nothing offered.
        int k = sysPosition(d, sys);
        if (wsNames) {
            QString name;
            if (fromDocument) {
                name = m_wsPortNames[d].value(ws);
            } else {
                name = sysDisplayName(sys);
                appendCompNames2PortName(ws, name);
            }
            wsNames->append(name);
            // Fallback by name: the name, cut before " [", is looked up among the offered display
            // names, so "Synth [Piano]" matches an offered "Synth". Without wsNames this fallback
            // is not tried.
            if (k == -1) {
                const int bracket = name.indexOf(QStringLiteral(" ["));
                const QString plain = bracket >= 0 ? name.left(bracket) : name;
                k = int(presentNames.indexOf(plain));
            }
        }
        // Example: two Workspace ports that both resolve or match to position 2 give [2, -1].
        if (k != -1 && mapping.contains(k))
            k = -1; // no system port is proposed twice
        mapping.append(k);
    }
}

bool TVirtualMIDIPortAccessor::remapPorts(QWidget* parent, const QMap<int, int>* mappings)
{
    bool changed = false;
    QList<int> selection[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        // Keys are positions in the Workspace list, and values are positions in the offered list.
        // An out-of-range value chooses null, which means unassigned.
        const QMap<int, int> entries = mappings ? mappings[d] : QMap<int, int>();
        const QList<QUuid> ws = m_wsPorts[d];
        for (auto e = entries.cbegin(); e != entries.cend(); ++e) {
            if (e.key() < 0 || e.key() >= ws.size())
                continue;
            const QUuid w = ws[e.key()];
            TPortMap::iterator entry;
            // entry receives the map entry, if any, so it can be edited in place.
            const QUuid current = ws2sysPort(d, w, &entry);
            QUuid chosen;
            if (e.value() >= 0 && e.value() < m_sysPorts[d].size())
                chosen = m_sysPorts[d][e.value()];
            if (current == chosen)
                continue;
            if (entry == m_wsPortMap[d].end()) {
                // No entry yet: the choice, possibly null, becomes the only candidate.
                m_wsPortMap[d].insert(w, TCandidates{chosen});
            } else {
                // A first candidate that is a system port not present here stays as a
                // fallback for the computer it belongs to.
                if (!entry->isEmpty() && (entry->first().isNull() || isSysPort(d, entry->first())))
                    entry->removeFirst();
                // Choosing the port's own identity needs no candidate. An entry left empty is
                // erased so that resolution falls back to the identity.
                if (chosen == w) {
                    if (entry->isEmpty())
                        m_wsPortMap[d].erase(entry);
                } else {
                    // Example: candidates [S, T, U] with S offered, choosing U: S is dropped and U
                    // moves to the front, giving [U, T]. If S is not offered, the result is [U, S,
                    // T].
                    entry->removeAll(chosen);
                    entry->prepend(chosen);
                }
            }
            changed = true;
        }
        // Workspace ports on no present system port ("Not Assigned") leave the Workspace.
        const QList<QUuid> after = m_wsPorts[d];
        for (const QUuid& w : after) {
            const int p = sysPosition(d, ws2sysPort(d, w));
            if (p >= 0 && isSysPort(d, m_sysPorts[d][p])) {
                if (!selection[d].contains(p))
                    selection[d].append(p);
            } else {
                removeWsPort(d, w);
                changed = true;
            }
        }
        // Saved document names are cleared, so unavailablePortNames reports nothing afterwards and
        // document-based remapInfo shows empty names.
        m_wsPortNames[d].clear();
    }
    // Also run after a failed open, so ports that could not be opened are requested again.
    if (changed || m_errPortOpen)
        updateSelectedPorts(parent, selection, false, true);
    return changed;
}

// Layout (32-bit integers signed, big-endian; an identity is 16 bytes in text order; names
// are document strings):
//   mapping section, direction 0 then 1: count; per entry: Workspace identity, n, n
//     candidate system identities (the one in force first)
//   port section, direction 0 then 1: count; per Workspace port in Workspace order:
//     identity, name ("<index>;<display name>" of the system port behind it, with
//     " [component names]" when components named the port)
void TVirtualMIDIPortAccessor::saveMIDISetting(QDataStream& stream)
{
    for (int d = 0; d < kDirections; ++d) {
        QList<QUuid> entries;
        // Only entries of ports still in the Workspace are written. They are gathered first so the
        // count written matches the entries that follow.
        for (auto it = m_wsPortMap[d].cbegin(); it != m_wsPortMap[d].cend(); ++it)
            if (m_wsPorts[d].contains(it.key()))
                entries.append(it.key());
        writeInt32(stream, qint32(entries.size()));
        for (const QUuid& ws : std::as_const(entries)) {
            const TCandidates& candidates = m_wsPortMap[d][ws];
            writeUuid(stream, ws);
            writeInt32(stream, qint32(candidates.size()));
            for (const QUuid& sys : candidates)
                writeUuid(stream, sys);
        }
    }
    for (int d = 0; d < kDirections; ++d) {
        writeInt32(stream, qint32(m_wsPorts[d].size()));
        for (const QUuid& ws : std::as_const(m_wsPorts[d])) {
            QString name = m_registry ? m_registry->encodedName(ws2sysPort(d, ws))
                                      : QStringLiteral("0;") + QLatin1String(kUnknownPortName);
            appendCompNames2PortName(ws, name);
            writeUuid(stream, ws);
            writeString(stream, name);
        }
    }
}

bool TVirtualMIDIPortAccessor::loadMIDISetting(QWidget* parent, QDataStream& stream)
{
    // Everything is read before anything changes, so a damaged section leaves the model
    // as it was.
    TPortMap maps[kDirections];
    struct TSavedPort
    {
        QUuid id;
        QString name;
    };
    QList<TSavedPort> saved[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        qint32 count = 0;
        // Each count is checked against the bytes left before its loop, so a damaged count cannot
        // drive the loops past the data.
        if (!readInt32(stream, count) || !countFits(stream, count, kMapEntryBytes))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            QUuid ws;
            qint32 n = 0;
            if (!readUuid(stream, ws) || !readInt32(stream, n) || !countFits(stream, n, kUuidBytes))
                return false;
            TCandidates candidates;
            for (qint32 c = 0; c < n; ++c) {
                QUuid sys;
                if (!readUuid(stream, sys))
                    return false;
                candidates.append(sys);
            }
            // Entries with a null identity or no candidates are dropped after being read, so the
            // stream stays in step.
            if (!ws.isNull() && !candidates.isEmpty())
                maps[d].insert(ws, candidates);
        }
    }
    for (int d = 0; d < kDirections; ++d) {
        qint32 count = 0;
        if (!readInt32(stream, count) || !countFits(stream, count, kPortEntryBytes))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            TSavedPort port;
            if (!readUuid(stream, port.id) || !readString(stream, port.name))
                return false;
            saved[d].append(port);
        }
    }

    bool result = true;
    QList<int> selection[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        // From here the model changes: the map is replaced even when the result below turns out
        // false.
        m_wsPortMap[d] = maps[d];
        m_wsPortNames[d].clear();
        // Saved index -> identities in reading order. Every port is kept, also when two
        // carry the same index (ports unresolved when saved all have index 0).
        std::multimap<uint, QUuid> byIndex;
        QSet<QUuid> seen;
        for (const TSavedPort& port : std::as_const(saved[d])) {
            // Null identities and repeated identities are skipped, so the first occurrence wins.
            if (port.id.isNull() || seen.contains(port.id))
                continue;
            seen.insert(port.id);
            QUuid sys = port.id;
            auto entry = m_wsPortMap[d].find(port.id);
            if (entry != m_wsPortMap[d].end() && !entry->isEmpty()) {
                // A null first candidate keeps the port unassigned. Otherwise the first offered
                // candidate moves to the front so it is in force. When none is offered, the port
                // stays on its own identity.
                if (entry->first().isNull()) {
                    sys = QUuid();
                } else {
                    const auto present = std::find_if(entry->begin(), entry->end(),
                                                      [this, d](const QUuid& c) { return isSysPort(d, c); });
                    if (present != entry->end()) {
                        sys = *present;
                        entry->erase(present);
                        entry->prepend(sys);
                    }
                }
            }
            // A port that resolves to nothing offered, or to a system port another loaded port
            // already took, makes the result false but stays in the Workspace.
            const int p = sysPosition(d, sys);
            if (p >= 0) {
                if (selection[d].contains(p))
                    result = false; // two Workspace ports on one system port
                else
                    selection[d].append(p);
            } else {
                result = false;
            }
            // Example: "3;Synth<[Inp]>" gives index 3 and display "Synth". A name without ';' is
            // displayed whole, and its index comes from the whole text, 0 unless that text is a
            // number.
            const QStringList fields = port.name.split(QLatin1Char(';'), Qt::SkipEmptyParts);
            QString display = fields.size() >= 2 ? fields[1] : port.name;
            display.remove(directionMarker(d));
            m_wsPortNames[d].insert(port.id, display);
            const uint index = port.name.isEmpty() || fields.isEmpty() ? 0 : fields[0].toUInt();
            byIndex.emplace(index, port.id);
        }
        m_wsPorts[d].clear();
        // The multimap orders by saved index and keeps equal indexes in reading order, so the
        // Workspace is rebuilt in platform-index order.
        for (const auto& [index, id] : byIndex)
            m_wsPorts[d].append(id);
    }

    if (result) {
        // On success the saved names are dropped, so they only serve remapInfo and
        // unavailablePortNames after a failed load.
        m_wsPortNames[0].clear();
        m_wsPortNames[1].clear();
        // Forced: the tables must follow the new Workspace ports even when the same system
        // ports were open already.
        updateSelectedPorts(parent, selection, false, true);
    } else {
        // On failure the open-port tables are emptied and no port is requested. The loaded
        // Workspace lists remain, for remapping.
        clearTables();
    }
    return result;
}
