/*
 * Connects TMIDIDriver's source and destination hooks to TVirtualMIDIService. Indexes are service
 * slots, connecting registers this object as a listener of the source, sends go straight to the
 * service, and packet lists arriving on the delivery thread are handed to dispatchPacket one
 * packet at a time.
 */
#include "TVirtualMIDI.h"

TVirtualMIDI::TVirtualMIDI(TVirtualMIDIService& service)
    : m_service(service)
{
}

TVirtualMIDI::~TVirtualMIDI()
{
    closeInput();
    closeOutput();
}

bool TVirtualMIDI::selectSource(int index)
{
    m_source = m_service.portInSlot(0, index);
    // An empty or out-of-range slot yields -1, and the select fails.
    return m_source >= 0;
}

bool TVirtualMIDI::selectDestination(int index)
{
    m_destination = m_service.portInSlot(1, index);
    return m_destination >= 0;
}

bool TVirtualMIDI::connectSource()
{
    m_connected = m_service.connect(m_source, this);
    return m_connected;
}

void TVirtualMIDI::releaseSource()
{
    // The service's disconnect returns only once a delivery to this object has finished.
    if (m_connected)
        m_service.disconnect(m_source, this);
    m_connected = false;
    m_source = -1;
}

void TVirtualMIDI::releaseDestination()
{
    m_destination = -1;
}

bool TVirtualMIDI::sendPacket(const unsigned char* bytes, int count)
{
    return m_service.send(m_destination, bytes, count);
}

void TVirtualMIDI::virtualPackets(const QList<QByteArray>& packets)
{
    // This runs on the service's delivery thread, not the driver's.
    for (const QByteArray& packet : packets)
        dispatchPacket(static_cast<int>(packet.size()),
                       reinterpret_cast<const unsigned char*>(packet.constData()));
}
