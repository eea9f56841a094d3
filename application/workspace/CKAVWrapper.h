#pragma once
// One component of the Workspace: the owner of the component instance with every interface
// pointer the host uses on it, and what the icon view shows of it (text, icon, position).
// Owned by the Workspace model (CWorkspace); GUI thread unless a member says otherwise.

#include "editor/CWrapContainer.h"

#include <kav/KAVInterfaces.h>

#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdint>

class CWorkspace;
class ClientIUnknown;
class TBundle;
struct TPlugDescription;

// What the wrapper needs of its Ravuz Uzuvuv worker; the synchronization engine's
// TSyncThread derives from it.
class TSyncWorker : public QThread
{
public:
    using QThread::QThread;
    // Asks the running transfer to stop and keeps `code` as its result.
    virtual void terminateSync(long code) = 0;
};

class CKAVWrapper : public QObject
{
    Q_OBJECT
public:
    // A wrapper of `workspace` (null for a wrapper on its own, as in tests) with `name` as
    // component name and icon text. Whoever made it deletes it (the Workspace for its own).
    CKAVWrapper(CWorkspace* workspace, const TPlugDescription& description, const QString& name);
    ~CKAVWrapper() override;

    // Creates and connects the component. `host` is the host context object, `output` its
    // asynchronous output part. False when the component cannot be created or connected;
    // the caller then deletes the wrapper.
    bool instantiateComponent(IUnknown* host, IMPAsyncOutput* output);

    // Shows the icon that matches the Ravuz Uzuvuv enabled flag.
    void setDisplayIcon();
    // Renames the component; an empty name is ignored.
    void setComponentName(const QString& name);
    // The component's persistent-stream interface (the wrapper keeps the reference), or null.
    IPersistStream* getPersistStream();
    // Text for a component result code: the component's own text when it gives one, else
    // the code in signed decimal.
    QString translateErrorCode(std::int32_t code) const;
    // Makes `thread` the Ravuz Uzuvuv worker, deleting the previous one.
    void associate(TSyncWorker* thread);

    // --- editor window (GUI thread only) -----------------------------------------------------
    // Opens the editor. A non-null `geometry` first replaces the saved geometry: the document
    // reader passes the rectangle it stored for an editor that was open. Nothing happens for a
    // component without an editor page.
    void propPageCreate(const QRect* geometry);
    // The opening work proper: brings back a kept window, or creates, activates and shows the
    // page in a new container window. A page that cannot be created or describe itself is let
    // go again and nothing is shown.
    void propPageCreate2();
    // Hides the editor; returns whether its window may close. A keep-type component (type bit
    // 0x10) keeps its page active in the hidden window unless `destroying`.
    bool propPageDeactivate(bool destroying);
    // Closes the editor and destroys its window; with `force` false a keep-type component's
    // editor is only hidden, with `force` true the page is always released.
    void propPageDestroy(bool force);
    // The container window moved or was resized: tells the page (when `notifyPage`) and keeps
    // the geometry unless the window is zoomed.
    void propPageMove(bool notifyPage);
    // True while a current (shown) editor window exists; the document stores it as "editor open".
    bool isPropPageVisible() const;
    // The container accepted a close and is about to delete itself: it is no longer current.
    void containerClosed(CWrapContainer* container);

    // --- what the icon view shows --------------------------------------------------------
    // The text under the icon: normally the component name; an in-place rename changes it
    // first and the Workspace then accepts it as the name or puts the name back.
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QIcon& icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    // Top-left corner of the icon in the view's contents: where the view last laid it out,
    // or where a document put it.
    QPoint iconPosition() const { return m_iconPosition; }
    void setIconPosition(const QPoint& pos) { m_iconPosition = pos; }
    // Placed by a document: the view keeps the icon there across re-layouts until the next
    // arrangement of the Workspace.
    bool iconPinned() const { return m_iconPinned; }
    void setIconPinned(bool pinned) { m_iconPinned = pinned; }

    // --- read access for the Workspace, documents, editors and Ravuz Uzuvuv ---------------
    CWorkspace* workspace() const { return m_workspace; }
    std::int32_t type() const { return m_type; }
    const QString& pluginName() const { return m_pluginName; }
    const QString& descriptionIcon() const { return m_descriptionIcon; }
    const CFUUIDBytes& classID() const { return m_clsid; }
    TBundle* bundle() const { return m_bundle; }
    const QString& componentName() const { return m_componentName; }
    // Icon 0 is shown while Ravuz Uzuvuv is disabled, icon 1 while it is enabled.
    const QUrl& iconLocation(int which) const { return m_icons[which ? 1 : 0]; }

    IMPInitialise* initialise() const { return m_initialise; }
    IUnknown* component() const { return m_component; }
    IMPEventFilter* eventFilter() const { return m_eventFilter; }
    IMPTotalRecall* totalRecall() const { return m_totalRecall; }

    bool recallEnabled() const { return m_recallEnabled; }
    // Only changes the flag (and says so with stateChanged); the caller redraws with
    // setDisplayIcon().
    void setRecallEnabled(bool enabled);
    std::uint32_t optionMask() const { return m_optionMask.load(std::memory_order_relaxed); }
    void setOptionMask(std::uint32_t mask) { m_optionMask.store(mask, std::memory_order_relaxed); }

    QPointer<QWidget>& progress() { return m_progress; }
    TSyncWorker* syncThread() const { return m_syncThread; }

    // The editor's page class (the first identifier GetPages gave), or null for none.
    const CFUUIDBytes* pageClass() const { return m_pages.count ? m_pages.elems : nullptr; }

    IPropertyPage* activePage() const { return m_activePage; }
    CWrapContainer* currentContainer() const { return m_currentContainer; }
    CWrapContainer* keptContainer() const { return m_keptContainer; }
    // Last known editor geometry in global coordinates (client area); invalid until the editor
    // was first shown. The document writes it with every component and hands it back to
    // propPageCreate when it reopens the editor.
    const QRect& savedGeometry() const { return m_savedGeometry; }
    void setSavedGeometry(const QRect& geometry) { m_savedGeometry = geometry; }
    // Whether the editor was maximised when it was last hidden; it then reopens maximised.
    bool zoomed() const { return m_zoomed; }

signals:
    // The icon text or the component name changed.
    void textChanged(CKAVWrapper* wrapper);
    void iconChanged(CKAVWrapper* wrapper);
    // The Ravuz Uzuvuv enabled flag changed.
    void stateChanged(CKAVWrapper* wrapper);

public slots:
    // Asks the running worker to stop with the cancel code; nothing without a worker.
    void cancelSynchronization();
    // Brings the editor to the front (restoring it when minimised), opening it if needed.
    void propPageShow();
    // The same, from a menu entry (Windows menu, icon context menu).
    void propPageShowByMenu();

private:
    void takePages(ISpecifyPropertyPages* pages);
    void freePages();
    // Takes the active page: Deactivate (when `deactivate`), SetObjects(0, null), Release.
    void releaseActivePage(bool deactivate);
    // Lets go of `page` the same way (every call guarded).
    void releasePage(IPropertyPage* page, bool deactivate);

    CWorkspace* m_workspace;
    std::int32_t m_type;
    QString m_pluginName;
    QString m_descriptionIcon;
    CFUUIDBytes m_clsid;
    TBundle* m_bundle;
    QString m_componentName;
    QString m_text;
    QIcon m_icon;
    QPoint m_iconPosition{0, 0};
    bool m_iconPinned = false;
    QUrl m_icons[2];
    IMPInitialise* m_initialise = nullptr;
    IUnknown* m_component = nullptr;
    IPersistStream* m_persistStream = nullptr;
    IMPEventFilter* m_eventFilter = nullptr;
    IMPTotalRecall* m_totalRecall = nullptr;
    bool m_recallEnabled = false;
    std::atomic<std::uint32_t> m_optionMask{0}; // read by the worker thread
    QPointer<QWidget> m_progress;
    TSyncWorker* m_syncThread = nullptr;
    tagCAUUID m_pages{0, nullptr}; // count is 0 or 1: only the editor's class is kept

    // Editor state.
    IPropertyPage* m_activePage = nullptr;
    QPointer<CWrapContainer> m_currentContainer;
    QPointer<CWrapContainer> m_keptContainer;
    QRect m_savedGeometry; // invalid: left 0, top 0, right -1, bottom -1
    bool m_zoomed = false;

    // The host context object the component was connected to (counted), for freeing the
    // port usages the component advised; null when the host is of another kind.
    IUnknown* m_host = nullptr;
    ClientIUnknown* m_hostContext = nullptr;
};
