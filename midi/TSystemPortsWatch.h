#pragma once
// The process-wide news of the MIDI service: ports that appeared or went away, a device in
// use that disappeared or came back, and problems the user should see (an input overflow,
// a blocked queue). Drivers report from their own threads; the signals are emitted on the
// thread this object lives on (the GUI thread once the application object exists), never
// on the reporting thread. Reports of changed ports that arrive before the signal went out
// are merged into one signal.
//
// Ownership: one instance per process (instance()), never deleted.

#include <QObject>
#include <QString>

#include <atomic>

class TSystemPortsWatch : public QObject
{
    Q_OBJECT
public:
    static TSystemPortsWatch& instance();

    // Any thread, never blocks: the service's port list changed.
    void notifyPortsChanged();
    // Any thread: the device behind an open port went away (present false) or came back.
    // `name` is the port's display name.
    void notifyDeviceInUse(const QString& name, bool present);
    // Any thread: a problem with a message for the user; also written to the log.
    void reportProblem(const QString& text);

    // Number of port change reports merged so far (diagnostics for tests).
    int changeReports() const { return m_reports.load(std::memory_order_relaxed); }

signals:
    void portsChanged();
    void deviceInUseChanged(const QString& name, bool present);
    void problem(const QString& text);

private:
    TSystemPortsWatch();

    std::atomic<bool> m_changePending{false};
    std::atomic<int> m_reports{0};
};
