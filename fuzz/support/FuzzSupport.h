#pragma once
// Shared by the fuzz targets: a failed invariant aborts (libFuzzer keeps the input as a
// crash), and the program's warnings about bad input are not printed (they are expected by
// the thousand and would slow the run down).

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

namespace NS_Fuzz {
inline const bool s_quiet = [] {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
        if (type == QtFatalMsg)
            std::abort();
    });
    return true;
}();
} // namespace NS_Fuzz
