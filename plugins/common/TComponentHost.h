#pragma once
// What a sample component needs of its host besides MIDI: the Workspace port lists, the
// port-change notifications, and advising the ports it uses under a name.
//
// Threads: connect and disconnect on the GUI thread (inside MPConnect and MPDisconnect);
// the other calls from any thread (the host allows its services from any thread while
// connected). One lock guards the references.

#include <kav/KAVComObject.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// A Workspace port as the host lists it.
struct TComponentPort {
    std::uint32_t number = 0; // what events of this port carry in tagMPEVENT::port
    CFUUIDBytes identity{};
    std::string name;
};

class TComponentHost {
public:
    TComponentHost() = default;
    TComponentHost(const TComponentHost&) = delete;
    TComponentHost& operator=(const TComponentHost&) = delete;
    ~TComponentHost() { disconnect(); }

    // Keeps the host's services and advises `sink` for notifications. A host without them
    // is fine: no ports are listed and nothing is advised.
    void connect(IUnknown* host, IMPNotificationSink* sink);
    // Withdraws our usages and the sink, gives every reference back.
    void disconnect();

    std::vector<TComponentPort> ports(bool output);
    // Makes our advised usages (of `user`, under `name`) exactly the given ports.
    void adviseUsages(IUnknown* user, const std::vector<CFUUIDBytes>& ports, const char16_t* name);

private:
    std::mutex m_mutex;
    IMPClientServices2* m_services = nullptr;
    IConnectionPoint* m_notifications = nullptr;
    std::uint32_t m_cookie = 0;
    IUnknown* m_user = nullptr;
    std::vector<CFUUIDBytes> m_advised; // index i is usage index i
};
