/*
 * Passes MIDI port news from any thread to this object's thread as queued signals, and logs device
 * and problem reports as they arrive. Port-change reports share an atomic pending flag, so a burst
 * of them before the queued call runs yields one portsChanged.
 */
#include "TSystemPortsWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

TSystemPortsWatch::TSystemPortsWatch()
{
    // Signals must reach widgets on the GUI thread whoever asked for the instance first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

TSystemPortsWatch& TSystemPortsWatch::instance()
{
    // The instance is allocated and never freed, so it is not destroyed at program exit and queued
    // calls never reach a deleted object.
    static TSystemPortsWatch* const watch = new TSystemPortsWatch;
    return *watch;
}

void TSystemPortsWatch::notifyPortsChanged()
{
    m_reports.fetch_add(1, std::memory_order_relaxed);
    // Only the report that turns the flag from false to true queues a call; later reports return
    // until that call clears it.
    if (m_changePending.exchange(true, std::memory_order_acq_rel))
        return; // a signal is on its way and will cover this change
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the emit, so a report made by a slot of portsChanged
            // queues a fresh signal instead of being lost.
            m_changePending.store(false, std::memory_order_release);
            emit portsChanged();
        },
        Qt::QueuedConnection);
}

void TSystemPortsWatch::notifyDeviceInUse(const QString& name, bool present)
{
    qInfo("MIDI device %s %s", qPrintable(name), present ? "is back" : "went away");
    // The name and flag are captured by value, so the caller's string may change or go away before
    // the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, name, present] { emit deviceInUseChanged(name, present); },
        Qt::QueuedConnection);
}

void TSystemPortsWatch::reportProblem(const QString& text)
{
    qWarning("MIDI: %s", qPrintable(text));
    QMetaObject::invokeMethod(this, [this, text] { emit problem(text); }, Qt::QueuedConnection);
}
