#pragma once
// MIDI Monitor: a component that logs, with a time stamp, every event on the Workspace's
// input ports, for people to read in its editor (MonitorView) and to export as text.
//
// Threads: MPOnEvents runs on the host's pusher threads (one per input port) and only appends
// to the log (TMonitorLog, its own lock); everything else runs on the GUI thread. The ports,
// the settings and the host references are guarded by m_mutex.

#include "MonitorLog.h"
#include "MonitorSettings.h"
#include "TComponentParts.h"

#include <kav/KAVComObject.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

class CompMIDIMonitor;

class CompMonitorPersistStream : public TKAVComObject<CompMonitorPersistStream, IPersistStream> {
public:
    static constexpr char kClassName[] = "CompMonitorPersistStream";
    explicit CompMonitorPersistStream(CompMIDIMonitor* outer);
    HRESULT GetClassID(CFUUIDBytes* classID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override; // damaged data: E_FAIL, settings unchanged
    HRESULT Save(IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

private:
    CompMIDIMonitor* m_monitor;
};

class CompMIDIMonitor : public TKAVComObject<CompMIDIMonitor, IMPInitialise> {
public:
    static constexpr char kClassName[] = "CompMIDIMonitor";
    // The name under which the monitor uses each input port (shown in the port lists).
    static constexpr char16_t kUsageName[] = u"listening";

    explicit CompMIDIMonitor(const CFUUIDBytes& clsid);
    ~CompMIDIMonitor() override;
    HRESULT Init() override;
    HRESULT AggrQueryInterface(const CFUUIDBytes& riid, void** ppv) override;

    // [gui-thread] Keeps the host, lists its input ports, advises our usage of each and
    // listens for port changes. A host without these services is fine: nothing is listed.
    HRESULT MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE mode, std::uint32_t value,
                      std::uint32_t* flags) override;
    HRESULT MPDisconnect() override;

    const CFUUIDBytes& clsid() const { return m_clsid; }

    // [pusher-thread] One event from the host; copied into the log unless paused.
    void receive(const tagMPEVENT& event);

    TMonitorLog& log() { return m_log; }
    const TMonitorLog& log() const { return m_log; }
    // Paused: events are counted as missed instead of being logged.
    void setPaused(bool paused) { m_paused = paused; }
    bool paused() const { return m_paused; }
    std::uint64_t missedWhilePaused() const { return m_missed; }
    void clear(); // the log and the missed count

    // [gui-thread] The input ports listed at connection or at the last port change.
    void refreshPorts();
    std::vector<TMonitorPort> ports();
    std::string portName(std::uint32_t number);
    // Bumped whenever the port list changes (the editor lists them again).
    std::uint32_t portsGeneration() const { return m_portsGeneration; }

    TMonitorSettings settings();
    void setSettings(const TMonitorSettings& settings); // marks dirty
    void loadSettings(const TMonitorSettings& settings); // from a document: not dirty
    bool dirty();
    void clearDirty();

private:
    CFUUIDBytes m_clsid;
    TMonitorLog m_log;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::atomic<bool> m_paused{false};
    std::atomic<std::uint64_t> m_missed{0};
    std::atomic<std::uint32_t> m_portsGeneration{0};

    std::mutex m_mutex;
    TMonitorSettings m_settings;
    bool m_dirty = false;
    std::vector<TMonitorPort> m_ports;
    TComponentHost m_host;

    TInstanceSetupPart* m_setup = nullptr;
    TEventFilterPart<CompMIDIMonitor>* m_filter = nullptr;
    TOnePagePart* m_pages = nullptr;
    CompMonitorPersistStream* m_persist = nullptr;
    TPortsChangedSinkPart<CompMIDIMonitor>* m_sink = nullptr;
};
