#pragma once
// The librarian's data: the stored messages in order and the settings that travel with
// them in the Workspace. No widgets.
//
// Threads: any. The editor page, MIDI input (capturing) and Ravuz Uzuvuv (worker) all reach
// it; everything is guarded by one lock and handed out as copies. Listeners are called after
// each change, on the changing thread and outside the lock (the page re-posts to its own).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <mutex>

struct TSysExMessage {
    QByteArray bytes; // F0 ... F7
    QString name;
    QDateTime date;   // when it was received or imported
    bool checked = true;

    // Decoded from the 1- or 3-byte manufacturer identifier after F0.
    QString manufacturer() const;
    bool operator==(const TSysExMessage&) const = default;
};

struct TLibrarianSettings {
    QByteArray request;     // sent to ask the device for its dump (F0 ... F7), may be empty
    quint32 group = 0;      // Ravuz Uzuvuv group
    bool offline = false;   // off-line editing mode
    QUuid inputPort;        // Workspace port identities; null: the first port
    QUuid outputPort;
    quint32 silenceMs = 1000; // capturing ends after this much silence

    bool operator==(const TLibrarianSettings&) const = default;
};

class TSysExLibrary
{
public:
    using TListener = std::function<void()>;

    QList<TSysExMessage> messages() const;
    int count() const;
    qint64 totalBytes() const;
    void setMessages(const QList<TSysExMessage>& messages);
    void append(const QList<TSysExMessage>& messages);
    bool rename(int row, const QString& name);
    bool setChecked(int row, bool checked);
    bool remove(int row);
    bool move(int from, int to);

    TLibrarianSettings settings() const;
    void setSettings(const TLibrarianSettings& settings);

    // Messages and settings at once (loading a Workspace); clean afterwards.
    void restore(const QList<TSysExMessage>& messages, const TLibrarianSettings& settings);

    bool dirty() const;
    void clearDirty();

    // The last thing worth telling the user (a refused file, damaged saved data).
    QString status() const;
    void setStatus(const QString& text);

    // Returns an id for removeListener.
    int addListener(TListener listener);
    void removeListener(int id);

private:
    void changed(bool dirty = true);

    mutable std::mutex m_mutex;
    QList<TSysExMessage> m_messages;
    TLibrarianSettings m_settings;
    QString m_status;
    bool m_dirty = false;
    std::mutex m_listenerMutex;
    QList<QPair<int, TListener>> m_listeners;
    int m_nextListener = 1;
};
