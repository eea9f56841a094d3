#pragma once
// The platform port lists behind the system port registry, one per driver. Each takes a
// snapshot of the service's ports when it is created, in the order the driver opens them
// by index, and names them as the user sees them; reload() takes a new one (hot-plug).

#include "TUniMIDIPortAccessor.h"
#include "TVirtualMIDIService.h"

#include <QStringList>

#include <memory>

class TAlsaSeqClient;

// A port list held as names; index i is port i + 1 of the driver. An empty name is a port
// that is away for now (the registry leaves it out until it returns); a present port
// without a name of its own is listed as "Port #<n>".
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
    bool reload() override;

private:
    std::shared_ptr<TAlsaSeqClient> m_client;
};

// JACK: the stable port name (TJackPortNames.h; the full name "client:port" for most
// ports). Index i is number i of the JACK port directory, which stays the same port's for
// the life of the process. A stored identity under the full name still finds its port
// (alternateIdentifier). The registry holds Mixwarden's listening client, which hears
// ports come and go (TJackPortWatch.h).
class TJackPortWatch;
class TJackMIDIPortAccessor : public TSnapshotMIDIPortAccessor
{
public:
    TJackMIDIPortAccessor();
    ~TJackMIDIPortAccessor() override;
    bool reload() override;
    QString alternateIdentifier(int direction, int index) const override;

private:
    std::shared_ptr<TJackPortWatch> m_watch;
    QStringList m_fullNames[kDirections];
};

// The in-process virtual service: the port names. Index i is the service's slot i, which
// stays the same port's until the service is reset (a removed port leaves its slot empty).
class TVirtualServicePortAccessor : public TSnapshotMIDIPortAccessor
{
public:
    explicit TVirtualServicePortAccessor(
        const TVirtualMIDIService& service = TVirtualMIDIService::instance());
    bool reload() override;

private:
    const TVirtualMIDIService& m_service;
};
