// An aggregate whose part fails its Init: the part goes, the aggregate lives on (or fails
// cleanly itself). The part must never pass its disposal on to the aggregate, which is still
// inside its own Init at that moment.
#include <kav/KAVComObject.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Counts {
    int outerDestroyed = 0;
    int partDestroyed = 0;
    int subPartDestroyed = 0;
    int outerDestroyedDuringInit = -1; // as seen by the outer right after making its part
};
Counts g_counts;

enum class PartFailure { InInit, AfterMakingASubPart };
PartFailure g_partFailure = PartFailure::InInit;

class TestSubPart : public TKAVComObject<TestSubPart, IMPQTBasedHost> {
public:
    static constexpr char kClassName[] = "TestSubPart";
    using TKAVComObject::TKAVComObject;
    ~TestSubPart() override { ++g_counts.subPartDestroyed; }
    HRESULT QTGetInformation(std::uint32_t& info) override { info = 1; return S_OK; }
    HRESULT QTIdenticalHost(const void*) override { return E_FAIL; }
};

// A part whose Init fails, either at once or after it made a part of its own.
class TestFailingPart : public TKAVComObject<TestFailingPart, IMPAsyncOutput> {
public:
    static constexpr char kClassName[] = "TestFailingPart";
    using TKAVComObject::TKAVComObject;
    ~TestFailingPart() override
    {
        if (m_subPart)
            m_subPart->Release();
        ++g_counts.partDestroyed;
    }
    HRESULT Init() override
    {
        if (g_partFailure == PartFailure::AfterMakingASubPart)
            m_subPart = KAVNewObject<TestSubPart>(static_cast<IUnknown*>(this), IID_IMPQTBasedHost, false);
        return E_FAIL;
    }
    HRESULT MPOutput(const tagMPEVENT&, _MPASYNC_MODE) override { return S_OK; }
    TestSubPart* m_subPart = nullptr;
};

// An aggregate that either does without the failed part or fails its own Init for it.
class TestOuter : public TKAVComObject<TestOuter, IUnknown> {
public:
    static constexpr char kClassName[] = "TestOuter";
    using TKAVComObject::TKAVComObject;
    ~TestOuter() override
    {
        if (m_part)
            m_part->Release();
        ++g_counts.outerDestroyed;
    }
    HRESULT Init() override
    {
        TestFailingPart* part =
            KAVNewObject<TestFailingPart>(static_cast<IUnknown*>(this), IID_IMPAsyncOutput, false);
        g_counts.outerDestroyedDuringInit = g_counts.outerDestroyed; // no member touched yet
        m_part = part;
        return (part || s_doesWithoutPart) ? S_OK : E_OUTOFMEMORY;
    }
    static inline bool s_doesWithoutPart = true;
    TestFailingPart* m_part = nullptr;
};

struct Case {
    const char* name;
    PartFailure partFailure;
    bool outerDoesWithoutPart;
    int subPartsDestroyed;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AggregateInitTest : public ::testing::TestWithParam<Case> {};

TEST_P(AggregateInitTest, FailedPartGoesWithoutTakingTheAggregate)
{
    const Case& c = GetParam();
    g_counts = {};
    g_partFailure = c.partFailure;
    TestOuter::s_doesWithoutPart = c.outerDoesWithoutPart;

    TestOuter* outer = KAVNewObject<TestOuter>(nullptr, IID_IUnknown, false);

    // Before anything else: a release of the failed part that reached the aggregate would have
    // destroyed it in the middle of its Init (and the pointer above would dangle).
    ASSERT_EQ(g_counts.outerDestroyedDuringInit, 0);
    EXPECT_EQ(g_counts.partDestroyed, 1);
    EXPECT_EQ(g_counts.subPartDestroyed, c.subPartsDestroyed);
    if (c.outerDoesWithoutPart) {
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(outer->m_part, nullptr);
        EXPECT_EQ(outer->useCount(), 1u);
        EXPECT_EQ(g_counts.outerDestroyed, 0);
        EXPECT_EQ(outer->Release(), 0u);
    } else {
        EXPECT_EQ(outer, nullptr);
    }
    EXPECT_EQ(g_counts.outerDestroyed, 1);
    EXPECT_EQ(g_counts.partDestroyed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AggregateInitTest,
    ::testing::Values(Case{"PartFailsAggregateGoesOn", PartFailure::InInit, true, 0},
                      Case{"PartFailsAggregateFails", PartFailure::InInit, false, 0},
                      Case{"PartWithSubPartFailsAggregateGoesOn", PartFailure::AfterMakingASubPart, true, 1},
                      Case{"PartWithSubPartFailsAggregateFails", PartFailure::AfterMakingASubPart, false, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
