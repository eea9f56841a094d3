/*
 * Keeps, for directions 0 and 1, a table from port identity to an encoded "index;name" string
 * under a read-write lock, and answers lookups on it. Most readers take a copy through table() and
 * sort or decode it without holding the lock. Ports are ordered by their numeric first field, and
 * entries with fewer than two fields are skipped when listed. MPGetPorts() fills a tagMPPORTDATA
 * with a calloc'ed array handed out through data->ports.
 */
#include "TMIDIPortAccessor.h"

#include "MIDIAssert.h"

#include <kav/KAVHelpers.h>
#include <kav/KAVRecords.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr const char* kSource = "MIDITransport";

QStringList fields(const QString& encoded)
{
    // Empty fields are dropped, so ";name" yields one field and counts as malformed.
    return encoded.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool validDirection(int direction)
{
    return direction == 0 || direction == 1;
}

} // namespace

const char* const TMIDIPortAccessor::kUnknownPortName = "<unknown port name>";

TMIDIPortAccessor::~TMIDIPortAccessor() = default;

TMIDIPortAccessor::TMIDIPortAccessor(const TMIDIPortAccessor& other)
{
    // Only the source is locked; the new object is not shared yet.
    QReadLocker lock(&other.m_tablesLock);
    for (int direction = 0; direction < kDirections; ++direction)
        m_ports[direction] = other.m_ports[direction];
}

TMIDIPortAccessor& TMIDIPortAccessor::operator=(const TMIDIPortAccessor& other)
{
    if (this == &other)
        return *this;
    // The copies are taken before this object's write lock, so a = b and b = a on two threads
    // never each hold one lock while waiting for the other.
    const QMap<QUuid, QString> tables[kDirections] = {other.table(0), other.table(1)};
    QWriteLocker lock(&m_tablesLock);
    for (int direction = 0; direction < kDirections; ++direction)
        m_ports[direction] = tables[direction];
    return *this;
}

QMap<QUuid, QString> TMIDIPortAccessor::table(int direction) const
{
    // Any direction but 0 or 1 gives an empty table instead of indexing out of range.
    if (!validDirection(direction))
        return {};
    QReadLocker lock(&m_tablesLock);
    return m_ports[direction];
}

void TMIDIPortAccessor::sortPortUuidById(const QMap<QUuid, QString>& table, QList<QUuid>& list)
{
    std::map<unsigned, QUuid> byIndex;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QStringList parts = fields(it.value());
        if (parts.size() < 2)
            continue;
        // Equal indices keep only the identity met last in key order; toUInt() gives 0 for a
        // non-number.
        byIndex[parts[0].toUInt()] = it.key();
    }
    for (const auto& [index, id] : byIndex)
        list.append(id);
}

void TMIDIPortAccessor::qUuids(int direction, QList<QUuid>& list) const
{
    sortPortUuidById(table(direction), list);
}

QString TMIDIPortAccessor::encodedName(const QUuid& id) const
{
    if (!id.isNull()) {
        QReadLocker lock(&m_tablesLock);
        // Both directions are searched; the first match wins.
        for (const auto& ports : m_ports) {
            const auto it = ports.constFind(id);
            if (it != ports.cend())
                return it.value();
        }
    }
    // A null or unknown id decodes as index 0 with the placeholder name.
    return QStringLiteral("0;") + QLatin1String(kUnknownPortName);
}

QString TMIDIPortAccessor::friendlyName(const QUuid& id) const
{
    const QStringList parts = fields(encodedName(id));
    return parts.size() >= 2 ? parts[1] : QString();
}

int TMIDIPortAccessor::portID(const QUuid& id) const
{
    const QStringList parts = fields(encodedName(id));
    return parts.isEmpty() ? 0 : parts[0].toInt();
}

void TMIDIPortAccessor::MPGetPorts(int direction, void* pPortData)
{
    MW_MIDI_ASSERT(pPortData, "pPortData", kSource);
    if (!pPortData)
        return;
    auto* data = static_cast<tagMPPORTDATA*>(pPortData);
    // Cleared first, so every early return leaves count 0 and null ports.
    data->count = 0;
    data->ports = nullptr;
    const QMap<QUuid, QString> ports = table(direction);
    if (ports.isEmpty())
        return;
    // Sized for every row, although malformed rows are skipped, so count may end below the
    // allocation.
    auto* entries = static_cast<tagMPPORT*>(std::calloc(static_cast<size_t>(ports.size()),
                                                        sizeof(tagMPPORT)));
    if (!entries)
        return;
    QList<QUuid> order;
    sortPortUuidById(ports, order);
    std::uint32_t count = 0;
    for (const QUuid& id : order) {
        const QStringList parts = fields(ports.value(id));
        if (parts.size() < 2)
            continue;
        tagMPPORT& entry = entries[count];
        entry.port = parts[0].toUInt();
        const QByteArray bytes = id.toRfc4122();
        std::memcpy(entry.identity.bytes, bytes.constData(), sizeof entry.identity.bytes);
        entry.name = CreateOLEString(parts[1]);
        ++count;
    }
    // When every row was malformed the array is freed and the result stays as for an empty table.
    if (count == 0) {
        std::free(entries);
        return;
    }
    data->count = count;
    data->ports = entries;
}
