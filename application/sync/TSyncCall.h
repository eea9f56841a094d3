#pragma once
// A call from the engine into a component: a component that throws fails the call
// (E_FAIL), and the exception never reaches Qt's thread code. Any thread.

#include <kav/KAVTypes.h>

template <class Call>
HRESULT syncCall(Call&& call) noexcept
{
    try {
        return call();
    } catch (...) {
        return E_FAIL;
    }
}
