// What the sample components read from outside: a .syx file and the SysEx Librarian's saved
// data (both untrusted files), and the bytes a simulated device hears on its MIDI input. The
// first byte picks the reader; the rest is the input.
#include "FuzzSupport.h"
#include "TLibraryStore.h"
#include "TSimSynth.h"
#include "TSyxCodec.h"

#include <QByteArray>

#include <cstdint>

namespace {

void syx(const QByteArray& bytes)
{
    const NS_SyxCodec::TReadResult read = NS_SyxCodec::read(bytes);
    FUZZ_CHECK(read.error.isEmpty() == !read.messages.isEmpty());
    if (!read.error.isEmpty())
        return;
    // Accepted: every message is whole and the file is those messages (real-time bytes aside).
    QByteArray withoutRealtime;
    for (char b : bytes)
        if (static_cast<unsigned char>(b) < 0xF8)
            withoutRealtime.append(b);
    FUZZ_CHECK(NS_SyxCodec::write(read.messages) == withoutRealtime);
    for (const QByteArray& m : read.messages)
        FUZZ_CHECK(NS_SyxCodec::check(m).isEmpty());
}

void saved(const QByteArray& bytes)
{
    QString error;
    if (NS_LibraryStore::readHeader(bytes, error) < 0) {
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    const NS_LibraryStore::TLoaded loaded = NS_LibraryStore::load(bytes.mid(NS_LibraryStore::kHeaderSize));
    if (!loaded.error.isEmpty()) {
        FUZZ_CHECK(loaded.messages.isEmpty());
        return;
    }
    // Accepted data saves again and reads back the same.
    const QByteArray again = NS_LibraryStore::save(loaded.messages, loaded.settings);
    const NS_LibraryStore::TLoaded reread = NS_LibraryStore::load(again.mid(NS_LibraryStore::kHeaderSize));
    FUZZ_CHECK(reread.error.isEmpty());
    FUZZ_CHECK(reread.messages == loaded.messages);
    FUZZ_CHECK(reread.settings == loaded.settings);
}

void device(const std::uint8_t* data, std::size_t size)
{
    TSimSynth synth;
    std::size_t answers = 0;
    synth.setOutput([&answers](const NS_SimSynth::TBytes& m) {
        FUZZ_CHECK(m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7);
        ++answers;
    });
    // In pieces of up to 7 bytes, one millisecond apart.
    auto when = TSimSynth::Clock::time_point{};
    for (std::size_t at = 0; at < size;) {
        const std::size_t n = std::min<std::size_t>(1 + data[at] % 7, size - at);
        synth.receive(data + at, n, when);
        when += std::chrono::milliseconds(1);
        at += n;
    }
    FUZZ_CHECK(synth.memory().size() == static_cast<std::size_t>(NS_SimSynth::kMemorySize));
    const TSimSynth::TCounters c = synth.counters();
    FUZZ_CHECK(c.inputHighWater <= 4096);
    FUZZ_CHECK(answers <= c.messages * NS_SimSynth::kBanks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0:
        syx(rest);
        break;
    case 1:
        saved(rest);
        break;
    default:
        device(data + 1, size - 1);
        break;
    }
    return 0;
}
