#pragma once
// The host's news about system MIDI ports, on the GUI thread. The host context object owns
// one. It follows the process-wide watch (TSystemPortsWatch): when the MIDI service's ports
// change it has the host refresh the system port registry (identities kept, matched by
// name), drops the cached port lists and emits systemPortsChanged with what changed. The
// Workspace port model forwards that to components as the ports-changed message; the main
// window shows device news from the watch's own signals.
//
// Thread: GUI thread only (lives and is deleted there). Owned by ClientIUnknown.

#include "TUniMIDIPortAccessor.h"

#include <QMetaType>
#include <QObject>

#include <functional>

Q_DECLARE_METATYPE(TSystemPortsChange)

class THostPortEvents : public QObject
{
    Q_OBJECT
public:
    // `refresh` refreshes the registry and answers what changed (the host context's
    // refreshSystemPorts).
    explicit THostPortEvents(std::function<TSystemPortsChange()> refresh, QObject* parent = nullptr);

    // Refreshes now and emits systemPortsChanged when anything changed.
    void handle_portsChanged();

signals:
    void systemPortsChanged(const TSystemPortsChange& change);

private:
    std::function<TSystemPortsChange()> m_refresh;
};
