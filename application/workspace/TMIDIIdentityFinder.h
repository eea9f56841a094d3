#pragma once
// Finds which system input a device answers on: the standard Identity Request
// (F0 7E 7F 06 01 F7) goes out on each chosen output in turn, every system input is
// listened to, and each Identity Reply that arrives while an output is being asked is
// recorded against that output, with the device's manufacturer, family, model and version.
//
// It opens ports of its own (one driver object per port, as the Workspace's endpoints
// do), so the Workspace's ports, selection and components are not touched; everything it
// opened is closed when it finishes, is cancelled or is destroyed.
//
// Waiting is bounded: each output is listened to for listenTime() at most, and for
// graceTime() after its first answer. Runs on the GUI thread's event loop (start() returns
// at once). Replies are parsed on the inputs' delivery threads and queued under a lock of
// this object; the GUI thread takes them every kDrainInterval ms and at the end of each
// output's wait (no hand-over through Qt's event queue, so the path is checkable by TSan).

#include <kav/KAVMIDIIdentity.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TMIDITransport;

class TMIDIIdentityFinder : public QObject
{
    Q_OBJECT
public:
    struct TPort
    {
        QUuid id;
        QString name;
        int number = 0; // 1-based platform index, as the drivers take it
    };

    struct TAnswer
    {
        int output = -1; // position in outputs()
        int input = -1;  // position in inputs()
        NS_KAV::TMIDIIdentityReply reply;
    };

    // A new driver object for one port, owned by the caller; null when none can be made.
    using TDriverFactory = std::function<TMIDITransport*()>;

    static constexpr int kDefaultListenTime = 1000; // ms per output
    static constexpr int kDefaultGraceTime = 200;   // ms after an output's first answer
    static constexpr int kDrainInterval = 20;       // ms between looks at what arrived

    TMIDIIdentityFinder(const QList<TPort>& outputs, const QList<TPort>& inputs,
                        QObject* parent = nullptr);
    // Closes whatever is still open; no signal is emitted any more.
    ~TMIDIIdentityFinder() override;

    // The drivers to use; by default the program's MIDI service.
    void setDriverFactory(TDriverFactory factory) { m_factory = std::move(factory); }
    void setListenTime(int ms) { m_listenTime = ms; }
    void setGraceTime(int ms) { m_graceTime = ms; }
    int listenTime() const { return m_listenTime; }
    int graceTime() const { return m_graceTime; }

    // Opens the inputs and asks the first output; false (and finished() not emitted) when
    // it is already running or there is no output to ask.
    bool start();
    // Stops asking; finished() follows.
    void cancel();
    bool isRunning() const { return m_running; }

    const QList<TPort>& outputs() const { return m_outputs; }
    const QList<TPort>& inputs() const { return m_inputs; }
    const QList<TAnswer>& answers() const { return m_answers; }
    // Names of the ports of a direction (0 input, 1 output) that could not be opened or
    // sent to.
    const QStringList& unavailable(int direction) const { return m_unavailable[direction == 0 ? 0 : 1]; }

    // "Roland, family 0x0011, model 0x0002, version 1.0.0.0" (numbers as the device sent
    // them, least significant 7-bit byte first, joined).
    static QString describe(const NS_KAV::TMIDIIdentityReply& reply);

signals:
    // Output `output` is being asked now.
    void asking(int output);
    void answered(const TMIDIIdentityFinder::TAnswer& answer);
    void finished();

private:
    class TListener;

    void askNext();
    void outputDone();
    void drainReplies();
    void replyArrived(int input, int output, const NS_KAV::TMIDIIdentityReply& reply);
    void closeAll();
    TMIDITransport* newDriver();

    QList<TPort> m_outputs;
    QList<TPort> m_inputs;
    QList<TAnswer> m_answers;
    QStringList m_unavailable[2];
    TDriverFactory m_factory;
    int m_listenTime = kDefaultListenTime;
    int m_graceTime = kDefaultGraceTime;
    bool m_running = false;
    int m_current = -1;           // output being asked (GUI thread)
    bool m_currentAnswered = false;
    std::atomic<int> m_asking{-1}; // the same, read by the delivery threads
    QTimer m_timer;
    QTimer m_drain;
    struct TArrived
    {
        int input;
        int output;
        NS_KAV::TMIDIIdentityReply reply;
    };
    std::mutex m_arrivedLock;
    std::vector<TArrived> m_arrived; // guarded by m_arrivedLock
    std::vector<std::unique_ptr<TListener>> m_listeners;
    std::unique_ptr<TMIDITransport> m_output;
};

Q_DECLARE_METATYPE(TMIDIIdentityFinder::TAnswer)
