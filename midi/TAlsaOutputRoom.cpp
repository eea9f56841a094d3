/*
 * Reads how much of a hardware MIDI port's kernel output buffer is free, by parsing the card's
 * text report under /proc/asound, and polls until a pending write fits. attach maps a kernel
 * client's hardware port to a report file and an output substream. Every query rereads the file,
 * so nothing is cached between calls. Failures read as -1 or as room available, which lets the
 * caller send without waiting.
 */
#include "TAlsaOutputRoom.h"

#if MW_HAVE_ALSA

#include <QFile>
#include <QList>

#include <thread>

namespace {
// snd-seq-midi numbers its ports device * (256 / SNDRV_RAWMIDI_DEVICES) + subdevice.
constexpr int kPortsPerDevice = 256 / 8;
constexpr auto kPollStep = std::chrono::milliseconds(2);
} // namespace

bool TAlsaOutputRoom::attach(snd_seq_t* seq, int client, int port)
{
    detach();
    if (!seq)
        return false;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_alloca(&portInfo);
    snd_seq_client_info_alloca(&clientInfo);
    if (snd_seq_get_any_port_info(seq, client, port, portInfo) < 0
        || snd_seq_get_any_client_info(seq, client, clientInfo) < 0)
        return false;
    const unsigned type = snd_seq_port_info_get_type(portInfo);
    const int card = snd_seq_client_info_get_card(clientInfo);
    if (!(type & SND_SEQ_PORT_TYPE_HARDWARE) || card < 0
        || snd_seq_client_info_get_type(clientInfo) != SND_SEQ_KERNEL_CLIENT)
        return false;
    // With 32 ports per device, port 33 on card 1 gives /proc/asound/card1/midi1 and subdevice 1.
    m_path = QStringLiteral("/proc/asound/card%1/midi%2").arg(card).arg(port / kPortsPerDevice);
    m_subdevice = port % kPortsPerDevice;
    if (!QFile::exists(m_path)) {
        detach();
        return false;
    }
    return true;
}

void TAlsaOutputRoom::detach()
{
    m_path.clear();
    m_subdevice = 0;
}

long TAlsaOutputRoom::parseField(const QByteArray& report, int subdevice, const char* field)
{
    // "Output <n>" starts a substream's block; "  <Field>   : <value>" lines follow.
    const QByteArray header = "Output " + QByteArray::number(subdevice);
    bool inBlock = false;
    for (const QByteArray& line : report.split('\n')) {
        // Unindented lines are block headers: the header for the requested output substream
        // switches inBlock on, and any other header switches it off.
        if (!line.startsWith(' ')) {
            inBlock = line.trimmed() == header;
            continue;
        }
        if (!inBlock)
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != field)
            continue;
        bool ok = false;
        const long value = line.mid(colon + 1).trimmed().toLong(&ok);
        // The first matching field settles the result; a value that is not a number gives -1
        // rather than a later match.
        return ok ? value : -1;
    }
    return -1;
}

long TAlsaOutputRoom::read(const char* field) const
{
    if (m_path.isEmpty())
        return -1;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return parseField(file.readAll(), m_subdevice, field);
}

long TAlsaOutputRoom::avail() const
{
    return read("Avail");
}

long TAlsaOutputRoom::bufferSize() const
{
    return read("Buffer size");
}

bool TAlsaOutputRoom::waitForRoom(long bytes, std::chrono::steady_clock::time_point deadline) const
{
    if (m_path.isEmpty())
        return true;
    const long size = bufferSize();
    if (size <= 0)
        return true; // not open yet or unreadable: nothing known to wait for
    // Requests larger than the buffer are capped at its size, since more room can never appear.
    // For example, 6000 bytes against a 4096-byte buffer waits for 4096.
    const long wanted = bytes < size ? bytes : size;
    for (;;) {
        const long room = avail();
        // A report that becomes unreadable during the wait counts as room, so the sender is not
        // held back.
        if (room < 0 || room >= wanted)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

#endif // MW_HAVE_ALSA
