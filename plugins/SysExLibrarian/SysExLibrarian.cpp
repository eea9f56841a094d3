/*
 * Builds a SysEx librarian component as an aggregate: Init creates six parts and
 * AggrQueryInterface hands each listed interface to its part. MPConnect keeps counted host and
 * output pointers under m_mutex, advises the notification sink and resolves both ports, which also
 * advises their usage names; MPDisconnect undoes this after stopping sending and capture. Ports
 * are resolved again from the library's settings whenever needed. synchronize and sendInBackground
 * run NS_LibrarianSync transfers through a TIO of cancel flag, progress and send callbacks, while
 * startReceiving and stopReceiving capture into m_capture and append to the library.
 */
#include "SysExLibrarian.h"

#include "CLibrarianPanel.h"
#include "TLibrarianSync.h"
#include "TQtPropertyPage.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr CFUUIDBytes kClsid = NS_KAV::uuid(SYSEX_LIBRARIAN_CLSID);
constexpr CFUUIDBytes kPageClsid = NS_KAV::uuid(SYSEX_LIBRARIAN_PAGE);

// toQUuid and toBytes both use RFC 4122 byte order, so an id converted one way and back keeps its
// 16 bytes.
QUuid toQUuid(const CFUUIDBytes& bytes)
{
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.bytes), 16));
}

CFUUIDBytes toBytes(const QUuid& id)
{
    CFUUIDBytes bytes{};
    const QByteArray raw = id.toRfc4122();
    std::memcpy(bytes.bytes, raw.constData(), 16);
    return bytes;
}

} // namespace

CompSysExLibrarian::CompSysExLibrarian(const CFUUIDBytes& clsid)
    : TKAVComObject(nullptr, clsid, true)
    , m_clsid(clsid)
{
}

// Cancel before join, so a running send stops at its next check instead of sending the rest; the
// join must come before the releases because the thread calls sendMessage, which reads m_output.
CompSysExLibrarian::~CompSysExLibrarian()
{
    cancelSending();
    joinSender();
    // Null parts are skipped, so a partly failed Init is released correctly here.
    for (IUnknown* part : std::initializer_list<IUnknown*>{m_setup, m_persist, m_filter, m_pages, m_recall, m_sink})
        if (part)
            part->Release();
    if (m_output)
        m_output->Release();
    if (m_host)
        m_host->Release();
}

HRESULT CompSysExLibrarian::Init()
{
    // With std::nothrow a failed allocation yields null instead of throwing; any null part makes
    // Init return E_OUTOFMEMORY, and the parts already made are released by the destructor.
    m_setup = new (std::nothrow) TInstanceSetupPart(this, kClsid);
    m_persist = new (std::nothrow) CompSXLPersistStream(this);
    m_filter = new (std::nothrow) TEventFilterPart<CompSysExLibrarian>(this, MPEVENT_SYSEX);
    m_pages = new (std::nothrow) TOnePagePart(this, kPageClsid);
    m_recall = new (std::nothrow) CompSXLTotalRecall(this);
    m_sink = new (std::nothrow) TPortsChangedSinkPart<CompSysExLibrarian>(this);
    return m_setup && m_persist && m_filter && m_pages && m_recall && m_sink ? S_OK : E_OUTOFMEMORY;
}

HRESULT CompSysExLibrarian::AggrQueryInterface(const CFUUIDBytes& riid, void** ppv)
{
    // Each IID is answered by exactly one part; anything not listed clears *ppv and gives
    // E_NOINTERFACE.
    if (IsEqualIID(riid, IID_IMPInstanceSetup))
        return QueryPart(m_setup, riid, ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return QueryPart(m_persist, riid, ppv);
    if (IsEqualIID(riid, IID_IMPEventFilter))
        return QueryPart(m_filter, riid, ppv);
    if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
        return QueryPart(m_pages, riid, ppv);
    if (IsEqualIID(riid, IID_IMPTotalRecall))
        return QueryPart(m_recall, riid, ppv);
    if (IsEqualIID(riid, IID_IMPNotificationSink))
        return QueryPart(m_sink, riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CompSysExLibrarian::MPConnect(IUnknown* host, IMPAsyncOutput* output, _MPINITIALISE_MODE, std::uint32_t,
                                      std::uint32_t*)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The new pointers are counted before the old ones are released, so passing the same host
        // again never drops its count to zero in between.
        if (host)
            host->AddRef();
        if (output)
            output->AddRef();
        if (m_host)
            m_host->Release();
        if (m_output)
            m_output->Release();
        m_host = host;
        m_output = output;
    }
    // Called outside the lock because adviseSink and refreshPorts take m_mutex themselves, and
    // std::mutex is not recursive.
    adviseSink(true);
    // Name our use of the ports that exist already.
    refreshPorts();
    return S_OK;
}

void CompSysExLibrarian::refreshPorts()
{
    // The resolved port is thrown away; the calls are made for their side effects, advising usage
    // names and, for input, updating m_inputNumber.
    TLibrarianPort port;
    resolvePort(false, port);
    resolvePort(true, port);
}

void CompSysExLibrarian::adviseSink(bool on)
{
    if (!on) {
        IConnectionPoint* point = nullptr;
        std::uint32_t cookie = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The connection point is taken out under the lock but unadvised outside it; a second
            // call finds null and does nothing.
            point = std::exchange(m_notifications, nullptr);
            cookie = m_cookie;
        }
        if (point) {
            point->Unadvise(cookie);
            point->Release();
        }
        return;
    }
    IConnectionPointContainer* container = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns when not connected or already advised, so a repeated MPConnect never advises the
        // sink twice.
        if (!m_host || m_notifications
            || FAILED(m_host->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container))))
            return;
    }
    IConnectionPoint* point = nullptr;
    if (container->FindConnectionPoint(IID_IMPNotificationSink, &point) == S_OK && point) {
        std::uint32_t cookie = 0;
        if (SUCCEEDED(point->Advise(static_cast<IMPNotificationSink*>(m_sink), &cookie))) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_notifications = point;
            m_cookie = cookie;
            // The reference found is kept in m_notifications while advised; clearing point stops
            // the Release below.
            point = nullptr;
        }
    }
    if (point)
        point->Release();
    container->Release();
}

HRESULT CompSysExLibrarian::MPDisconnect()
{
    cancelSending();
    joinSender();
    m_capture.stop();
    adviseSink(false);
    // These two calls clear the advised usage names while m_host is still set, since advise needs
    // the host to reach the port services.
    advise(false, QUuid());
    advise(true, QUuid());
    IUnknown* host;
    IMPAsyncOutput* output;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host = std::exchange(m_host, nullptr);
        output = std::exchange(m_output, nullptr);
    }
    if (output)
        output->Release();
    if (host)
        host->Release();
    return S_OK;
}

QList<TLibrarianPort> CompSysExLibrarian::ports(bool output)
{
    QList<TLibrarianPort> list;
    IMPClientServices* services = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The services pointer is taken under the lock and used outside it; without a host or the
        // interface the list stays empty.
        if (!m_host || FAILED(m_host->QueryInterface(IID_IMPClientServices, reinterpret_cast<void**>(&services))))
            return list;
    }
    tagMPPORTDATA data{};
    if (services && SUCCEEDED(services->MPGetPorts(output, &data))) {
        for (std::uint32_t i = 0; i < data.count && data.ports; ++i) {
            TLibrarianPort port;
            port.number = data.ports[i].port;
            port.identity = toQUuid(data.ports[i].identity);
            if (data.ports[i].name)
                port.name = QString::fromUtf16(data.ports[i].name);
            // Each name and the ports array are freed with std::free, which the host's allocation
            // calls for; a null name leaves the port's name empty.
            std::free(data.ports[i].name);
            list.append(port);
        }
        std::free(data.ports);
    }
    if (services)
        services->Release();
    return list;
}

bool CompSysExLibrarian::resolvePort(bool output, TLibrarianPort& port)
{
    const QList<TLibrarianPort> list = ports(output);
    const TLibrarianSettings settings = m_library.settings();
    const QUuid wanted = output ? settings.outputPort : settings.inputPort;
    const TLibrarianPort* chosen = nullptr;
    // Without a break the last match wins, so of two ports with the same identity the later one is
    // chosen.
    for (const TLibrarianPort& p : list)
        if (!wanted.isNull() && p.identity == wanted)
            chosen = &p;
    // Falls back to the first port: with no port chosen in the settings and ports A and B, A is
    // used.
    if (!chosen && !list.isEmpty())
        chosen = &list.first();
    advise(output, chosen ? chosen->identity : QUuid());
    if (!output)
        m_inputNumber = chosen ? std::int64_t(chosen->number) : -1;
    if (!chosen)
        return false;
    port = *chosen;
    return true;
}

void CompSysExLibrarian::advise(bool output, const QUuid& identity)
{
    const int direction = output ? 1 : 0;
    IMPClientServices2* services = nullptr;
    QUuid old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An unchanged identity returns before the host is called, which makes repeated
        // resolvePort calls cheap.
        if (m_advised[direction] == identity)
            return;
        old = m_advised[direction];
        // The record is updated even when the host cannot be reached.
        m_advised[direction] = identity;
        if (!m_host || FAILED(m_host->QueryInterface(IID_IMPClientServices2, reinterpret_cast<void**>(&services))))
            return;
    }
    IUnknown* user = static_cast<IMPInitialise*>(this);
    char16_t* name = CreateOLEString(output ? std::u16string_view(kOutputUsage) : std::u16string_view(kInputUsage));
    // The old port's usage is removed before the new one is added; both calls use the same name
    // string, freed after.
    if (!old.isNull()) {
        CFUUIDBytes id = toBytes(old);
        services->MPAdvisePortName(eMPPortUsageRemove, &id, name, nullptr, user, direction);
    }
    if (!identity.isNull()) {
        CFUUIDBytes id = toBytes(identity);
        services->MPAdvisePortName(eMPPortUsageAdd, &id, name, nullptr, user, direction);
    }
    std::free(name);
    services->Release();
}

bool CompSysExLibrarian::sendMessage(const QByteArray& message, const TLibrarianPort& port)
{
    // A message shorter than two bytes is refused.
    if (message.size() < 2)
        return false;
    IMPAsyncOutput* output = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted under the lock so MPConnect or MPDisconnect swapping m_output cannot release it
        // during MPOutput.
        output = m_output;
        if (output)
            output->AddRef();
    }
    if (!output)
        return false;
    tagMPEVENT event{};
    event.type = MPEVENT_SYSEX;
    event.port = port.number;
    // A 10-byte message F0 … F7 goes out as 9 bytes starting after F0; the event borrows the
    // message's buffer, which must live until MPOutput returns.
    event.length = std::uint32_t(message.size() - 1); // the bytes after F0, through F7
    event.data.ptr = reinterpret_cast<std::uint8_t*>(const_cast<char*>(message.constData() + 1));
    const HRESULT hr = output->MPOutput(event, MPASYNC_SENDNOW);
    output->Release();
    return SUCCEEDED(hr);
}

int CompSysExLibrarian::synchronize(bool toHardware, IMPClientProgressHandler* progress, std::int32_t optionMask)
{
    // exchange lets one synchronize run at a time; a second call gets kErrBusy without touching
    // m_cancel or m_syncing.
    if (m_syncing.exchange(true))
        return NS_LibrarianSync::kErrBusy;
    m_cancel = false;
    IUnknown* sender = static_cast<IMPInitialise*>(this);
    NS_LibrarianSync::TIO io;
    io.cancel = &m_cancel;
    // A null progress handler is tolerated; each text is copied into an OLE string freed after the
    // call.
    io.progress = [progress, sender](qint64 value, qint64 total, const QString& text) {
        if (!progress)
            return;
        char16_t* line = CreateOLEString(text);
        progress->MPProgress(sender, int(value), int(total), line);
        std::free(line);
    };
    TLibrarianPort out;
    // Resolved in both directions, because From Hardware sends the request message through it.
    const bool hasOutput = resolvePort(true, out);
    io.send = [this, out](const QByteArray& m) { return sendMessage(m, out); };

    int result = 0;
    if (toHardware) {
        QList<QByteArray> messages;
        for (const TSysExMessage& m : m_library.messages())
            if (m.checked || !(optionMask & NS_LibrarianSync::kOptionCheckedOnly))
                messages.append(m.bytes);
        result = hasOutput ? NS_LibrarianSync::sendToHardware(messages, io) : NS_LibrarianSync::kErrNoOutput;
    } else {
        TLibrarianPort in;
        const TLibrarianSettings settings = m_library.settings();
        if (!resolvePort(false, in))
            result = NS_LibrarianSync::kErrNoInput;
        else if (!settings.request.isEmpty() && !hasOutput)
            result = NS_LibrarianSync::kErrNoOutput;
        else if (m_capture.active())
            result = NS_LibrarianSync::kErrBusy; // the editor is receiving
        else {
            QList<QByteArray> received;
            result = NS_LibrarianSync::fetchFromHardware(settings.request, m_capture,
                                                         std::chrono::milliseconds(settings.silenceMs),
                                                         NS_LibrarianSync::kFirstWait, io, received);
            // On success the whole library is replaced by the received messages, named Received 1
            // to n and checked; any failure leaves it as it was.
            if (result == 0) {
                QList<TSysExMessage> messages;
                const QDateTime now = QDateTime::currentDateTime();
                for (qsizetype i = 0; i < received.size(); ++i)
                    messages.append({received[i], QStringLiteral("Received %1").arg(i + 1), now, true});
                m_library.setMessages(messages);
            }
        }
    }
    // Reached on every path after the claim, so a later synchronize is never locked out.
    m_syncing = false;
    return result;
}

void CompSysExLibrarian::cancelSynchronize()
{
    m_cancel = true;
    // Besides the flag, the capture given to fetchFromHardware is woken.
    m_capture.wake();
}

bool CompSysExLibrarian::sendInBackground(const QList<QByteArray>& messages)
{
    if (m_sending)
        return false;
    // A finished thread must be joined before m_sender is assigned again, since assigning to a
    // joinable std::thread terminates the program.
    joinSender();
    TLibrarianPort out;
    if (!resolvePort(true, out)) {
        m_library.setStatus(NS_LibrarianSync::errorText(NS_LibrarianSync::kErrNoOutput));
        return false;
    }
    // Set before the thread starts, so sending() is already true when this returns.
    m_sending = true;
    m_cancelSend = false;
    // The message list is copied into the thread, so the caller's list may change afterwards.
    m_sender = std::thread([this, messages, out] {
        NS_LibrarianSync::TIO io;
        io.cancel = &m_cancelSend;
        io.send = [this, out](const QByteArray& m) { return sendMessage(m, out); };
        io.progress = [this](qint64, qint64, const QString& text) { m_library.setStatus(text); };
        const int result = NS_LibrarianSync::sendToHardware(messages, io);
        if (result != 0)
            m_library.setStatus(NS_LibrarianSync::errorText(result));
        // Cleared before the last status call, so the page sees sending() false when it reacts to
        // it.
        m_sending = false;
        m_library.setStatus(m_library.status()); // tells the page that sending ended
    });
    return true;
}

void CompSysExLibrarian::cancelSending() { m_cancelSend = true; }

void CompSysExLibrarian::joinSender()
{
    if (m_sender.joinable())
        m_sender.join();
}

bool CompSysExLibrarian::startReceiving()
{
    // Ravuz Uzuvuv From Hardware captures into the same place.
    if (m_syncing || m_capture.active()) {
        m_library.setStatus(NS_LibrarianSync::errorText(NS_LibrarianSync::kErrBusy));
        return false;
    }
    TLibrarianPort in;
    if (!resolvePort(false, in)) {
        m_library.setStatus(NS_LibrarianSync::errorText(NS_LibrarianSync::kErrNoInput));
        return false;
    }
    m_capture.start();
    m_library.setStatus(QStringLiteral("Receiving on %1 ...").arg(in.name));
    return true;
}

int CompSysExLibrarian::stopReceiving()
{
    m_capture.stop();
    const QList<QByteArray> received = m_capture.take();
    QList<TSysExMessage> messages;
    const QDateTime now = QDateTime::currentDateTime();
    // Names continue after the library's messages: with 5 stored and 2 received, the new ones are
    // Received 6 and Received 7.
    const int first = m_library.count();
    for (qsizetype i = 0; i < received.size(); ++i)
        messages.append({received[i], QStringLiteral("Received %1").arg(first + i + 1), now, true});
    m_library.append(messages);
    m_library.setStatus(m_capture.overflowed()
                            ? QStringLiteral("Received %1 messages; more than 64 MiB arrived and the rest was not kept.")
                                  .arg(received.size())
                            : QStringLiteral("Received %1 messages.").arg(received.size()));
    return int(received.size());
}

// --- entry points ---------------------------------------------------------------------------------

KAV_EXPORT void* SysExLibrarianFactory(void*, const CFUUIDBytes* typeID)
{
    // Null is returned for a missing type or any type other than IMPInitialise; the page factory
    // below does the same for IPropertyPage.
    if (!typeID || !IsEqualIID(*typeID, IID_IMPInitialise))
        return nullptr;
    IMPInitialise* component = KAVNewObject<CompSysExLibrarian>(kClsid);
    return static_cast<IUnknown*>(component);
}

KAV_EXPORT void* SysExLibrarianPageFactory(void*, const CFUUIDBytes* typeID)
{
    if (!typeID || !IsEqualIID(*typeID, IID_IPropertyPage))
        return nullptr;
    static constexpr TQtPageInfo kInfo{u"SysEx Librarian", u"System-exclusive messages of any device", 640, 420};
    // The page is bound to this component type and shows a CLibrarianPanel.
    IPropertyPage* page = KAVNewObject<TQtPropertyPage<CompSysExLibrarian, CLibrarianPanel>>(kPageClsid, kInfo);
    return static_cast<IUnknown*>(page);
}

KAV_EXPORT_FACTORY_INSTANCE_HOOKS()
