#pragma once
// Mixwarden's listening client on the JACK server: it hears ports register, unregister and
// change names, and the server go away or come back, and tells TSystemPortsWatch, so the
// port lists follow while the program runs (as ALSA's announcements do). It also reads the
// server's ports into the port directory (TJackPortNames.h) for the registry.
//
// Ownership: shared by the registries that use it (acquire()); it exists while one does.
// Thread: any. A supervisor thread of its own joins a server every
// TJackMIDI::kRejoinStepMs while there is none. Callbacks run on JACK's threads and touch
// nothing but the process-wide watch and their own notice record (never this object).

#if MW_HAVE_JACK

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TJackPortWatch
{
public:
    static std::shared_ptr<TJackPortWatch> acquire();
    ~TJackPortWatch();
    TJackPortWatch(const TJackPortWatch&) = delete;
    TJackPortWatch& operator=(const TJackPortWatch&) = delete;

    // Reads the server's ports into the directory; without a server every port there is
    // absent. Any thread.
    void refreshDirectory();
    // Whether the client is with a server now.
    bool joined() const;

private:
    struct TNotice
    {
        std::atomic<bool> gone{false};
        unsigned epoch = 0;
    };

    TJackPortWatch();
    void supervise();
    bool join();   // m_lock held
    void leave();  // m_lock held
    bool usable() const; // m_lock held
    static void portRegistered(jack_port_id_t, int, void*);
    static void portRenamed(jack_port_id_t, const char*, const char*, void*);
    static void shutDown(jack_status_t code, const char*, void* notice);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    jack_client_t* m_client = nullptr;
    TNotice* m_notice = nullptr;
    std::thread m_supervisor;
};

#endif // MW_HAVE_JACK
