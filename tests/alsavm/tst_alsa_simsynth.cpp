// SimSynth's ALSA program (simsynth) as a device on a real kernel sequencer: the driver
// fetches its dump and sends a changed one back at the DIN rate; the device keeps every
// bank, acknowledges each, and its input never overruns.

#include "TAlsaMIDI.h"
#include "TSystemPortLists.h"
#include "TMidiTestSupport.h"
#include "TSimSynth.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace NS_SimSynth;

namespace {

// Returns the 1-based driver port whose identifier equals `name` in `direction` (0 input, 1
// output, as used below), or 0 when no port matches.
int simPort(int direction, const QString& name)
{
    TAlsaMIDIPortAccessor ports;
    for (int i = 0; i < ports.getNumPorts(direction); ++i)
        if (ports.identifierForIndex(direction, i) == name)
            return i + 1;
    return 0;
}

// Byte i is (i*7 + bank*13) ^ 0x5A, so every bank holds different data. For example, bank 1 byte 0
// is 13 ^ 0x5A = 0x57. Many bytes have the top bit set (bank 0 byte 20 gives 0xD6), so the 7-bit
// packing is really exercised.
Bytes changedBank(int bank)
{
    Bytes data(kBankSize);
    for (int i = 0; i < kBankSize; ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + bank * 13) ^ 0x5A);
    return data;
}

} // namespace

TEST(SimSynthOnAlsa, DumpFetchedAndAChangedOneStoredWithoutOverrun)
{
    QTemporaryDir dir;
    const QString ready = dir.filePath("ready");
    const QString memoryFile = dir.filePath("memory.bin");
    QProcess synth;
    synth.start(QStringLiteral(MW_SIMSYNTH_PROGRAM),
                {"--name", "SimSynth", "--ready-file", ready, "--memory-out", memoryFile});
    ASSERT_TRUE(synth.waitForStarted(10000));
    // simsynth writes the ready file only once its port exists, so the test polls for it for up to
    // 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!QFile::exists(ready) && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(ready)) << "simsynth did not start: " << synth.readAllStandardError().toStdString();

    // Client and port are both named after --name, giving "SimSynth:SimSynth".
    const QString name = QStringLiteral("SimSynth:SimSynth");
    TAlsaMIDI in, out;
    TRecordingReceiver receiver;
    ASSERT_TRUE(in.openInput(simPort(0, name), &receiver));
    ASSERT_TRUE(out.openOutput(simPort(1, name))); // DIN rate: the default

    // With no bank given, the request asks for every bank, so 16 dump messages are expected.
    Bytes request = dumpRequest(kDefaultDeviceID);
    // outputData takes the status byte on its own and the remaining bytes after it.
    ASSERT_TRUE(out.outputData(int(request.size()) - 1, request.data() + 1, request[0]));
    ASSERT_TRUE(receiver.waitCount(kBanks, 60s)) << receiver.events().size() << " banks arrived";
    const std::vector<TSeenEvent> dump = receiver.events();
    const Bytes factory = TSimSynth::factoryMemory();
    for (int bank = 0; bank < kBanks; ++bank) {
        // The receiver's data starts after F0, so the F0 is put back before readBankDump, which
        // expects a whole message.
        Bytes message{0xF0};
        message.insert(message.end(), dump[bank].data.begin(), dump[bank].data.end());
        const TBankDumpResult read = readBankDump(message.data(), message.size());
        EXPECT_EQ(read.refusal, 0) << "bank " << bank;
        EXPECT_EQ(read.bank, bank);
        EXPECT_TRUE(Bytes(read.data.begin(), read.data.end())
                    == Bytes(factory.begin() + bank * kBankSize, factory.begin() + (bank + 1) * kBankSize))
            << "bank " << bank;
    }

    Bytes expected;
    for (int bank = 0; bank < kBanks; ++bank) {
        const Bytes data = changedBank(bank);
        expected.insert(expected.end(), data.begin(), data.end());
        TBank b;
        std::copy(data.begin(), data.end(), b.begin());
        Bytes message = bankDump(kDefaultDeviceID, bank, b);
        ASSERT_TRUE(out.outputData(int(message.size()) - 1, message.data() + 1, message[0]));
    }
    // The acknowledgements arrive after the 16 dump events, so the answer for bank b sits at index
    // kBanks + b and is compared without its F0.
    ASSERT_TRUE(receiver.waitCount(2 * kBanks, 60s)) << receiver.events().size() - kBanks << " answers";
    const std::vector<TSeenEvent> answers = receiver.events();
    for (int bank = 0; bank < kBanks; ++bank) {
        const Bytes ack = acknowledge(kDefaultDeviceID, bank);
        EXPECT_TRUE(answers[kBanks + bank].data == Bytes(ack.begin() + 1, ack.end())) << "bank " << bank;
    }
    in.closeInput();
    out.closeOutput();

    // terminate sends SIGTERM, which makes simsynth print its counters and write the memory file
    // before it exits.
    synth.terminate();
    ASSERT_TRUE(synth.waitForFinished(10000));
    const QString report = QString::fromLocal8Bit(synth.readAllStandardOutput());
    EXPECT_TRUE(report.contains(QStringLiteral("overruns 0 lost 0 banks-accepted 16 banks-refused 0")))
        << report.toStdString();
    QFile memory(memoryFile);
    ASSERT_TRUE(memory.open(QIODevice::ReadOnly));
    const QByteArray bytes = memory.readAll();
    // The 16 KiB memory must equal the changed banks laid end to end in bank order.
    EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == expected);
}
