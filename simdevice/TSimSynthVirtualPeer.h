#pragma once
// A SimSynth living on the in-process virtual MIDI service: a destination and a source named
// after it, so that the program (or a test) maps Workspace ports onto it like onto any
// device. What the host sends reaches the device with the time it was sent, so the device's
// input buffer sees the host's real pacing; what the device answers is injected on the
// source, one message per packet list.
//
// Threads: made and destroyed on any thread that owns it; the device runs on the service's
// delivery thread. After the destructor returns the device is not called any more.

#include "TSimSynth.h"
#include "TVirtualMIDIService.h"

#include <QString>

class TSimSynthVirtualPeer : private TVirtualMIDIPeer
{
public:
    static constexpr const char* kDefaultName = "SimSynth";

    explicit TSimSynthVirtualPeer(TVirtualMIDIService& service = TVirtualMIDIService::instance(),
                                  const QString& name = QString::fromLatin1(kDefaultName),
                                  std::uint8_t deviceID = NS_SimSynth::kDefaultDeviceID);
    ~TSimSynthVirtualPeer() override;
    TSimSynthVirtualPeer(const TSimSynthVirtualPeer&) = delete;
    TSimSynthVirtualPeer& operator=(const TSimSynthVirtualPeer&) = delete;

    TSimSynth& device() { return m_device; }
    int destinationId() const { return m_destination; }
    int sourceId() const { return m_source; }
    QString name() const { return m_name; }

private:
    void peerReceives(const QByteArray& packet, std::chrono::steady_clock::time_point sentAt) override;

    TVirtualMIDIService& m_service;
    QString m_name;
    TSimSynth m_device;
    int m_destination = -1;
    int m_source = -1;
};
