/*
 * Wires a TSimSynth into the virtual MIDI service: the constructor registers this object as a peer
 * and routes the device's answers onto the paired source. peerReceives hands each host packet to
 * the device together with its send time. The destructor unregisters the peer and then clears the
 * device's output.
 */
#include "TSimSynthVirtualPeer.h"

TSimSynthVirtualPeer::TSimSynthVirtualPeer(TVirtualMIDIService& service, const QString& name,
                                           std::uint8_t deviceID)
    : m_service(service)
    , m_name(name)
    , m_device(deviceID)
{
    // The source is looked up from the destination that addPeer returns, so registration has to
    // come first.
    m_destination = m_service.addPeer(name, this);
    m_source = m_service.sourceOf(m_destination);
    m_device.setOutput([this](const NS_SimSynth::TBytes& message) {
        const QByteArray bytes(reinterpret_cast<const char*>(message.data()),
                               static_cast<qsizetype>(message.size()));
        m_service.inject(m_source, {bytes});
    });
}

TSimSynthVirtualPeer::~TSimSynthVirtualPeer()
{
    m_service.removePeer(m_destination);
    m_device.setOutput({});
}

void TSimSynthVirtualPeer::peerReceives(const QByteArray& packet,
                                        std::chrono::steady_clock::time_point sentAt)
{
    m_device.receive(reinterpret_cast<const std::uint8_t*>(packet.constData()),
                     static_cast<std::size_t>(packet.size()), sentAt);
}
