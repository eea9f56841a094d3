/*
 * Holds counted references to the host's client services and to its notification connection point;
 * connect obtains them and disconnect gives every one back. ports and adviseUsages use the
 * services under `m_mutex`. connect disconnects first, so connecting again releases the earlier
 * references. disconnect withdraws the advised usages before dropping the services, because
 * withdrawing them needs the services.
 */
#include "TComponentHost.h"

#include <QString>

#include <cstdlib>
#include <utility>

void TComponentHost::connect(IUnknown* host, IMPNotificationSink* sink)
{
    disconnect();
    if (!host)
        return;
    void* p = nullptr;
    // A host without these services leaves `services` null; ports then returns an empty list, and
    // adviseUsages only forgets its list.
    IMPClientServices2* services =
        SUCCEEDED(host->QueryInterface(IID_IMPClientServices2, &p)) ? static_cast<IMPClientServices2*>(p) : nullptr;
    IConnectionPoint* point = nullptr;
    std::uint32_t cookie = 0;
    p = nullptr;
    if (sink && SUCCEEDED(host->QueryInterface(IID_IConnectionPointContainer, &p)) && p) {
        auto* container = static_cast<IConnectionPointContainer*>(p);
        if (SUCCEEDED(container->FindConnectionPoint(IID_IMPNotificationSink, &point)) && point
            && FAILED(point->Advise(sink, &cookie))) {
            point->Release();
            point = nullptr;
        }
        // The container is needed only to find the connection point.
        container->Release();
    }
    // The interfaces are queried without the lock; only storing them is guarded.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_services = services;
    m_notifications = point;
    m_cookie = cookie;
}

void TComponentHost::disconnect()
{
    // A null user with an empty list removes every earlier usage while the services are still
    // held.
    adviseUsages(nullptr, {}, nullptr);
    IMPClientServices2* services;
    IConnectionPoint* point;
    std::uint32_t cookie;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        services = std::exchange(m_services, nullptr);
        point = std::exchange(m_notifications, nullptr);
        cookie = std::exchange(m_cookie, 0);
    }
    if (point) {
        point->Unadvise(cookie);
        point->Release();
    }
    if (services)
        services->Release();
}

std::vector<TComponentPort> TComponentHost::ports(bool output)
{
    std::vector<TComponentPort> ports;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_services)
        return ports;
    tagMPPORTDATA data{};
    // The host allocates the array and each name; both are freed here with std::free once each
    // UTF-16 name has been copied into a std::string.
    if (FAILED(m_services->MPGetPorts(output, &data)) || !data.ports)
        return ports;
    for (std::uint32_t i = 0; i < data.count; ++i) {
        ports.push_back(TComponentPort{data.ports[i].port, data.ports[i].identity,
                                       QString::fromUtf16(data.ports[i].name).toStdString()});
        std::free(data.ports[i].name);
    }
    std::free(data.ports);
    return ports;
}

void TComponentHost::adviseUsages(IUnknown* user, const std::vector<CFUUIDBytes>& ports, const char16_t* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without services there is nothing to withdraw, so the list is simply forgotten.
    if (!m_services) {
        m_advised.clear();
        return;
    }
    // Refusals (a port gone meanwhile) change nothing for us: the host forgets usages of
    // ports that go, and of components that are removed.
    for (std::size_t i = 0; i < m_advised.size(); ++i)
        m_services->MPAdvisePortName(eMPPortUsageRemove, &m_advised[i], nullptr, nullptr, m_user,
                                     static_cast<std::int32_t>(i));
    // The old usages were removed under the old user and indexes; the new ones are added with
    // index i equal to their position in `ports`.
    m_advised = ports;
    m_user = user;
    // `text` keeps the name alive across all the add calls; a null name is advised as an empty
    // string.
    std::u16string text = name ? std::u16string(name) : std::u16string();
    for (std::size_t i = 0; i < m_advised.size(); ++i)
        m_services->MPAdvisePortName(eMPPortUsageAdd, &m_advised[i], text.data(), nullptr, m_user,
                                     static_cast<std::int32_t>(i));
}
