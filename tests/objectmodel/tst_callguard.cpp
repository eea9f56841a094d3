// The guard around calls into components: results pass through, a throw becomes the
// failure value of the call's type and a warning naming the component and the call.
#include "KAVCallGuard.h"
#include "TWarningCatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
// An empty type whose address stands for a component call that returns an object pointer.
struct TThing {};
} // namespace

TEST(CallGuard, ResultsOfCallsThatReturnPassThrough)
{
    TWarningCatcher warnings;
    TThing thing;
    // Returned codes come back unchanged, failing ones included: E_NOTIMPL is passed through
    // because nothing threw.
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [] { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [] { return E_NOTIMPL; }), E_NOTIMPL);
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [&] { return &thing; }), &thing);
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Release", [] { return std::uint32_t(3); }), 3u);
    // A call that returns nothing yields true when it completes without throwing.
    EXPECT_TRUE(kavCall(QStringLiteral("A"), "Call", [] {}));
    // A call that does not throw raises no warning, whatever it returns.
    EXPECT_TRUE(warnings.warnings().isEmpty());
}

TEST(CallGuard, AThrowIsAFailedCallOfItsType)
{
    TWarningCatcher warnings;
    const auto fail = [] { throw std::runtime_error("boom"); };
    // Each throw becomes the failure value of the call's return type: E_FAIL, nullptr, zero,
    // false, and false for a call that returns nothing.
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [&]() -> HRESULT { fail(); return S_OK; }), E_FAIL);
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [&]() -> TThing* { fail(); return nullptr; }), nullptr);
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [&]() -> std::uint32_t { fail(); return 7; }), 0u);
    EXPECT_FALSE(kavCall(QStringLiteral("A"), "Call", [&]() -> bool { fail(); return true; }));
    EXPECT_FALSE(kavCall(QStringLiteral("A"), "Call", [&] { fail(); }));
    // A fourth argument replaces the default failure value.
    EXPECT_EQ(kavCall(QStringLiteral("A"), "Call", [&]() -> HRESULT { fail(); return S_OK; }, E_UNEXPECTED),
              E_UNEXPECTED);
    // Each throwing call above adds one warning, six in all.
    EXPECT_EQ(warnings.warnings().size(), 6);
}

TEST(CallGuard, TheReportNamesComponentCallAndException)
{
    struct TCase {
        void (*thrower)();
        const char* expected;
    };
    // A std::exception puts its what() text in parentheses; a thrown non-exception such as an int
    // leaves that part out.
    const TCase cases[] = {
        {[] { throw std::logic_error("bad state"); },
         "Component \"Korg M1\" threw an exception in MPConnect (bad state); the call counts as failed."},
        {[] { throw 42; }, "Component \"Korg M1\" threw an exception in MPConnect; the call counts as failed."},
    };
    for (const TCase& c : cases) {
        // A fresh catcher for each case, so each case sees only its own warning.
        TWarningCatcher warnings;
        kavCall(QStringLiteral("Korg M1"), "MPConnect", [&] { c.thrower(); return S_OK; });
        ASSERT_EQ(warnings.warnings().size(), 1);
        EXPECT_EQ(warnings.warnings().first(), QString::fromLatin1(c.expected));
    }
}

TEST(CallGuard, ANameGivenAsACallableIsAskedOnlyWhenACallThrew)
{
    TWarningCatcher warnings;
    int asked = 0;
    // Counts how often the name is fetched, to show the callable is not touched when the call
    // succeeds.
    const auto name = [&] { ++asked; return QStringLiteral("Late"); };
    kavCall(name, "MPOnEvents", [] { return S_OK; });
    EXPECT_EQ(asked, 0);
    kavCall(name, "MPOnEvents", []() -> HRESULT { throw 1; });
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(warnings.warnings().size(), 1);
    EXPECT_TRUE(warnings.warnings().first().startsWith("Component \"Late\" threw"));
}
