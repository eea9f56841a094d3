// The host context object's last reference may be given back on a component's own thread
// (its MIDI input or a worker): the object must still be destroyed on the GUI thread, and
// giving it back on the pusher thread must not make that thread wait for itself.
#include "TAppMIDIIn.h"
#include "THostTestSupport.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>
#include <utility>

namespace {

// Records on which thread the endpoints' drivers were destroyed (the context object's
// destructor closes them).
struct TDestruction {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
};

class TWatchedDriver : public TFakeDriver
{
public:
    explicit TWatchedDriver(std::shared_ptr<TDestruction> seen) : m_seen(std::move(seen)) {}
    ~TWatchedDriver() override
    {
        closeInput();
        std::lock_guard<std::mutex> lock(m_seen->mutex);
        m_seen->threads.push_back(std::this_thread::get_id());
    }

private:
    std::shared_ptr<TDestruction> m_seen;
};

enum class TReleasingThread { ComponentThread, PusherThread };

class ContextLifetime : public ::testing::TestWithParam<TReleasingThread> {};

} // namespace

TEST_P(ContextLifetime, LastReleaseOffTheGuiThreadDestroysOnTheGuiThread)
{
    auto seen = std::make_shared<TDestruction>();
    ClientIUnknown* context = KAVNewObject<ClientIUnknown>(nullptr, IID_IUnknown, false);
    ASSERT_NE(context, nullptr);
    context->setEndpointFactory([seen]() -> TMIDITransport* { return new TWatchedDriver(seen); });

    // The component keeps its own reference to its host, as MPConnect allows.
    std::atomic<IUnknown*> componentsHost{context};
    context->AddRef();
    const auto dropHost = [&] {
        if (IUnknown* host = componentsHost.exchange(nullptr))
            host->Release();
    };

    TRecordingFilter filter([&](IMPEventQueue*) {
        if (GetParam() == TReleasingThread::PusherThread)
            dropHost();
    });
    TFakeOwner owner;
    owner.filters = {&filter};
    context->setOwner(&owner);
    ASSERT_TRUE(context->requestPort(0, 1));
    auto* driver = static_cast<TFakeDriver*>(context->inputEndpoint(1)->transport());
    ASSERT_NE(driver, nullptr);

    // The window lets go first: the component now holds the last reference.
    context->setOwner(nullptr);
    EXPECT_EQ(context->Release(), 1u);

    if (GetParam() == TReleasingThread::PusherThread) {
        driver->feed({0x90, 60, 100});
        ASSERT_TRUE(filter.waitCalls(1));
    } else {
        std::thread worker(dropHost);
        worker.join();
    }
    EXPECT_EQ(componentsHost.load(), nullptr);
    // Destroyed once the GUI thread gets to it.
    QTRY_COMPARE(seen->count(), size_t(1));
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->threads.front(), std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Host, ContextLifetime,
                         ::testing::Values(TReleasingThread::ComponentThread, TReleasingThread::PusherThread),
                         [](const ::testing::TestParamInfo<TReleasingThread>& info) {
                             return info.param == TReleasingThread::PusherThread ? "PusherThread"
                                                                                 : "ComponentThread";
                         });

TEST(ContextLifetimeOnGuiThread, LastReleaseOnTheGuiThreadDestroysAtOnce)
{
    auto seen = std::make_shared<TDestruction>();
    ClientIUnknown* context = KAVNewObject<ClientIUnknown>(nullptr, IID_IUnknown, false);
    ASSERT_NE(context, nullptr);
    context->setEndpointFactory([seen]() -> TMIDITransport* { return new TWatchedDriver(seen); });
    ASSERT_TRUE(context->requestPort(0, 1));
    EXPECT_EQ(context->Release(), 0u);
    EXPECT_EQ(seen->count(), size_t(1));
}
