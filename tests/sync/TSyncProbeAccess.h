#pragma once
// Test-side access to the Ravuz Uzuvuv probe module (tests/components/syncprobe): per
// component scripts, releasing waiting transfers, its call log.

#include "TPlugDescription.h"
#include "TestComponentIds.h"

#include <kav/KAVInterfaces.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <dlfcn.h>

#include <string>

// The Ravuz Uzuvuv probe among the installed plug-ins, or null.
template <class List>
const TPlugDescription* findSyncProbe(const List& plugins)
{
    for (const TPlugDescription* plugin : plugins)
        if (plugin->clsid == TestBundles::kSyncProbe)
            return plugin;
    return nullptr;
}

class TSyncProbeAccess {
public:
    TSyncProbeAccess()
        : m_handle(dlopen(QFile::encodeName(TestBundles::modulePath("SyncProbe")).constData(), RTLD_NOW | RTLD_LOCAL))
    {
    }
    bool isValid() const { return m_handle != nullptr; }

    // Script of one component; a null component sets what later instances start with
    // (an empty text clears that).
    void script(IUnknown* component, const QString& items) const
    {
        if (auto f = symbol<void (*)(IUnknown*, const char*)>("SyncProbeScript"))
            f(component, items.toUtf8().constData());
    }
    // What "dump" transfers send through (benchmarks).
    using TSender = int (*)(int port, const unsigned char* bytes, int count);
    bool setSender(TSender send) const
    {
        auto f = symbol<void (*)(TSender)>("SyncProbeSetSender");
        if (f)
            f(send);
        return f != nullptr;
    }
    void release(IUnknown* component) const
    {
        if (auto f = symbol<void (*)(IUnknown*)>("SyncProbeRelease"))
            f(component);
    }
    // Bounded wait until `count` log lines contain `text`.
    bool waitFor(const QString& text, int count = 1, int milliseconds = 30000) const
    {
        auto f = symbol<bool (*)(const char*, int, int)>("SyncProbeWaitFor");
        return f && f(text.toUtf8().constData(), count, milliseconds);
    }
    QStringList log() const
    {
        auto text = symbol<std::size_t (*)(char*, std::size_t)>("SyncProbeLogText");
        if (!text)
            return {};
        std::string buffer(text(nullptr, 0) + 1, '\0');
        text(buffer.data(), buffer.size());
        return QString::fromUtf8(buffer.c_str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Lines containing `text`.
    QStringList lines(const QString& text) const { return log().filter(text); }
    void clearLog() const
    {
        if (auto f = symbol<void (*)()>("SyncProbeLogClear"))
            f();
    }

private:
    template <class F>
    F symbol(const char* name) const
    {
        return m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
    }
    void* m_handle;
};
