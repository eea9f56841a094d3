#include "TSystemPortLists.h"

#if MW_HAVE_ALSA
#include "TAlsaSeqClient.h"
#include "TAlsaSeqPorts.h"
#include <unistd.h>
#endif
#if MW_HAVE_JACK
#include "TJackPorts.h"
#endif

int TSnapshotMIDIPortAccessor::getNumPorts(int direction) const
{
    return direction == 0 || direction == 1 ? static_cast<int>(m_names[direction].size()) : 0;
}

QString TSnapshotMIDIPortAccessor::identifierForIndex(int direction, int index) const
{
    if (index < 0 || index >= getNumPorts(direction))
        return QString();
    return displayName(m_names[direction].at(index), index);
}

TAlsaMIDIPortAccessor::TAlsaMIDIPortAccessor()
{
    reload();
}

TAlsaMIDIPortAccessor::~TAlsaMIDIPortAccessor() = default;

bool TAlsaMIDIPortAccessor::reload()
{
#if MW_HAVE_ALSA
    if (access("/dev/snd/seq", F_OK) != 0)
        return false;
    if (!m_client)
        m_client = TAlsaSeqClient::acquire();
    TAlsaPortDirectory& directory = TAlsaPortDirectory::instance();
    if (m_client) {
        directory.refresh(m_client->handle());
    } else if (snd_seq_t* seq = openAlsaSeqForListing()) {
        directory.refresh(seq);
        snd_seq_close(seq);
    } else {
        return false;
    }
    for (int direction = 0; direction < kDirections; ++direction) {
        m_names[direction].clear();
        const int count = directory.count(direction);
        for (int i = 0; i < count; ++i)
            m_names[direction].append(directory.presentName(direction, i));
    }
    return true;
#else
    return false;
#endif
}

QString TAlsaMIDIPortAccessor::identifierForIndex(int direction, int index) const
{
    if (index < 0 || index >= getNumPorts(direction) || m_names[direction].at(index).isEmpty())
        return QString(); // away for now
    return displayName(m_names[direction].at(index), index);
}

TJackMIDIPortAccessor::TJackMIDIPortAccessor()
{
#if MW_HAVE_JACK
    unsigned epoch = 0;
    jack_client_t* client = openJackClient("Mixwarden ports", &epoch);
    if (!client)
        return;
    {
        std::shared_lock<std::shared_mutex> library(jackClientsLock());
        if (jackServerEpoch() == epoch)
            for (int direction = 0; direction < kDirections; ++direction)
                m_names[direction] = jackMidiPorts(client, direction);
    }
    closeJackClient(client);
#endif
}

TVirtualServicePortAccessor::TVirtualServicePortAccessor(const TVirtualMIDIService& service)
    : m_service(service)
{
    reload();
}

bool TVirtualServicePortAccessor::reload()
{
    for (int direction = 0; direction < kDirections; ++direction) {
        m_names[direction].clear();
        const int count = m_service.numPorts(direction);
        for (int i = 0; i < count; ++i)
            m_names[direction].append(m_service.portName(m_service.portAt(direction, i)));
    }
    return true;
}
