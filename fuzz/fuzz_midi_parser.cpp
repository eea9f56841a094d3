// The MIDI byte parser of an input port, fed one input split into packets of arbitrary
// sizes. Each packet is a length byte (its value modulo 40) followed by that many bytes; the
// first byte of the input sets the system-exclusive limit. Whatever the bytes and the
// splits: no record is longer than the input, every system-exclusive record is framed
// (F0 or F7 ... F7), short records carry a channel and one of the channel kinds.
// The same packets also go through the drivers' packetiser (packet or stream mode, by the
// first byte) into a second parser: every packet it makes keeps the contract between
// drivers and the parser (TPacketContract.h), and no system-exclusive record it yields
// holds a status byte before its end (no merged messages).
#include "FuzzSupport.h"
#include "TMIDIPacketiser.h"
#include "TMIDITransport.h"
#include "TPacketContract.h"

#include <kav/KAVRecords.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct TRecord {
    std::uint32_t type;
    std::uint32_t channel;
    std::vector<std::uint8_t> bytes; // system exclusive: status byte and data
};

class TCollector : public TMIDIReaderRefConInterface
{
public:
    void midiIn(tagMPEVENT* event) override
    {
        TRecord record{event->type, event->channel, {}};
        if (MPEventIsSystem(event->type) && event->data.ptr) {
            // The status byte sits just before the data the receiver is shown.
            record.bytes.assign(event->data.ptr - 1, event->data.ptr + event->length);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(std::move(record));
    }
    std::vector<TRecord> records()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }

private:
    std::mutex m_mutex;
    std::vector<TRecord> m_records;
};

class TFuzzTransport : public TMIDITransport
{
public:
    bool openInput(int, TMIDIReaderRefConInterface* receiver) override
    {
        setReceiver(receiver);
        return startPusherThread();
    }
    void closeInput() override { stopPusherThread(); }
    bool openOutput(int) override { return true; }
    void closeOutput() override {}
    bool outputData(int, unsigned char*, unsigned long) override { return false; }
};

bool isShortKind(std::uint32_t type)
{
    for (std::uint32_t kind : TMIDITransport::mpevent_short)
        if (type == kind)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int limits[4] = {4, 64, 1024, TMIDITransport::kDefaultSysExLimit};
    TCollector collector;
    TCollector cutCollector;
    std::size_t fed = 0;
    {
        TFuzzTransport transport;
        transport.setSysExLimit(limits[data[0] & 3]);
        FUZZ_CHECK(transport.openInput(1, &collector));
        TFuzzTransport cutTransport;
        FUZZ_CHECK(cutTransport.openInput(1, &cutCollector));
        TMIDIPacketiser packetiser((data[0] & 4) ? TMIDIPacketiser::Mode::Stream : TMIDIPacketiser::Mode::Packets);
        TPacketContract contract;
        std::size_t at = 1;
        while (at < size) {
            const std::size_t wanted = data[at++] % 40;
            const std::size_t length = wanted < size - at ? wanted : size - at;
            // Each packet in a buffer of its own, so reading past it is caught.
            std::vector<std::uint8_t> packet(data + at, data + at + length);
            transport.read(int(packet.size()), packet.empty() ? nullptr : packet.data());
            packetiser.feed(packet.data(), int(packet.size()), [&](const unsigned char* p, int n) {
                const std::vector<std::uint8_t> made(p, p + n);
                FUZZ_CHECK(contract.check(made).empty());
                cutTransport.read(n, made.data());
            });
            fed += length;
            at += length;
        }
        transport.closeInput(); // everything queued is delivered first
        cutTransport.closeInput();
    }
    for (const TRecord& record : cutCollector.records()) {
        if (!MPEventIsSystem(record.type))
            continue;
        FUZZ_CHECK(record.bytes.size() >= 2);
        for (std::size_t i = 1; i + 1 < record.bytes.size(); ++i)
            FUZZ_CHECK(record.bytes[i] < 0x80);
    }
    for (const TRecord& record : collector.records()) {
        if (MPEventIsSystem(record.type)) {
            FUZZ_CHECK(record.type == TMIDITransport::kCollectingSysEx
                  || record.type == TMIDITransport::kCollectingSysExCont);
            FUZZ_CHECK(record.bytes.size() >= 2 && record.bytes.size() <= fed);
            FUZZ_CHECK(record.bytes.front() == (record.type == TMIDITransport::kCollectingSysEx ? 0xF0 : 0xF7));
            FUZZ_CHECK(record.bytes.back() == 0xF7);
        } else {
            FUZZ_CHECK(isShortKind(record.type));
            FUZZ_CHECK(record.channel < 16);
        }
    }
    return 0;
}
