/*
 * Forwards each change reported by the process-wide port watch to the refresh function, and emits
 * systemPortsChanged only when that refresh reports something.
 */
#include "THostPortEvents.h"

#include "TSystemPortsWatch.h"

THostPortEvents::THostPortEvents(std::function<TSystemPortsChange()> refresh, QObject* parent)
    : QObject(parent)
    , m_refresh(std::move(refresh))
{
    qRegisterMetaType<TSystemPortsChange>();
    connect(&TSystemPortsWatch::instance(), &TSystemPortsWatch::portsChanged, this,
            &THostPortEvents::handle_portsChanged);
}

void THostPortEvents::handle_portsChanged()
{
    // Without a refresh function the change stays empty, so nothing is emitted.
    const TSystemPortsChange change = m_refresh ? m_refresh() : TSystemPortsChange();
    if (!change.isEmpty())
        emit systemPortsChanged(change);
}
