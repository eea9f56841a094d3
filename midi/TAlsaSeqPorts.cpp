/*
 * Lists sequencer ports by walking clients and their ports in the sequencer's order, keeping only
 * those subscribable in the wanted direction. TAlsaPortDirectory stores each port by its display
 * name, used as both name and label. resolve maps a stored number back to a live address by
 * matching that name again. It counts repeats so that two ports sharing a display name stay
 * distinct.
 */
#include "TAlsaSeqPorts.h"

#if MW_HAVE_ALSA

std::atomic<int> g_alsaOwnClient{-1};

QList<TAlsaPortRef> alsaSeqPorts(snd_seq_t* seq, int direction)
{
    QList<TAlsaPortRef> ports;
    if (!seq || (direction != 0 && direction != 1))
        return ports;
    // Both capability bits must be present. Direction 0 wants ports others can read from and
    // subscribe to; direction 1 wants ports they can write to and subscribe to.
    const unsigned int wanted = direction == 0
        ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
        : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    const int self = g_alsaOwnClient.load(std::memory_order_acquire);

    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // Starting from -1 makes the query return the lowest-numbered client first; the port query
    // below starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int number = snd_seq_client_info_get_client(client);
        if (number == SND_SEQ_CLIENT_SYSTEM || number == self)
            continue;
        const QString clientName = QString::fromLocal8Bit(snd_seq_client_info_get_name(client));
        snd_seq_port_info_set_client(port, number);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned int caps = snd_seq_port_info_get_capability(port);
            // Ports marked NO_EXPORT are hidden even when their capabilities match.
            if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            TAlsaPortRef ref;
            ref.client = number;
            ref.port = snd_seq_port_info_get_port(port);
            ref.clientName = clientName;
            ref.portName = QString::fromLocal8Bit(snd_seq_port_info_get_name(port));
            ports.append(ref);
        }
    }
    return ports;
}

snd_seq_t* openAlsaSeqForListing()
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return nullptr;
    return seq;
}

TAlsaPortDirectory& TAlsaPortDirectory::instance()
{
    static TAlsaPortDirectory directory;
    return directory;
}

bool TAlsaPortDirectory::refresh(snd_seq_t* seq)
{
    if (!seq)
        return false;
    QList<TPort> ports[2];
    for (int direction = 0; direction < 2; ++direction)
        for (const TAlsaPortRef& ref : alsaSeqPorts(seq, direction))
            ports[direction].append({ref.displayName(), ref.displayName()});
    return update(ports);
}

bool TAlsaPortDirectory::resolve(snd_seq_t* seq, int direction, int index, TAlsaPortRef* ref) const
{
    if (index < 0 || index >= count(direction))
        return false;
    // The occurrence comes from the directory. So if two ports share the name "A:B", the
    // directory's second entry resolves to the second match in the current listing.
    return findByName(alsaSeqPorts(seq, direction), name(direction, index), occurrence(direction, index), ref);
}

bool TAlsaPortDirectory::findByName(const QList<TAlsaPortRef>& ports, const QString& name,
                                    int occurrence, TAlsaPortRef* ref)
{
    for (const TAlsaPortRef& candidate : ports) {
        if (candidate.displayName() != name)
            continue;
        // Post-decrement: occurrence 0 takes the first match, 1 the second, and so on.
        if (occurrence-- == 0) {
            *ref = candidate;
            return true;
        }
    }
    return false;
}

#endif // MW_HAVE_ALSA
