#pragma once
// Generic Synth Editor: a controller panel for any synthesizer set through control changes,
// NRPN or RPN. Its 16 to 32 controls are each assigned to a parameter (ControlPanel.h); it
// sends a control's value when the user moves it, follows the values the device sends,
// learns assignments from the device, keeps everything in the Workspace and sends every value
// to the device on synchronization (fetching is refused with a text).
//
// Threads: MPOnEvents on the host's pusher threads, MPSynchronize on a worker, everything
// else on the GUI thread; the panel and the host references are guarded by m_mutex.

#include "ControlPanel.h"
#include "TComponentHost.h"
#include "TComponentParts.h"

#include <kav/KAVComObject.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CompGenericSynth;

class CompGSEPersistStream : public TKAVComObject<CompGSEPersistStream, IPersistStream> {
public:
    static constexpr char kClassName[] = "CompGSEPersistStream";
    explicit CompGSEPersistStream(CompGenericSynth* outer);
    HRESULT GetClassID(CFUUIDBytes* classID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

private:
    CompGenericSynth* m_synth;
};

class CompGSETotalRecall : public TKAVComObject<CompGSETotalRecall, IMPTotalRecall> {
public:
    static constexpr char kClassName[] = "CompGSETotalRecall";
    explicit CompGSETotalRecall(CompGenericSynth* outer);
    HRESULT MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress, std::int32_t optionMask) override;
    HRESULT MPGetErrorText(std::int32_t code, char16_t** text) override;
    HRESULT MPCancelSynchronize() override;
    HRESULT MPGetIconURLs(char16_t** first, char16_t** second) override;
    HRESULT MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                             std::int32_t* offline, std::int32_t* optionMask) override;

private:
    CompGenericSynth* m_synth;
    std::atomic<bool> m_cancel{false};
};

class CompGenericSynth : public TKAVComObject<CompGenericSynth, IMPInitialise> {
public:
    static constexpr char kClassName[] = "CompGenericSynth";
    // The name under which the panel uses its output port (shown in the port lists).
    static constexpr char16_t kUsageName[] = u"controls";

    explicit CompGenericSynth(const CFUUIDBytes& clsid);
    ~CompGenericSynth() override;
    HRESULT Init() override;
    HRESULT AggrQueryInterface(const CFUUIDBytes& riid, void** ppv) override;

    // [gui-thread] Keeps the host and its output, lists the output ports, finds the panel's
    // port among them and advises our use of it.
    HRESULT MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE mode, std::uint32_t value,
                      std::uint32_t* flags) override;
    HRESULT MPDisconnect() override;

    const CFUUIDBytes& clsid() const { return m_clsid; }

    // The panel, guarded by m_mutex: events arrive on pusher threads, the editor and the
    // document work on the GUI thread, Ravuz Uzuvuv on its worker.
    TControlPanel panel();
    // Bumped whenever the panel changes (the editor shows it again).
    std::uint32_t generation() const { return m_generation; }
    // [pusher-thread] One incoming event: values and learn mode.
    void receive(const tagMPEVENT& event);
    // [gui-thread] The user moved a control: remember the value and send it.
    void setValue(std::size_t index, int value);
    void setAssignment(std::size_t index, const TControlAssignment& assignment);
    void startLearn(std::size_t index);
    void cancelLearn();
    // Sends one control's value now; false when there is no output or the host refused it.
    bool sendControl(std::size_t index);

    // The port the panel sends to (0: none chosen; the first output port is used).
    std::vector<TComponentPort> outputPorts();
    void setOutputPort(const CFUUIDBytes& identity);
    std::uint32_t outputPortNumber();
    CFUUIDBytes outputPortIdentity();
    void refreshPorts(); // [gui-thread]
    std::uint32_t portsGeneration() const { return m_portsGeneration; }

    // The document's form of the panel; loading damaged data changes nothing.
    std::vector<std::uint8_t> save();
    bool load(const TControlReader& read);
    bool loadEarlier(const std::uint8_t* bytes, std::size_t size);
    bool dirty();
    void clearDirty();

    IMPAsyncOutput* output(); // AddRef'ed, or null

private:
    void changed(); // caller holds m_mutex
    // The chosen port's number among the listed ports (the first one when none is chosen
    // or the chosen one is gone); caller holds m_mutex.
    void resolvePort();

    CFUUIDBytes m_clsid;
    std::mutex m_mutex;
    TControlPanel m_panel = TControlPanel::defaults();
    std::uint32_t m_port = 0;     // Workspace output port number; 0 before one is known
    CFUUIDBytes m_portIdentity{}; // chosen port; all zero: the first output port
    std::vector<TComponentPort> m_ports;
    bool m_dirty = false;
    std::atomic<std::uint32_t> m_generation{0};
    std::atomic<std::uint32_t> m_portsGeneration{0};
    IMPAsyncOutput* m_output = nullptr;
    TComponentHost m_host;

    TInstanceSetupPart* m_setup = nullptr;
    CompGSEPersistStream* m_persist = nullptr;
    TEventFilterPart<CompGenericSynth>* m_filter = nullptr;
    TOnePagePart* m_pages = nullptr;
    CompGSETotalRecall* m_recall = nullptr;
    TPortsChangedSinkPart<CompGenericSynth>* m_sink = nullptr;
};
