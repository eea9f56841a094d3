/*
 * Keeps the librarian's message list, settings, dirty flag and status text behind one mutex, and
 * tells listeners after changes. Mutators take the lock, change the data and release it before
 * calling changed(). changed() marks the library dirty unless told not to, then calls each
 * listener under a second mutex. Reads return copies made under the lock. restore and setStatus
 * notify without marking dirty. rename, setChecked and setSettings skip the notification when
 * nothing would change.
 */
#include "TSysExLibrary.h"

#include <kav/KAVMIDIIdentity.h>

QString TSysExMessage::manufacturer() const
{
    // With fewer than two bytes there is no byte after F0 to name a manufacturer.
    if (bytes.size() < 2)
        return QStringLiteral("Unknown");
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    // Starts one byte in, skipping the leading F0.
    const NS_KAV::TMIDIManufacturerID id = NS_KAV::midiManufacturerID(data + 1, std::size_t(bytes.size() - 1));
    return QString::fromStdString(NS_KAV::midiManufacturerText(id));
}

QList<TSysExMessage> TSysExLibrary::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

int TSysExLibrary::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_messages.size());
}

qint64 TSysExLibrary::totalBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    qint64 total = 0;
    for (const TSysExMessage& m : m_messages)
        total += m.bytes.size();
    return total;
}

void TSysExLibrary::setMessages(const QList<TSysExMessage>& messages)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages = messages;
    }
    // Called outside m_mutex, so listeners can read the library without blocking on this lock.
    changed();
}

void TSysExLibrary::append(const QList<TSysExMessage>& messages)
{
    // An empty append neither notifies nor marks the library dirty.
    if (messages.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages += messages;
    }
    changed();
}

bool TSysExLibrary::rename(int row, const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Out-of-range rows and unchanged names return false with no notification.
        if (row < 0 || row >= m_messages.size() || m_messages[row].name == name)
            return false;
        m_messages[row].name = name;
    }
    changed();
    return true;
}

bool TSysExLibrary::setChecked(int row, bool checked)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= m_messages.size() || m_messages[row].checked == checked)
            return false;
        m_messages[row].checked = checked;
    }
    changed();
    return true;
}

bool TSysExLibrary::remove(int row)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (row < 0 || row >= m_messages.size())
            return false;
        m_messages.removeAt(row);
    }
    changed();
    return true;
}

bool TSysExLibrary::move(int from, int to)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Both indices must be in range. For example, in a list of 3, move(0, 2) puts the first
        // message last.
        if (from < 0 || from >= m_messages.size() || to < 0 || to >= m_messages.size() || from == to)
            return false;
        m_messages.move(from, to);
    }
    changed();
    return true;
}

TLibrarianSettings TSysExLibrary::settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void TSysExLibrary::setSettings(const TLibrarianSettings& settings)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Equal settings leave the dirty flag and the listeners alone.
        if (m_settings == settings)
            return;
        m_settings = settings;
    }
    changed();
}

void TSysExLibrary::restore(const QList<TSysExMessage>& messages, const TLibrarianSettings& settings)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages = messages;
        m_settings = settings;
        // Loaded or reset data starts clean, and listeners are told without marking it dirty.
        m_dirty = false;
    }
    changed(false);
}

bool TSysExLibrary::dirty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty;
}

void TSysExLibrary::clearDirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dirty = false;
}

QString TSysExLibrary::status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

void TSysExLibrary::setStatus(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = text;
    }
    // A status change never makes the library dirty.
    changed(false);
}

int TSysExLibrary::addListener(TListener listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // Ids only grow, so a removed id is never handed out again.
    const int id = m_nextListener++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void TSysExLibrary::removeListener(int id)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // An unknown id is ignored.
    for (qsizetype i = 0; i < m_listeners.size(); ++i)
        if (m_listeners[i].first == id) {
            m_listeners.removeAt(i);
            return;
        }
}

void TSysExLibrary::changed(bool dirty)
{
    // m_mutex is released before m_listenerMutex is taken, so this method never holds both locks
    // at once.
    if (dirty) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dirty = true;
    }
    // Held while calling, so that removeListener waits for a call in progress.
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // A listener must not call addListener or removeListener during its call, because the same
    // thread already holds this non-recursive mutex.
    for (const auto& [id, listener] : m_listeners)
        listener();
}
