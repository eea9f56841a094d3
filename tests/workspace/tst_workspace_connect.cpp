// What a component is connected to: the one host context object and that object's output part.
#include "TWorkspaceFixture.h"

#include "ClientIUnknown.h"

using WorkspaceConnectTest = WorkspaceFixture;

TEST_F(WorkspaceConnectTest, MPConnectReceivesTheHostContextAndItsOutputPart)
{
    ClientIUnknown* context = window->hostContext();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(add("Mixer 1"), nullptr);

    const auto [host, output] = probe.lastConnect();
    EXPECT_EQ(host, static_cast<const void*>(static_cast<IUnknown*>(context)));

    // The output is the part the context answers IMPAsyncOutput with, not some other object.
    IMPAsyncOutput* part = nullptr;
    ASSERT_EQ(context->QueryInterface(IID_IMPAsyncOutput, reinterpret_cast<void**>(&part)), S_OK);
    EXPECT_EQ(output, static_cast<const void*>(part));
    EXPECT_EQ(output, static_cast<const void*>(context->asyncOutput()));
    part->Release();

    // A second component gets the same two objects.
    probe.clearLog();
    ASSERT_NE(add("Mixer 2"), nullptr);
    EXPECT_EQ(probe.lastConnect(), std::make_pair(host, output));
}
