/*
 * Builds per-direction name snapshots for the driver port lists. The ALSA and JACK lists copy
 * labels from their port directories by directory number; the virtual list copies from the
 * service's slots. Each constructor takes the first snapshot through reload. An empty entry keeps
 * the number of a port that is away, so indices never shift.
 */
#include "TSystemPortLists.h"

#if MW_HAVE_ALSA
#include "TAlsaSeqClient.h"
#include "TAlsaSeqPorts.h"
#include <unistd.h>
#endif
#if MW_HAVE_JACK
#include "TJackPortWatch.h"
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
    return m_names[direction].at(index); // empty: away
}

TAlsaMIDIPortAccessor::TAlsaMIDIPortAccessor()
{
    reload();
}

TAlsaMIDIPortAccessor::~TAlsaMIDIPortAccessor() = default;

bool TAlsaMIDIPortAccessor::reload()
{
#if MW_HAVE_ALSA
    // Without the sequencer device node, reload returns false and leaves the previous names in
    // place.
    if (access("/dev/snd/seq", F_OK) != 0)
        return false;
    // The shared client is acquired once and reused. Without it, a handle is opened only for
    // listing and closed right after the refresh.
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
        for (int i = 0; i < count; ++i) {
            const QString name = directory.presentLabel(direction, i);
            // An absent port keeps its place as an empty name, so index i stays directory number
            // i.
            m_names[direction].append(name.isEmpty() ? QString() : displayName(name, i));
        }
    }
    return true;
#else
    return false;
#endif
}

TJackMIDIPortAccessor::TJackMIDIPortAccessor()
{
    reload();
}

TJackMIDIPortAccessor::~TJackMIDIPortAccessor() = default;

bool TJackMIDIPortAccessor::reload()
{
#if MW_HAVE_JACK
    if (!m_watch)
        m_watch = TJackPortWatch::acquire();
    // The watch refreshes the shared directory first, so the copy below sees the current ports.
    m_watch->refreshDirectory();
    const TPortDirectory& directory = jackPortDirectory();
    for (int direction = 0; direction < kDirections; ++direction) {
        m_names[direction].clear();
        m_fullNames[direction].clear();
        const int count = directory.count(direction);
        for (int i = 0; i < count; ++i) {
            const QString name = directory.presentLabel(direction, i);
            m_names[direction].append(name.isEmpty() ? QString() : displayName(name, i));
            // This list runs in step with m_names and is empty exactly where the port is away, so
            // alternateIdentifier answers at the same index.
            m_fullNames[direction].append(name.isEmpty() ? QString()
                                                         : displayName(directory.name(direction, i), i));
        }
    }
    return true;
#else
    return false;
#endif
}

QString TJackMIDIPortAccessor::alternateIdentifier(int direction, int index) const
{
    if (index < 0 || index >= getNumPorts(direction))
        return QString();
    return m_fullNames[direction].at(index);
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
        const int count = m_service.numSlots(direction);
        for (int i = 0; i < count; ++i) {
            const int id = m_service.portInSlot(direction, i);
            // A negative id marks an empty slot, which is kept as an empty name.
            m_names[direction].append(id < 0 ? QString() : displayName(m_service.portName(id), i));
        }
    }
    return true;
}
