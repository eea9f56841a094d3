#pragma once
// SysEx Librarian: keeps system-exclusive messages from any device, sends them back, and
// takes part in Ravuz Uzuvuv (To Hardware: the stored messages; From Hardware: ask with the
// request message and capture until the device falls silent). Knows nothing of any device.
//
// The component is an aggregate (TKAVComObject parts); the data lives in TSysExLibrary and
// the transfers in TLibrarianSync, so that neither knows the interfaces. Threads: see each
// method; the library and the capture guard themselves.

#include "TComponentParts.h"
#include "TSysExCapture.h"
#include "TSysExLibrary.h"

#include <kav/KAVComObject.h>
#include <kav/KAVInterfaces.h>

#include <QUuid>

#include <atomic>
#include <mutex>
#include <thread>

class CompSysExLibrarian;

class CompSXLPersistStream : public TKAVComObject<CompSXLPersistStream, IPersistStream> {
public:
    static constexpr char kClassName[] = "CompSXLPersistStream";
    explicit CompSXLPersistStream(CompSysExLibrarian* outer);
    HRESULT GetClassID(CFUUIDBytes* classID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, bool clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

private:
    CompSysExLibrarian* m_librarian;
};

class CompSXLTotalRecall : public TKAVComObject<CompSXLTotalRecall, IMPTotalRecall> {
public:
    static constexpr char kClassName[] = "CompSXLTotalRecall";
    explicit CompSXLTotalRecall(CompSysExLibrarian* outer);
    HRESULT MPSynchronize(std::int32_t direction, IMPClientProgressHandler* progress, std::int32_t optionMask) override;
    HRESULT MPGetErrorText(std::int32_t code, char16_t** text) override;
    HRESULT MPCancelSynchronize() override;
    HRESULT MPGetIconURLs(char16_t** first, char16_t** second) override;
    HRESULT MPGetSyncOptions(std::int32_t* selectionMode, char16_t** optionList, std::uint32_t* group,
                             std::int32_t* offline, std::int32_t* optionMask) override;

private:
    CompSysExLibrarian* m_librarian;
};

// One Workspace port as the component sees it.
struct TLibrarianPort {
    std::uint32_t number = 0;
    QUuid identity;
    QString name;
};

class CompSysExLibrarian : public TKAVComObject<CompSysExLibrarian, IMPInitialise> {
public:
    static constexpr char kClassName[] = "CompSysExLibrarian";
    // Usage names shown with the Workspace ports.
    static constexpr char16_t kInputUsage[] = u"Librarian In";
    static constexpr char16_t kOutputUsage[] = u"Librarian Out";

    explicit CompSysExLibrarian(const CFUUIDBytes& clsid);
    ~CompSysExLibrarian() override;
    HRESULT Init() override;
    HRESULT AggrQueryInterface(const CFUUIDBytes& riid, void** ppv) override;

    // [gui-thread]
    HRESULT MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE mode, std::uint32_t value,
                      std::uint32_t* flags) override;
    HRESULT MPDisconnect() override;

    const CFUUIDBytes& clsid() const { return m_clsid; }
    TSysExLibrary& library() { return m_library; }
    TSysExCapture& capture() { return m_capture; }

    // --- ports [any-thread] ---
    // The Workspace ports of one direction (empty when not connected).
    QList<TLibrarianPort> ports(bool output);
    // The port the settings choose (the first when none is chosen or the chosen one is
    // gone); advises its usage name when it changed. False when there is none.
    bool resolvePort(bool output, TLibrarianPort& port);

    // Resolves both ports again and advises their usage names [gui-thread; also when the
    // host says the Workspace ports changed].
    void refreshPorts();
    // One event from MIDI input [pusher-thread: never block]: a SysEx message is captured
    // while receiving, when it comes from the input port.
    void receive(const tagMPEVENT& event);

    // Sends one whole message to the output port; false when it could not be sent.
    // [any-thread; blocks for the message's time on the wire]
    bool sendMessage(const QByteArray& message, const TLibrarianPort& port);

    // --- Ravuz Uzuvuv [sync-worker] ---
    int synchronize(bool toHardware, IMPClientProgressHandler* progress, std::int32_t optionMask);
    void cancelSynchronize();

    // --- editor actions [gui-thread] ---
    // Starts sending `messages` on a thread of the component; false when one is running.
    bool sendInBackground(const QList<QByteArray>& messages);
    bool sending() const { return m_sending; }
    void cancelSending();
    // Receive: capturing on (false, with a status line, when there is no input or Ravuz
    // Uzuvuv is capturing), and off again keeping what came (appended to the library).
    bool startReceiving();
    int stopReceiving();

private:
    void advise(bool output, const QUuid& identity);
    void adviseSink(bool on);
    void joinSender();

    CFUUIDBytes m_clsid;
    TSysExLibrary m_library;
    TSysExCapture m_capture;

    std::mutex m_mutex; // host pointers, advised ports
    IUnknown* m_host = nullptr;
    IMPAsyncOutput* m_output = nullptr;
    QUuid m_advised[2];
    std::atomic<std::int64_t> m_inputNumber{-1};
    IConnectionPoint* m_notifications = nullptr; // counted while advised
    std::uint32_t m_cookie = 0;

    std::atomic<bool> m_syncing{false};
    std::atomic<bool> m_cancel{false};
    std::thread m_sender;
    std::atomic<bool> m_sending{false};
    std::atomic<bool> m_cancelSend{false};

    TInstanceSetupPart* m_setup = nullptr;
    CompSXLPersistStream* m_persist = nullptr;
    TEventFilterPart<CompSysExLibrarian>* m_filter = nullptr;
    TOnePagePart* m_pages = nullptr;
    TPortsChangedSinkPart<CompSysExLibrarian>* m_sink = nullptr;
    CompSXLTotalRecall* m_recall = nullptr;
};
