/*
 * Keeps the list of component wrappers, the counted host context object and the Workspace port
 * mapping, and answers the context object's lookups about components. The constructor creates the
 * context and seats the port mapping; addComponent, removeComponent and erase change the wrapper
 * list and announce each change through signals. Teardown runs releaseHostContext, then erase,
 * then frees the plug-in list. Callers on any thread and GUI-thread changes share m_mutex, which
 * is recursive, so a method holding it may call another that locks it again.
 */
#include "CWorkspace.h"

#include "CKAVWrapper.h"
#include "ClientIUnknown.h"
#include "KAVDiscovery.h"
#include "NS_Utilities.h"
#include "THostPortEvents.h"
#include "TVirtualMIDIPortAccessor.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

CWorkspace::CWorkspace(QObject* parent)
    : QObject(parent)
{
    m_hostContext = KAVNewObject<ClientIUnknown>(nullptr, IID_IUnknown, false);
    MW_ASSERT(m_hostContext, "application");
    // When creation fails, m_hostContext stays null, no port mapping is made, and every later use
    // checks for null.
    if (m_hostContext) {
        m_hostContext->setOwner(this);
        if (TMIDIPortAccessor* registry = m_hostContext->portAccessor())
            setVirtualPorts(new TVirtualMIDIPortAccessor(m_hostContext, registry));
        // System ports that come and go while running: the Workspace ports follow and the
        // components hear that the ports changed.
        if (THostPortEvents* events = m_hostContext->portEvents())
            connect(events, &THostPortEvents::systemPortsChanged, this, [this]() {
                // Null once releaseHostContext has run, so a port change arriving after that is
                // ignored.
                if (m_virtualPorts)
                    m_virtualPorts->systemPortsChanged(nullptr);
            });
    }
}

void CWorkspace::setVirtualPorts(TVirtualMIDIPortAccessor* ports)
{
    if (ports == m_virtualPorts)
        return;
    // The context object stops listing the old ports before they go.
    if (m_hostContext)
        m_hostContext->setWorkspacePorts(ports);
    // The new pointer is stored before the old object is deleted, so m_virtualPorts never names an
    // object being destroyed.
    delete std::exchange(m_virtualPorts, ports);
}

CWorkspace::~CWorkspace()
{
    // releaseHostContext and erase lock m_mutex again; the recursive mutex allows this.
    QMutexLocker lock(&m_mutex);
    releaseHostContext();
    erase();
    disposePlugins();
}

ClientIUnknown* CWorkspace::hostContext() const
{
    QMutexLocker lock(&m_mutex);
    return m_hostContext;
}

void CWorkspace::releaseHostContext()
{
    QMutexLocker lock(&m_mutex);
    setVirtualPorts(nullptr);
    // Clearing the member before Release keeps later readers under the lock from seeing a released
    // pointer.
    if (ClientIUnknown* context = std::exchange(m_hostContext, nullptr)) {
        context->setOwner(nullptr);
        context->Release();
    }
}

TPlugList* CWorkspace::installedPlugins()
{
    EnumKAVPlugins(m_plugins);
    return m_plugins;
}

const TPlugDescription* CWorkspace::installedPlugin(const unsigned char clsid[16])
{
    TPlugList* plugins = installedPlugins();
    if (!plugins)
        return nullptr;
    // Null entries are skipped, and the first entry whose 16 bytes all match wins.
    for (const TPlugDescription* plugin : *plugins)
        if (plugin && std::equal(clsid, clsid + 16, plugin->clsid.bytes))
            return plugin;
    return nullptr;
}

void CWorkspace::disposePlugins()
{
    DisposeEnumKAVPlugins(m_plugins);
}

QList<CKAVWrapper*> CWorkspace::wrappers() const
{
    QMutexLocker lock(&m_mutex);
    return m_wrappers;
}

int CWorkspace::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_wrappers.size());
}

int CWorkspace::indexOf(CKAVWrapper* wrapper) const
{
    QMutexLocker lock(&m_mutex);
    return int(m_wrappers.indexOf(wrapper));
}

CKAVWrapper* CWorkspace::addComponent(const TPlugDescription& plugin, const QString& name)
{
    // Checked before anything is created, so a plug-in without a bundle leaves the list and
    // signals untouched.
    if (!plugin.bundle)
        return nullptr;
    auto* wrapper = new CKAVWrapper(this, plugin, name);
    {
        // In the list before it connects: a component may call back while connecting.
        QMutexLocker lock(&m_mutex);
        m_wrappers.append(wrapper);
    }
    // Locks again; a null context is passed on, and so is a null output.
    ClientIUnknown* context = hostContext();
    IMPAsyncOutput* output = context ? context->asyncOutput() : nullptr;
    // On failure the wrapper is unlisted and deleted at once; watch and componentAdded run only
    // for components that connected.
    if (!wrapper->instantiateComponent(context, output)) {
        {
            QMutexLocker lock(&m_mutex);
            m_wrappers.removeOne(wrapper);
        }
        delete wrapper;
        return nullptr;
    }
    if (context)
        context->attachEventFilter(wrapper->eventFilter());
    watch(wrapper);
    emit componentAdded(wrapper);
    return wrapper;
}

void CWorkspace::watch(CKAVWrapper* wrapper)
{
    connect(wrapper, &CKAVWrapper::textChanged, this, &CWorkspace::componentRenamed);
    connect(wrapper, &CKAVWrapper::iconChanged, this, &CWorkspace::componentIconChanged);
    connect(wrapper, &CKAVWrapper::stateChanged, this, &CWorkspace::componentStateChanged);
}

bool CWorkspace::removeComponent(CKAVWrapper* wrapper)
{
    QMutexLocker lock(&m_mutex);
    if (!wrapper || !m_wrappers.contains(wrapper))
        return false;
    // Emitted while the wrapper is still listed, so receivers can still look it up.
    emit componentAboutToBeRemoved(wrapper);
    if (m_hostContext)
        m_hostContext->detachEventFilter(wrapper->eventFilter());
    m_wrappers.removeOne(wrapper);
    wrapper->propPageDestroy(false);
    // Stops its rename, icon and state signals from reaching this model once it is unlisted.
    wrapper->disconnect(this);
    emit componentRemoved(wrapper);
    wrapper->deleteLater();
    return true;
}

void CWorkspace::erase()
{
    QMutexLocker lock(&m_mutex);
    emit aboutToBeErased();
    // Each filter is detached and each editor destroyed while the list is still whole.
    for (CKAVWrapper* wrapper : std::as_const(m_wrappers)) {
        if (m_hostContext)
            m_hostContext->detachEventFilter(wrapper->eventFilter());
        wrapper->propPageDestroy(false);
    }
    // The list is emptied before any wrapper is deleted, so a lookup made while one is being
    // deleted finds nothing.
    const QList<CKAVWrapper*> gone = std::exchange(m_wrappers, {});
    for (CKAVWrapper* wrapper : gone) {
        wrapper->disconnect(this);
        delete wrapper; // releases the component
    }
    // These setters emit only when the value differs, so an already default Workspace gets no
    // property signals.
    setArrangement(Arrangement::LeftToRight);
    setSorting(false);
    emit erased();
}

int CWorkspace::findInstance(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    for (CKAVWrapper* wrapper : m_wrappers)
        if (wrapper->componentName() == name)
            return 1;
    return 0;
}

// Checks run in this order: a null wrapper or the same name gives Unchanged before the empty and
// taken checks. Renaming "A" to "A" is therefore Unchanged even though findInstance would find
// "A".
CWorkspace::Rename CWorkspace::renameComponent(CKAVWrapper* wrapper, const QString& text)
{
    if (!wrapper || text == wrapper->componentName())
        return Rename::Unchanged;
    if (text.isEmpty())
        return Rename::NameEmpty;
    if (findInstance(text))
        return Rename::NameTaken;
    wrapper->setComponentName(text);
    return Rename::Renamed;
}

bool CWorkspace::moveComponent(int from, int to)
{
    {
        QMutexLocker lock(&m_mutex);
        const int n = int(m_wrappers.size());
        if (from < 0 || from >= n || to < 0 || to >= n)
            return false;
        if (from == to)
            return true;
        // QList::move takes the item out and reinserts it: moving 0 to 2 turns [a, b, c] into [b,
        // c, a].
        m_wrappers.move(from, to);
    }
    // Emitted after the lock is released; no signal when from equals to.
    emit componentsReordered();
    return true;
}

void CWorkspace::setSorting(bool on)
{
    if (on == m_sorting)
        return;
    m_sorting = on;
    emit sortingChanged(on);
}

void CWorkspace::setArrangement(Arrangement arrangement)
{
    if (arrangement == m_arrangement)
        return;
    m_arrangement = arrangement;
    emit arrangementChanged(arrangement);
}

QList<CKAVWrapper*> CWorkspace::iconOrder() const
{
    // Sorts a copy, so the lock is not held while names are compared.
    const QList<CKAVWrapper*> order = wrappers();
    QList<std::pair<QString, CKAVWrapper*>> keyed;
    keyed.reserve(order.size());
    int counter = 0;
    for (CKAVWrapper* wrapper : order)
        keyed.append({m_sorting ? wrapper->componentName() : QString::number(counter++), wrapper});
    // Stable, so components with equal names keep their Workspace order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    QList<CKAVWrapper*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed)
        sorted.append(entry.second);
    return sorted;
}

void CWorkspace::arrangeIcons()
{
    emit iconOrderChanged();
}

void CWorkspace::unpinIcons()
{
    // Iterates a copy, so the lock is not held while icons change.
    for (CKAVWrapper* wrapper : wrappers())
        wrapper->setIconPinned(false);
}

CKAVWrapper* CWorkspace::wrapperObject(IUnknown* component)
{
    QMutexLocker lock(&m_mutex);
    // Returns the first wrapper whose component pointer matches, or null.
    for (CKAVWrapper* wrapper : std::as_const(m_wrappers))
        if (wrapper->component() == component)
            return wrapper;
    return nullptr;
}

bool CWorkspace::wrapperComponentName(IUnknown* component, QString& name)
{
    QMutexLocker lock(&m_mutex);
    // Locks m_mutex a second time on this thread; the recursive mutex allows it.
    CKAVWrapper* wrapper = wrapperObject(component);
    if (!wrapper)
        return false;
    name = wrapper->componentName();
    return true;
}

QList<IMPEventFilter*> CWorkspace::wrapperEventFilters()
{
    QMutexLocker lock(&m_mutex);
    QList<IMPEventFilter*> filters;
    for (CKAVWrapper* wrapper : std::as_const(m_wrappers))
        if (wrapper->eventFilter())
            filters.append(wrapper->eventFilter());
    return filters;
}

bool CWorkspace::eventFilterComponentName(IMPEventFilter* filter, QString& name)
{
    QMutexLocker lock(&m_mutex);
    for (CKAVWrapper* wrapper : std::as_const(m_wrappers)) {
        // A null filter never matches, even for a wrapper that has no filter.
        if (filter && wrapper->eventFilter() == filter) {
            name = wrapper->componentName();
            return true;
        }
    }
    return false;
}

void CWorkspace::advisePortFree(IUnknown* component)
{
    QMutexLocker lock(&m_mutex);
    // The lock keeps releaseHostContext on another thread from releasing the context during this
    // call.
    if (m_hostContext)
        m_hostContext->advisePortFree(component);
}
