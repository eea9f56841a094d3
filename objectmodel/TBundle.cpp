/*
 * Keeps one process-wide registry of plug-in bundles. Each real directory holding a readable
 * Info.json becomes one TBundle, and its "Factories" and "Types" entries are merged into a shared
 * factory table when it is first seen. createInstance looks a factory up and checks that it serves
 * the requested type. It then loads the bundle's module with dlopen on first use and calls the
 * named factory function through kavCall. Loaded modules can report live objects through hooks
 * that keep a per-factory instance count. All shared tables sit behind one mutex, which is not
 * held while Info.json is read or while a factory function runs.
 */
#include "TBundle.h"

#include "KAVCallGuard.h"
#include "KAVUuidText.h"

#include <kav/KAVComObject.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include <dlfcn.h>

#include <algorithm>

#include <map>
#include <memory>
#include <vector>

using NS_Utilities::isNullUuid;
using NS_Utilities::uuidBytesFromText;
using NS_Utilities::uuidText;

namespace {

// One factory identifier's entry: the bundle that offers it, the symbol name looked up in that
// bundle's module, and the type identifiers it may create, each listed once.
struct TFactoryEntry {
    TBundle* bundle = nullptr;
    QString functionName;
    std::vector<CFUUIDBytes> types;
};

// Byte-wise order, so that CFUUIDBytes can key the std::map tables.
struct TUuidLess {
    bool operator()(const CFUUIDBytes& a, const CFUUIDBytes& b) const
    {
        return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
    }
};

// The process-wide state of the plug-in service. Bundles are never destroyed: a module
// once loaded may have handed out objects whose code lives in it.
struct TPlugInService {
    QMutex mutex;
    // Canonical path to bundle, for lookup; `owned` holds the same objects and frees them, so a
    // bundle dropped from both by forget is destroyed.
    QHash<QString, TBundle*> bundles; // by canonical path
    std::vector<std::unique_ptr<TBundle>> owned;
    // The first bundle to register an identifier keeps it; a later offer of the same identifier is
    // ignored.
    std::map<CFUUIDBytes, TFactoryEntry, TUuidLess> factories;
    // Live objects per factory; an entry is erased when its count drops to zero, so a missing
    // entry means zero.
    std::map<CFUUIDBytes, std::uint32_t, TUuidLess> instances;
};

// A function-local static, so the service is created on first use from any thread, with no
// dependence on the order of static initialisers.
TPlugInService& service()
{
    static TPlugInService* s = new TPlugInService; // outlives every static destructor
    return *s;
}

// Plain functions with the hook signature, handed to a module in loadModule; they forward to the
// counters, which take the service lock themselves.
void hookInstanceAdded(const CFUUIDBytes& factoryID) { TBundle::addInstanceForFactory(factoryID); }
void hookInstanceRemoved(const CFUUIDBytes& factoryID) { TBundle::removeInstanceForFactory(factoryID); }

// Reads Info.json; an empty object with `ok` false when it is missing, too large or not a
// JSON object.
QJsonObject readInfo(const QString& bundlePath, bool& ok)
{
    // Set to false first, so every early return reports failure.
    ok = false;
    QFile file(QDir(bundlePath).filePath(QStringLiteral("Info.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size is checked before reading, so an oversized file is never parsed; reading up to one
    // byte past the limit takes in the whole of any file that passed.
    if (file.size() > kMaxBundleInfoSize) {
        qWarning("Bundle %s: Info.json is larger than %lld bytes, ignored", qPrintable(bundlePath),
                 static_cast<long long>(kMaxBundleInfoSize));
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(kMaxBundleInfoSize + 1), &error);
    // Both a parse error and valid JSON that is an array or a scalar are rejected.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("Bundle %s: Info.json is not a JSON object (%s)", qPrintable(bundlePath),
                 qPrintable(error.errorString()));
        return {};
    }
    ok = true;
    return doc.object();
}

} // namespace

TBundle::TBundle(const QString& path, const QJsonObject& info)
    : m_path(path)
    , m_info(info)
{
}

// Returns the shared bundle for a directory, creating it on first sight. The lookup runs under the
// lock, Info.json is read without it, and the lookup is repeated before inserting, so two threads
// racing on one path end with one object and the loser's parsed info is dropped. A failed read
// caches nothing.
TBundle* TBundle::create(const QString& path)
{
    const QFileInfo fileInfo(path);
    // Plain files and missing paths are not bundles: only directories are examined.
    if (path.isEmpty() || !fileInfo.isDir())
        return nullptr;
    // One object per real directory, however it is reached (links, relative paths).
    const QString key = fileInfo.canonicalFilePath();

    TPlugInService& s = service();
    {
        QMutexLocker lock(&s.mutex);
        // QHash::value gives null for an unknown key.
        if (TBundle* known = s.bundles.value(key))
            return known;
    }
    bool ok = false;
    const QJsonObject info = readInfo(key, ok);
    if (!ok)
        return nullptr; // not a bundle; a later call may find it completed

    QMutexLocker lock(&s.mutex);
    if (TBundle* known = s.bundles.value(key)) // examined meanwhile on another thread
        return known;
    auto bundle = std::unique_ptr<TBundle>(new TBundle(key, info));
    TBundle* raw = bundle.get();
    // The bundle is stored and its factories are registered under one lock, so no other thread
    // sees it in `bundles` before its factories are in the table.
    s.owned.push_back(std::move(bundle));
    s.bundles.insert(key, raw);
    raw->registerFactories();
    return raw;
}

// Called with the service lock held.
void TBundle::registerFactories()
{
    TPlugInService& s = service();
    // Factories maps an identifier text to the name of its factory function; an entry whose
    // identifier parses to the null UUID, or whose name is not a non-empty string, is skipped with
    // a warning.
    const QJsonValue factories = m_info.value(QStringLiteral("Factories"));
    if (factories.isObject()) {
        const QJsonObject map = factories.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const CFUUIDBytes id = uuidBytesFromText(it.key());
            if (isNullUuid(id) || !it.value().isString() || it.value().toString().isEmpty()) {
                qWarning("Bundle %s: factory entry \"%s\" ignored", qPrintable(m_path),
                         qPrintable(it.key()));
                continue;
            }
            // try_emplace adds an empty entry only when the identifier is new, so a second bundle
            // offering the same identifier gets a warning and no entry.
            auto [entry, inserted] = s.factories.try_emplace(id);
            if (!inserted) {
                qWarning("Bundle %s: factory %s is already offered by %s; ignored", qPrintable(m_path),
                         qPrintable(uuidText(id)), qPrintable(entry->second.bundle->path()));
                continue;
            }
            entry->second.bundle = this;
            entry->second.functionName = it.value().toString();
        }
    }

    // Types maps a type identifier to an array of factory identifiers; types are attached after
    // all of this bundle's factories are registered, so they may name any of them in any order.
    const QJsonValue types = m_info.value(QStringLiteral("Types"));
    if (!types.isObject())
        return;
    const QJsonObject map = types.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const CFUUIDBytes type = uuidBytesFromText(it.key());
        if (isNullUuid(type) || !it.value().isArray())
            continue;
        const QJsonArray list = it.value().toArray();
        for (const QJsonValue& value : list) {
            auto entry = s.factories.find(uuidBytesFromText(value.toString()));
            // Only this bundle's own factories can be given types here.
            if (entry == s.factories.end() || entry->second.bundle != this)
                continue;
            auto& served = entry->second.types;
            // A type listed twice for one factory is added once.
            if (std::find(served.begin(), served.end(), type) == served.end())
                served.push_back(type);
        }
    }
}

// Drops a bundle only while its module is not loaded and nothing retains it; its factory entries
// go with it and the object is destroyed. Returns false for an unknown path or a bundle still in
// use.
bool TBundle::forget(const QString& path)
{
    // canonicalFilePath is empty for a path that no longer exists, so such a path finds no bundle.
    const QString key = QFileInfo(path).canonicalFilePath();
    TPlugInService& s = service();
    QMutexLocker lock(&s.mutex);
    TBundle* bundle = s.bundles.value(key);
    if (!bundle || bundle->m_module || bundle->retainCount() != 0)
        return false;
    // Factory entries are erased before the object is freed, so no table entry is left pointing at
    // it.
    std::erase_if(s.factories, [bundle](const auto& entry) { return entry.second.bundle == bundle; });
    s.bundles.remove(key);
    std::erase_if(s.owned, [bundle](const std::unique_ptr<TBundle>& owned) { return owned.get() == bundle; });
    return true;
}

void TBundle::retain() { m_retainCount.fetch_add(1, std::memory_order_relaxed); }

void TBundle::release()
{
    // Decrements only above zero: on failure compare_exchange_weak reloads `count`, so a racing
    // retain or release is retried. E.g. 1 becomes 0; a release at 0 leaves 0 and warns.
    std::uint32_t count = m_retainCount.load(std::memory_order_relaxed);
    while (count != 0 && !m_retainCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 0)
        qWarning("Bundle %s released more often than retained", qPrintable(m_path));
}

std::uint32_t TBundle::retainCount() const { return m_retainCount.load(std::memory_order_relaxed); }

QString TBundle::stringValue(const QString& key) const
{
    // A missing key or a non-string value gives an empty string.
    const QJsonValue value = m_info.value(key);
    return value.isString() ? value.toString() : QString();
}

bool TBundle::isModuleLoaded() const
{
    // m_module is written under the service lock in loadModule, so it is read under the same lock.
    QMutexLocker lock(&service().mutex);
    return m_module != nullptr;
}

// Loads the module once and caches the outcome: success keeps the handle, and failure sets
// m_loadFailed, so later calls return false at once without retrying or warning again.
bool TBundle::loadModule()
{
    QMutexLocker lock(&service().mutex);
    if (m_module)
        return true;
    if (m_loadFailed)
        return false;
    // Set before every check, so each early return below leaves the failure cached; only the
    // success path clears it.
    m_loadFailed = true; // until proven otherwise

    const QString executable = stringValue(QStringLiteral("Executable"));
    // A plain file name only: Info.json must not point outside its bundle.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable == QLatin1String("..")
        || executable == QLatin1String(".")) {
        qWarning("Bundle %s: Info.json names no usable \"Executable\"", qPrintable(m_path));
        return false;
    }
    const QString modulePath = QDir(m_path).filePath(executable);
    if (!QFileInfo(modulePath).isFile()) {
        qWarning("Bundle %s: module %s is missing", qPrintable(m_path), qPrintable(executable));
        return false;
    }
    // RTLD_NOW resolves every symbol at load time, so an incomplete module fails here rather than
    // on a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        qWarning("Bundle %s: cannot load %s: %s", qPrintable(m_path), qPrintable(executable),
                 error ? error : "unknown error");
        return false;
    }
    // Let the module report its registered objects to our per-factory count, before any
    // thread can create one (the hooks do not call back into us while we hold the lock).
    using SetHooks = void (*)(NS_KAV::FactoryInstanceHook, NS_KAV::FactoryInstanceHook);
    // The hook setter is optional: a module without the symbol still loads and reports no
    // instances.
    if (auto setHooks = reinterpret_cast<SetHooks>(dlsym(handle, kKAVSetFactoryInstanceHooksSymbol)))
        setHooks(&hookInstanceAdded, &hookInstanceRemoved);
    m_module = handle;
    m_loadFailed = false;
    return true;
}

// The function name is copied under the lock, and the lock is released before loadModule, which
// takes the same non-recursive QMutex itself.
KAVFactoryFunction TBundle::factoryFunction(const CFUUIDBytes& factoryID)
{
    QString functionName;
    {
        TPlugInService& s = service();
        QMutexLocker lock(&s.mutex);
        auto entry = s.factories.find(factoryID);
        // A factory registered by another bundle is refused, so each bundle resolves only its own
        // factories.
        if (entry == s.factories.end() || entry->second.bundle != this) {
            qWarning("Bundle %s has no factory %s", qPrintable(m_path), qPrintable(uuidText(factoryID)));
            return nullptr;
        }
        functionName = entry->second.functionName;
    }
    if (!loadModule())
        return nullptr;
    dlerror();
    // m_module was set by the successful loadModule just above, and nothing in this code resets
    // it.
    void* symbol = dlsym(m_module, functionName.toUtf8().constData());
    if (!symbol) {
        qWarning("Bundle %s: module lacks the factory function %s", qPrintable(m_path),
                 qPrintable(functionName));
        return nullptr;
    }
    return reinterpret_cast<KAVFactoryFunction>(symbol);
}

// Factory and type are checked under the lock; the factory function is then resolved and called
// without it. The factory gets null as its first argument and a pointer to the type, and the
// pointer it returns is handed to the caller as it is. Null on any failure.
IUnknown* TBundle::createInstance(const CFUUIDBytes& factoryID, const CFUUIDBytes& typeID)
{
    TBundle* bundle = nullptr;
    {
        TPlugInService& s = service();
        QMutexLocker lock(&s.mutex);
        auto entry = s.factories.find(factoryID);
        if (entry == s.factories.end()) {
            qWarning("No plug-in offers the factory %s", qPrintable(uuidText(factoryID)));
            return nullptr;
        }
        const auto& types = entry->second.types;
        // A factory that exists but has no Types entry for typeID is refused.
        if (std::find(types.begin(), types.end(), typeID) == types.end()) {
            qWarning("Factory %s does not create type %s", qPrintable(uuidText(factoryID)),
                     qPrintable(uuidText(typeID)));
            return nullptr;
        }
        bundle = entry->second.bundle;
    }
    const KAVFactoryFunction factory = bundle->factoryFunction(factoryID);
    if (!factory)
        return nullptr;
    const CFUUIDBytes type = typeID; // the factory gets its own copy, not the caller's
    // A factory that throws yields null through kavCall's default failure value, and the bundle
    // path names it in the report.
    void* instance = kavCall(bundle->path(), "the factory function", [&] { return factory(nullptr, &type); });
    if (!instance)
        qWarning("Factory %s of %s created nothing", qPrintable(uuidText(factoryID)), qPrintable(bundle->path()));
    return static_cast<IUnknown*>(instance);
}

// Every registered factory whose type list holds typeID, in the table's byte order of identifiers.
QList<CFUUIDBytes> TBundle::factoriesForType(const CFUUIDBytes& typeID)
{
    TPlugInService& s = service();
    QMutexLocker lock(&s.mutex);
    QList<CFUUIDBytes> result;
    for (const auto& [id, entry] : s.factories)
        if (std::find(entry.types.begin(), entry.types.end(), typeID) != entry.types.end())
            result.append(id);
    return result;
}

void TBundle::addInstanceForFactory(const CFUUIDBytes& factoryID)
{
    TPlugInService& s = service();
    QMutexLocker lock(&s.mutex);
    // operator[] creates a zero count for a factory not seen yet, so its first report gives 1.
    ++s.instances[factoryID];
}

void TBundle::removeInstanceForFactory(const CFUUIDBytes& factoryID)
{
    TPlugInService& s = service();
    QMutexLocker lock(&s.mutex);
    auto it = s.instances.find(factoryID);
    // A removal for a factory with no live count is warned about and ignored, so the count never
    // wraps.
    if (it == s.instances.end()) {
        qWarning("Instance count of factory %s would drop below zero", qPrintable(uuidText(factoryID)));
        return;
    }
    if (--it->second == 0)
        s.instances.erase(it);
}

std::uint32_t TBundle::instanceCount(const CFUUIDBytes& factoryID)
{
    TPlugInService& s = service();
    QMutexLocker lock(&s.mutex);
    auto it = s.instances.find(factoryID);
    // Zero for a factory with no entry, including one never reported.
    return it == s.instances.end() ? 0 : it->second;
}
