#include "TMIDIIdentityFinder.h"

#include "TAppMIDITransportSource.h"
#include "TMIDIReaderRefConInterface.h"
#include "TMIDITransport.h"

#include <cstring>

// One input: its driver and the receiver of its parsed events. The driver is closed
// (which waits for events still being delivered) before the receiver goes.
class TMIDIIdentityFinder::TListener : public TMIDIReaderRefConInterface
{
    static constexpr std::uint32_t kLongestReply = 255;
    static constexpr std::size_t kMaxQueued = 1024;

public:
    TListener(TMIDIIdentityFinder& finder, int input)
        : m_finder(finder)
        , m_input(input)
    {
    }
    ~TListener() override { driver.reset(); }

    // Delivery thread of the input.
    void midiIn(tagMPEVENT* event) override
    {
        if (!event || event->type != MPEVENT_SYSEX || !event->data.ptr)
            return;
        // The event holds the bytes after F0, up to and including F7.
        const int asked = m_finder.m_asking.load(std::memory_order_acquire);
        // Replies are short; a longer message is some other device's dump, not read here.
        if (asked < 0 || event->length == 0 || event->length > kLongestReply)
            return;
        std::uint8_t message[kLongestReply + 1];
        message[0] = 0xF0;
        std::memcpy(message + 1, event->data.ptr, event->length);
        NS_KAV::TMIDIIdentityReply reply;
        if (!NS_KAV::parseMIDIIdentityReply(message, event->length + 1, reply))
            return;
        std::lock_guard<std::mutex> lock(m_finder.m_arrivedLock);
        // A device that keeps answering cannot grow the queue without bound.
        if (m_finder.m_arrived.size() < kMaxQueued)
            m_finder.m_arrived.push_back({m_input, asked, reply});
    }

    std::unique_ptr<TMIDITransport> driver;

private:
    TMIDIIdentityFinder& m_finder;
    const int m_input;
};

TMIDIIdentityFinder::TMIDIIdentityFinder(const QList<TPort>& outputs, const QList<TPort>& inputs, QObject* parent)
    : QObject(parent)
    , m_outputs(outputs)
    , m_inputs(inputs)
{
    qRegisterMetaType<TMIDIIdentityFinder::TAnswer>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TMIDIIdentityFinder::outputDone);
    m_drain.setInterval(kDrainInterval);
    connect(&m_drain, &QTimer::timeout, this, &TMIDIIdentityFinder::drainReplies);
}

TMIDIIdentityFinder::~TMIDIIdentityFinder()
{
    m_running = false;
    closeAll();
}

TMIDITransport* TMIDIIdentityFinder::newDriver()
{
    return m_factory ? m_factory() : TAppMIDITransportSource::create();
}

bool TMIDIIdentityFinder::start()
{
    if (m_running || m_outputs.isEmpty())
        return false;
    m_answers.clear();
    m_unavailable[0].clear();
    m_unavailable[1].clear();
    m_running = true;
    for (int i = 0; i < m_inputs.size(); ++i) {
        auto listener = std::make_unique<TListener>(*this, i);
        listener->driver.reset(newDriver());
        if (!listener->driver || !listener->driver->openInput(m_inputs[i].number, listener.get())) {
            m_unavailable[0].append(m_inputs[i].name);
            continue;
        }
        m_listeners.push_back(std::move(listener));
    }
    m_current = -1;
    m_drain.start();
    askNext();
    return true;
}

void TMIDIIdentityFinder::askNext()
{
    m_output.reset();
    m_asking.store(-1, std::memory_order_release);
    for (++m_current; m_current < m_outputs.size(); ++m_current) {
        std::unique_ptr<TMIDITransport> driver(newDriver());
        if (!driver || !driver->openOutput(m_outputs[m_current].number)) {
            m_unavailable[1].append(m_outputs[m_current].name);
            continue;
        }
        m_currentAnswered = false;
        m_asking.store(m_current, std::memory_order_release);
        emit asking(m_current);
        unsigned char request[sizeof NS_KAV::kMIDIIdentityRequest];
        std::memcpy(request, NS_KAV::kMIDIIdentityRequest, sizeof request);
        if (!driver->outputData(int(sizeof request), request, 0)) {
            m_unavailable[1].append(m_outputs[m_current].name);
            continue;
        }
        // Kept open while listening: some services drop what is still queued on close.
        m_output = std::move(driver);
        m_timer.start(m_listenTime);
        return;
    }
    m_running = false;
    closeAll();
    emit finished();
}

void TMIDIIdentityFinder::outputDone()
{
    // What arrived while this output was asked counts for it.
    drainReplies();
    if (m_running)
        askNext();
}

void TMIDIIdentityFinder::drainReplies()
{
    std::vector<TArrived> arrived;
    {
        std::lock_guard<std::mutex> lock(m_arrivedLock);
        arrived.swap(m_arrived);
    }
    for (const TArrived& a : arrived)
        replyArrived(a.input, a.output, a.reply);
}

void TMIDIIdentityFinder::replyArrived(int input, int output, const NS_KAV::TMIDIIdentityReply& reply)
{
    // A late reply to an output asked earlier is not this output's.
    if (!m_running || output != m_current)
        return;
    for (const TAnswer& a : std::as_const(m_answers))
        if (a.output == output && a.input == input)
            return;
    const TAnswer answer{output, input, reply};
    m_answers.append(answer);
    emit answered(answer);
    if (!m_currentAnswered) {
        m_currentAnswered = true;
        if (m_timer.remainingTime() > m_graceTime)
            m_timer.start(m_graceTime);
    }
}

void TMIDIIdentityFinder::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    m_timer.stop();
    closeAll();
    emit finished();
}

void TMIDIIdentityFinder::closeAll()
{
    m_timer.stop();
    m_drain.stop();
    m_asking.store(-1, std::memory_order_release);
    m_output.reset();
    // Closing an input waits until its deliveries are done: nothing arrives afterwards.
    m_listeners.clear();
    std::lock_guard<std::mutex> lock(m_arrivedLock);
    m_arrived.clear();
}

QString TMIDIIdentityFinder::describe(const NS_KAV::TMIDIIdentityReply& reply)
{
    auto hex = [](unsigned value) {
        return QStringLiteral("0x") + QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    };
    return QStringLiteral("%1, family %2, model %3, version %4.%5.%6.%7")
        .arg(QString::fromStdString(NS_KAV::midiManufacturerText(reply.manufacturer)), hex(reply.family),
             hex(reply.model))
        .arg(int(reply.version[0]))
        .arg(int(reply.version[1]))
        .arg(int(reply.version[2]))
        .arg(int(reply.version[3]));
}
