/*
 * Serves components' requests to the host context object and keeps the port usages each component
 * advises. The context is the outer object seen as a ClientIUnknown. Usages are heap-allocated
 * ClientAdvisedPort entries held per user pointer in m_usages; they are deleted on removal, in
 * advisePortFree and at destruction. MPAdvisePortName adds, removes, renames or moves them under
 * m_usageLock and checks ports against the context's port lists. nickNameForPortId, portInUse and
 * usageCount read them back for the host.
 */
#include "ClientIMPClientServices.h"

#include "ClientIUnknown.h"

#include <NS_Utilities.h>

#include <kav/KAVHelpers.h>

#include <cstring>
#include <new>

namespace {

constexpr const char* kServicesSource = "ClientIMPClientServices.cpp";

QUuid uuidOf(const CFUUIDBytes& bytes)
{
    // The 16 identity bytes are read in RFC 4122 order so they compare with QUuid port ids.
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.bytes), 16));
}

bool sameIdentity(const CFUUIDBytes& a, const CFUUIDBytes& b)
{
    return IsEqualIID(a, b);
}

} // namespace

ClientIMPClientServices::ClientIMPClientServices(IUnknown* outer, const CFUUIDBytes& factoryID,
                                                 bool registerFactory)
    : TKAVComObject(outer, factoryID, registerFactory)
{
}

HRESULT ClientIMPClientServices::Init()
{
    return S_OK;
}

ClientIMPClientServices::~ClientIMPClientServices()
{
    // The map holds raw pointers, so the entries are deleted here.
    RemoveAllPortUsages();
}

ClientIUnknown* ClientIMPClientServices::hostContext() const
{
    // Null when there is no outer object or it is not a ClientIUnknown; every caller here checks
    // for that.
    return dynamic_cast<ClientIUnknown*>(pOuter);
}

// --- IMPClientServices ------------------------------------------------------------------

HRESULT ClientIMPClientServices::MPGetPorts(bool output, tagMPPORTDATA* data)
{
    ClientIUnknown* context = hostContext();
    MW_ASSERT_TEXT(context != nullptr, "pOuter != NULL", kServicesSource);
    if (!context)
        return E_OUTOFMEMORY;
    // The context takes 0 for the input list and 1 for the output list.
    return context->MPGetPorts(output ? 1 : 0, data);
}

HRESULT ClientIMPClientServices::MPRequestPort(std::uint32_t*, CFUUIDBytes*, char16_t**)
{
    return E_NOTIMPL;
}

HRESULT ClientIMPClientServices::MPReleasePort(std::uint32_t)
{
    return E_NOTIMPL;
}

HRESULT ClientIMPClientServices::MPAudioPortConfig(_MPAUDIOSTATE)
{
    return E_NOTIMPL;
}

HRESULT ClientIMPClientServices::ConnectProxy(IUnknown*)
{
    return E_NOTIMPL;
}

// --- port usages --------------------------------------------------------------------------

HRESULT ClientIMPClientServices::MPAdvisePortName(EIMPPortUsageOp op, CFUUIDBytes* portIdentity,
                                                  char16_t* name, CFUUIDBytes* /*unused*/,
                                                  IUnknown* user, std::int32_t usageIndex)
{
    // Held for the whole call, so a user's list cannot change between the lookup and the edit.
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);

    ClientIUnknown* context = hostContext();
    MW_ASSERT_TEXT(context != nullptr, "pOuter != NULL", kServicesSource);
    if (!context)
        return E_FAIL;

    // Every operation but a removal names a port; a removal without one cannot match.
    if (!portIdentity && op != eMPPortUsageRemove)
        return E_INVALIDARG;

    int direction = -1; // a removal never matches a stored direction
    if (op != eMPPortUsageRemove) {
        // The input list is checked first, so a port listed in both directions counts as input.
        if (isValidPort(false, *portIdentity))
            direction = 0;
        else if (isValidPort(true, *portIdentity))
            direction = 1;
        else
            return E_INVALIDARG;
    }

    auto entry = m_usages.find(user);
    if (entry == m_usages.end()) {
        // Only an add creates a user's entry; any other operation for an unknown user gets
        // E_INVALIDARG.
        if (op != eMPPortUsageAdd)
            return E_INVALIDARG;
        entry = m_usages.insert(user, {});
    }
    std::list<ClientAdvisedPort*>& usages = entry.value();

    // For a removal the direction is -1, so only a usage with this index on the given port
    // matches. Removing index 2 of port P finds the usage stored as index 2 on P.
    ClientAdvisedPort* found = findAdvisedPort(usages, usageIndex, direction, portIdentity);
    const QString text = name ? QString::fromUtf16(name) : QString();

    switch (op) {
    case eMPPortUsageRemove:
        if (!found)
            return E_FAIL;
        usages.remove(found);
        delete found;
        return S_OK;
    case eMPPortUsageAdd: {
        // The lookup matches the same index on the same direction or on the same port. So adding
        // index 0 for a second input port fails once index 0 is held on another input port.
        if (found)
            return E_FAIL;
        auto* usage = new (std::nothrow) ClientAdvisedPort{*portIdentity, text, usageIndex, direction};
        if (!usage)
            return E_OUTOFMEMORY;
        usages.push_back(usage);
        return S_OK;
    }
    case eMPPortUsageRename:
        // The lookup may match by direction alone, so a rename applies only when the found usage
        // is on the named port.
        if (found && sameIdentity(found->portIdentity, *portIdentity)) {
            found->name = text;
            return S_OK;
        }
        return E_FAIL;
    case eMPPortUsageMove:
        // Only a usage in the same direction can move. Index 1 can go from one output port to
        // another, but not to an input port.
        if (found && found->usageIndex == usageIndex && found->direction == direction) {
            found->portIdentity = *portIdentity;
            return S_OK;
        }
        return E_FAIL;
    default:
        return E_FAIL;
    }
}

bool ClientIMPClientServices::isValidPort(bool output, const CFUUIDBytes& identity) const
{
    ClientIUnknown* context = hostContext();
    MW_ASSERT_TEXT(context != nullptr, "pOuter != NULL", kServicesSource);
    if (!context)
        return false;
    std::lock_guard<std::recursive_mutex> lock(context->portListLock());
    const tagMPPORTDATA& data = context->MPPortData(output ? 1 : 0);
    for (std::uint32_t i = 0; data.ports && i < data.count; ++i) {
        if (sameIdentity(data.ports[i].identity, identity))
            return true;
    }
    return false;
}

ClientAdvisedPort* ClientIMPClientServices::findAdvisedPort(const std::list<ClientAdvisedPort*>& list,
                                                            int usageIndex, int direction,
                                                            const CFUUIDBytes* identity) const
{
    for (ClientAdvisedPort* usage : list) {
        if (usage->usageIndex != usageIndex)
            continue;
        // For a given index, either the same direction or the same port makes a match, and the
        // first one in list order wins.
        if (usage->direction == direction || (identity && sameIdentity(usage->portIdentity, *identity)))
            return usage;
    }
    return nullptr;
}

QString ClientIMPClientServices::nickNameForPortId(const QUuid& port) const
{
    QString text;
    // Each matching usage adds its component name plus its own name, joined by commas. For users
    // named Synth and Drum, the first with usage name In A, the text is "Synth In A, Drum" when
    // Synth's user sorts first.
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);
    ClientIUnknown* context = hostContext();
    if (!context)
        return text;
    // QMap keeps its users in ascending order of their object identity.
    for (auto entry = m_usages.cbegin(); entry != m_usages.cend(); ++entry) {
        for (const ClientAdvisedPort* usage : entry.value()) {
            if (uuidOf(usage->portIdentity) != port)
                continue;
            QString componentName;
            // Users the context cannot name are left out of the text.
            if (!context->wrapperComponentName(entry.key(), componentName))
                continue;
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            text += componentName;
            if (!usage->name.isEmpty())
                text += QLatin1Char(' ') + usage->name;
        }
    }
    return text;
}

bool ClientIMPClientServices::portInUse(const QUuid& port) const
{
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);
    // Any user's usage on the port counts, whatever its direction or index.
    for (const auto& usages : m_usages) {
        for (const ClientAdvisedPort* usage : usages) {
            if (uuidOf(usage->portIdentity) == port)
                return true;
        }
    }
    return false;
}

void ClientIMPClientServices::advisePortFree(IUnknown* user)
{
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);
    auto entry = m_usages.find(user);
    if (entry == m_usages.end())
        return;
    // The entries are deleted before the user's map entry is erased, because the map holds only
    // raw pointers to them.
    ClearPortUsage(entry.value());
    m_usages.erase(entry);
}

void ClientIMPClientServices::RemoveAllPortUsages()
{
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);
    for (auto& usages : m_usages)
        ClearPortUsage(usages);
    m_usages.clear();
}

void ClientIMPClientServices::ClearPortUsage(std::list<ClientAdvisedPort*>& list)
{
    for (ClientAdvisedPort* usage : list)
        delete usage;
    list.clear();
}

int ClientIMPClientServices::usageCount(IUnknown* user) const
{
    std::lock_guard<std::recursive_mutex> lock(m_usageLock);
    auto entry = m_usages.constFind(user);
    return entry == m_usages.cend() ? 0 : static_cast<int>(entry.value().size());
}
