#include "CKAVWrapper.h"

#include "ClientIUnknown.h"
#include "CreateIUnknown.h"
#include "KAVCallGuard.h"
#include "NS_Images.h"
#include "NS_Utilities.h"
#include "TBundle.h"
#include "TPlugDescription.h"

#include <kav/KAVHelpers.h>

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr const char* kSource = "CKAVWrapper";

// Flags word handed to MPConnect.
constexpr std::uint32_t kConnectFlags = 0x40;

// A counted interface of `object`, or null. A component that reports success without an
// object, fails and leaves something behind, or throws, counts as not answering.
template <class T>
T* queryInterface(const QString& who, IUnknown* object, const CFUUIDBytes& iid = T::iid)
{
    if (!object)
        return nullptr;
    void* answer = nullptr;
    const HRESULT hr = kavCall(who, "QueryInterface", [&] { return object->QueryInterface(iid, &answer); });
    return SUCCEEDED(hr) ? static_cast<T*>(answer) : nullptr;
}

template <class T>
void releaseInterface(const QString& who, T*& pointer)
{
    if (T* held = std::exchange(pointer, nullptr))
        kavCall(who, "Release", [held] { return held->Release(); });
}

// Converts a string a component handed over and frees it.
QString takeString(char16_t*& text)
{
    QString result;
    if (text) {
        result = QString::fromUtf16(text);
        std::free(std::exchange(text, nullptr));
    }
    return result;
}

} // namespace

CKAVWrapper::CKAVWrapper(CWorkspace* workspace, const TPlugDescription& description, const QString& name)
    : QObject(nullptr)
    , m_workspace(workspace)
    , m_type(description.type)
    , m_pluginName(description.name)
    , m_descriptionIcon(description.iconURL)
    , m_clsid(description.clsid)
    , m_bundle(description.bundle)
    , m_componentName(name)
    , m_text(name)
{
    if (m_bundle)
        m_bundle->retain();
}

CKAVWrapper::~CKAVWrapper()
{
    // A Workspace erased while Ravuz Uzuvuv runs (an outer host disconnecting, for one):
    // the transfer is stopped and waited for before the component goes.
    associate(nullptr);

    propPageDestroy(true);

    // Normally done by the main window before the wrapper goes; repeating it is harmless
    // and keeps input endpoints from calling a filter that is about to be released.
    if (m_hostContext && m_eventFilter)
        m_hostContext->detachEventFilter(m_eventFilter);

    if (m_initialise)
        kavCall(m_componentName, "MPDisconnect", [this] { return m_initialise->MPDisconnect(); });

    if (m_hostContext && m_component)
        m_hostContext->advisePortFree(m_component);

    freePages();

    m_progress.clear();
    m_currentContainer.clear();
    m_keptContainer.clear();

    releaseInterface(m_componentName, m_totalRecall);
    releaseInterface(m_componentName, m_eventFilter);
    releaseInterface(m_componentName, m_persistStream);
    releaseInterface(m_componentName, m_component);
    releaseInterface(m_componentName, m_initialise);

    m_hostContext = nullptr;
    if (IUnknown* host = std::exchange(m_host, nullptr))
        host->Release(); // ours, not the component's
    if (m_bundle)
        std::exchange(m_bundle, nullptr)->release();
}

bool CKAVWrapper::instantiateComponent(IUnknown* host, IMPAsyncOutput* output)
{
    IUnknown* created = CreateIUnknown(IID_IMPInitialise, m_clsid);
    releaseInterface(m_componentName, m_component);
    m_component = created;
    if (!m_component) {
        COMPRINTF("Failed to create instance.");
        return false;
    }

    releaseInterface(m_componentName, m_initialise);
    m_initialise = queryInterface<IMPInitialise>(m_componentName, m_component);
    if (!m_initialise) {
        COMPRINTF("Failed to get interface.");
        return false;
    }

    // Kept from here on: a component may advise port usages while it connects.
    if (host != m_host) {
        if (host)
            host->AddRef();
        if (m_host)
            m_host->Release();
        m_host = host;
        m_hostContext = dynamic_cast<ClientIUnknown*>(host);
    }

    std::uint32_t flags = kConnectFlags;
    if (FAILED(kavCall(m_componentName, "MPConnect",
                       [&] { return m_initialise->MPConnect(host, output, MPINIT_NORMAL, 0, &flags); })))
        return false;

    if (auto* pages = queryInterface<ISpecifyPropertyPages>(m_componentName, m_component)) {
        takePages(pages);
        releaseInterface(m_componentName, pages);
    } else {
        COMPRINTF("KAV Component doesn't support ISpecifyPropertyPages Interface?");
    }

    releaseInterface(m_componentName, m_eventFilter);
    m_eventFilter = queryInterface<IMPEventFilter>(m_componentName, m_component);

    releaseInterface(m_componentName, m_totalRecall);
    m_totalRecall = queryInterface<IMPTotalRecall>(m_componentName, m_component);
    if (!m_totalRecall)
        m_totalRecall = queryInterface<IMPTotalRecall>(m_componentName, m_component, IID_IMPTotalRecallEarlier);

    if (m_totalRecall) {
        char16_t* first = nullptr;
        char16_t* second = nullptr;
        const HRESULT hr = kavCall(m_componentName, "MPGetIconURLs",
                                   [&] { return m_totalRecall->MPGetIconURLs(&first, &second); });
        if (hr == S_OK) {
            if (first)
                m_icons[0] = QUrl(takeString(first));
            if (second)
                m_icons[1] = QUrl(takeString(second));
        } else if (SUCCEEDED(hr)) {
            // Not used, but the strings are ours to free. After a failure they may be
            // anything, so they are left alone.
            takeString(first);
            takeString(second);
        }
        m_recallEnabled = true;

        std::int32_t mask = 0;
        const HRESULT optionsResult = kavCall(m_componentName, "MPGetSyncOptions", [&] {
            return m_totalRecall->MPGetSyncOptions(nullptr, nullptr, nullptr, nullptr, &mask);
        });
        if (optionsResult != S_OK)
            mask = 0;
        setOptionMask(static_cast<std::uint32_t>(mask));
    } else {
        m_icons[0] = QUrl(m_descriptionIcon);
    }

    setDisplayIcon();
    return true;
}

void CKAVWrapper::takePages(ISpecifyPropertyPages* pages)
{
    freePages();
    tagCAUUID list{0, nullptr};
    if (FAILED(kavCall(m_componentName, "GetPages", [&] { return pages->GetPages(&list); })))
        return; // whatever was left in the record may be garbage
    if (list.count > 0 && list.elems) {
        // Only the first class is ever used (the editor's); a count beyond what was
        // really allocated must never be trusted.
        m_pages.count = 1;
        m_pages.elems = list.elems;
    } else {
        std::free(list.elems);
    }
}

void CKAVWrapper::freePages()
{
    std::free(m_pages.elems);
    m_pages = {0, nullptr};
}

void CKAVWrapper::setDisplayIcon()
{
    const bool enabled = m_recallEnabled;
    QString path = m_icons[enabled ? 1 : 0].path(QUrl::FullyDecoded);
    QPixmap pixmap;
    if (!path.isEmpty()) {
        // Thousands of components may show the same picture: share one copy of it.
        const QString key = QStringLiteral("mw-component-icon:") + path;
        if (!QPixmapCache::find(key, &pixmap)) {
            const QString asGiven; // the location is complete, not relative to the image folder
            pixmap = NS_Utilities::loadPixmap(path, &asGiven);
            if (!pixmap.isNull())
                QPixmapCache::insert(key, pixmap);
        }
    }
    if (pixmap.isNull()) {
        QString builtIn = enabled ? QStringLiteral("Generic_02.png") : QStringLiteral("Generic_01.png");
        pixmap = NS_Utilities::loadPixmap(builtIn);
    }
    if (!pixmap.isNull())
        setIcon(QIcon(pixmap));
}

void CKAVWrapper::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(this);
}

void CKAVWrapper::setIcon(const QIcon& icon)
{
    m_icon = icon;
    emit iconChanged(this);
}

void CKAVWrapper::setRecallEnabled(bool enabled)
{
    if (enabled == m_recallEnabled)
        return;
    m_recallEnabled = enabled;
    emit stateChanged(this);
}

void CKAVWrapper::setComponentName(const QString& name)
{
    if (name.isEmpty())
        return;
    m_componentName = name;
    if (m_currentContainer)
        m_currentContainer->setWindowTitle(name);
    if (m_text != name)
        setText(name);
    else
        emit textChanged(this); // the name changed under the same text
}

IPersistStream* CKAVWrapper::getPersistStream()
{
    if (!m_persistStream && m_component)
        m_persistStream = queryInterface<IPersistStream>(m_componentName, m_component);
    return m_persistStream;
}

QString CKAVWrapper::translateErrorCode(std::int32_t code) const
{
    QString text = QString::number(code);
    if (m_totalRecall) {
        char16_t* given = nullptr;
        const HRESULT hr = kavCall(m_componentName, "MPGetErrorText",
                                   [&] { return m_totalRecall->MPGetErrorText(code, &given); });
        if (SUCCEEDED(hr) && given) {
            // An empty text would leave the user with nothing; the number then stays.
            const QString componentText = takeString(given);
            if (!componentText.isEmpty())
                text = componentText;
        }
    }
    return text;
}

void CKAVWrapper::associate(TSyncWorker* thread)
{
    if (m_syncThread && m_syncThread != thread) {
        TSyncWorker* previous = std::exchange(m_syncThread, nullptr);
        MW_ASSERT_TEXT(previous->isFinished() || !previous->isRunning(), "m_syncThread->finished()", kSource);
        if (previous->isRunning()) {
            // Deleting a running thread would take the whole program down: stop it first.
            previous->terminateSync(MP_SYNC_CANCELLED);
            previous->wait();
        }
        delete previous;
    }
    m_syncThread = thread;
}

void CKAVWrapper::cancelSynchronization()
{
    if (m_syncThread)
        m_syncThread->terminateSync(MP_SYNC_CANCELLED);
}
