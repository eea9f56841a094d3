#pragma once
// The platform port lists behind the system port registry, one per driver. Each takes a
// snapshot of the service's ports when it is created, in the order the driver opens them
// by index, and names them as the user sees them; reload() takes a new one (hot-plug).

#include "TUniMIDIPortAccessor.h"
#include "TVirtualMIDIService.h"

#include <QStringList>

#include <memory>

class TAlsaSeqClient;

// A port list held as names; index i is port i + 1 of the driver.
class TSnapshotMIDIPortAccessor : public TUniMIDIPortAccessor
{
public:
    int getNumPorts(int direction) const override;
    QString identifierForIndex(int direction, int index) const override;

protected:
    QStringList m_names[kDirections];
};

// ALSA sequencer: "client name:port name". Index i is number i of the port directory
// (TAlsaPortDirectory), which stays the same port's for the life of the process; a port
// that is away has an empty name, so the registry leaves it out until it returns. The
// registry holds Mixwarden's sequencer client, which listens to the announcements.
class TAlsaMIDIPortAccessor : public TSnapshotMIDIPortAccessor
{
public:
    TAlsaMIDIPortAccessor();
    ~TAlsaMIDIPortAccessor() override;
    QString identifierForIndex(int direction, int index) const override;
    bool reload() override;

private:
    std::shared_ptr<TAlsaSeqClient> m_client;
};

// JACK: the full port name "client:port".
class TJackMIDIPortAccessor : public TSnapshotMIDIPortAccessor
{
public:
    TJackMIDIPortAccessor();
};

// The in-process virtual service: the port names.
class TVirtualServicePortAccessor : public TSnapshotMIDIPortAccessor
{
public:
    explicit TVirtualServicePortAccessor(
        const TVirtualMIDIService& service = TVirtualMIDIService::instance());
    bool reload() override;

private:
    const TVirtualMIDIService& m_service;
};
