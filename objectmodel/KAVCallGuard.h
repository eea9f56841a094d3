#pragma once
// One guard for every call from the host into a component. Interface methods must not
// throw, but a component that does must not take the host down: the exception stops at the
// guard, is reported with the component's name and the call counts as failed.
//
//     const HRESULT hr = kavCall(name, "MPConnect", [&] { return init->MPConnect(...); });
//
// Result of a call that threw: E_FAIL for HRESULT, null for pointers, 0 for other numbers,
// false for bool; a call returning void gives true when it returned, false when it threw.
// Give another failure value as the fourth argument.
//
// `component` is the name shown in the report: a QString, or something callable returning
// one (asked only when a call threw, so a caller on a time-critical thread pays nothing).
// A caller that cannot look the name up where it calls (it holds a lock that the lookup
// would need) passes a TKAVCallFailure instead: the guard fills it in, and the caller
// reports it later with report(name).
// Thread: any. The guard holds no lock and keeps no state.

#include <kav/KAVTypes.h>

#include <QString>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

namespace NS_KAVCallGuard {

// Writes "Component "NAME" threw an exception in CALL (WHAT); the call counts as failed."
// to the warning output. `what` may be null (not a std::exception).
void reportException(const QString& component, const char* call, const char* what);

} // namespace NS_KAVCallGuard

// A call that threw, kept for a report after the caller has let go of its locks.
struct TKAVCallFailure {
    bool threw = false;
    const char* call = nullptr;
    std::string what; // empty when the exception was no std::exception
    void report(const QString& component) const
    {
        if (threw)
            NS_KAVCallGuard::reportException(component, call, what.empty() ? nullptr : what.c_str());
    }
};

namespace NS_KAVCallGuard {

template <class Who>
QString nameOf(Who&& who)
{
    if constexpr (std::is_invocable_v<Who&>)
        return QString(who());
    else
        return QString(std::forward<Who>(who));
}

template <class Who>
void recordFailure(Who&& who, const char* call, const char* what)
{
    if constexpr (std::is_same_v<std::decay_t<Who>, TKAVCallFailure>) {
        who.threw = true;
        who.call = call;
        who.what = what ? what : "";
    } else {
        reportException(nameOf(who), call, what);
    }
}

template <class R>
constexpr R failedResult()
{
    if constexpr (std::is_same_v<R, HRESULT>)
        return E_FAIL;
    else if constexpr (std::is_same_v<R, bool>)
        return false;
    else
        return R{};
}

} // namespace NS_KAVCallGuard

template <class Who, class F, class R = std::invoke_result_t<F&>>
auto kavCall(Who&& component, const char* call, F&& body,
             std::conditional_t<std::is_void_v<R>, bool, R> failed
             = NS_KAVCallGuard::failedResult<std::conditional_t<std::is_void_v<R>, bool, R>>())
{
    try {
        if constexpr (std::is_void_v<R>) {
            body();
            return true;
        } else {
            return body();
        }
    } catch (const std::exception& e) {
        NS_KAVCallGuard::recordFailure(component, call, e.what());
    } catch (...) {
        NS_KAVCallGuard::recordFailure(component, call, nullptr);
    }
    return failed;
}
