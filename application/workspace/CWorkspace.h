#pragma once
// The Workspace as a model, with no widgets: the components (wrappers) in Workspace order
// and their unique names, the host context object every component is connected to, the
// seat of the Workspace port model, and the icon properties the document keeps. It answers
// the host context object's questions about components (TContextOwner). Windows show it
// and change it through these calls; it tells them what changed through its signals.
//
// Threads: everything runs on the GUI thread, except the TContextOwner callbacks, which
// components may make from any thread; the wrapper list is guarded by a recursive lock for
// them. Signals are emitted on the GUI thread, after the change (removal and erasing also
// announce themselves before, so that views let go of the wrappers in time).

#include "TContextOwner.h"
#include "TPlugDescription.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class CKAVWrapper;
class ClientIUnknown;
class TVirtualMIDIPortAccessor;
struct IMPEventFilter;
struct IUnknown;

class CWorkspace : public QObject, public TContextOwner
{
    Q_OBJECT
public:
    // The program's name, used in message captions.
    static constexpr const char* kAppName = "VELMAR Mixwarden";

    // How the icons flow; the values are the document's.
    enum class Arrangement { LeftToRight = 0, TopToBottom = 1 };

    // Creates the host context object (one counted reference, kept until
    // releaseHostContext or destruction) and makes itself its owner.
    explicit CWorkspace(QObject* parent = nullptr);
    // Erases the Workspace, lets go of the host context object and frees the plug-in list.
    ~CWorkspace() override;

    // --- host context object ------------------------------------------------------------
    // Not counted for the caller; null after releaseHostContext.
    ClientIUnknown* hostContext() const;
    // Clears the context object's back reference to this model, then releases it. Late
    // callbacks from components then find no Workspace.
    void releaseHostContext();

    // --- Workspace port model -------------------------------------------------------------
    // The Workspace MIDI port mapping, owned here; made with the host context object when
    // that offers a system port registry, else null. The host context object lists its
    // Workspace ports to components. setVirtualPorts seats another one (or none), deleting
    // the old one; the host context object follows.
    TVirtualMIDIPortAccessor* virtualPorts() const { return m_virtualPorts; }
    void setVirtualPorts(TVirtualMIDIPortAccessor* ports);

    // --- installed plug-ins ----------------------------------------------------------------
    // The installed plug-ins, enumerated on first use; owned here.
    TPlugList* installedPlugins();
    // The installed plug-in with this class identifier, or null.
    const TPlugDescription* installedPlugin(const unsigned char clsid[16]);
    void disposePlugins();

    // --- components -----------------------------------------------------------------------
    // The wrappers in Workspace order (a copy; the wrappers stay owned here).
    QList<CKAVWrapper*> wrappers() const;
    int count() const;
    int indexOf(CKAVWrapper* wrapper) const;

    // Creates a component of `plugin` named `name`, connects it to the host context object
    // and appends it. Null (and nothing changed) when the plug-in has no bundle or the
    // component cannot be created or connected. Does not arrange the icons.
    CKAVWrapper* addComponent(const TPlugDescription& plugin, const QString& name);
    // Takes `wrapper` out of the Workspace: detaches its event filter, destroys its editor
    // window and deletes it from the event loop, so that a call in progress from its editor
    // finishes first. False when it is not part of the Workspace.
    bool removeComponent(CKAVWrapper* wrapper);
    // Takes every component out and deletes them now; the icon properties go back to
    // left to right, unsorted.
    void erase();

    // 1 when a component has exactly this name (letter case counts), else 0.
    int findInstance(const QString& name) const;

    enum class Rename { Renamed, Unchanged, NameTaken, NameEmpty };
    // Makes `text` the name (and icon text) of `wrapper` when it differs from its name, is
    // not empty and no other component has it. A refused text is left as the icon text:
    // the caller tells the user, then puts the name back (setText(componentName())).
    Rename renameComponent(CKAVWrapper* wrapper, const QString& text);

    // Moves the component at `from` to `to` in Workspace order.
    bool moveComponent(int from, int to);

    // --- icon properties kept in the document -----------------------------------------------
    bool sorting() const { return m_sorting; }
    void setSorting(bool on);
    Arrangement arrangement() const { return m_arrangement; }
    void setArrangement(Arrangement arrangement);
    // The icon order: by name when sorting is on, else by Workspace position; keys compare
    // as text, so position ten sorts between one and two.
    QList<CKAVWrapper*> iconOrder() const;
    // Asks the views to put the icons in iconOrder() (once after loading, after each user
    // action that changes the order; never per component added).
    void arrangeIcons();
    // Lets go of the icon positions a document gave; the view lays every icon out again.
    void unpinIcons();

    // --- TContextOwner (any thread) -------------------------------------------------------------
    CKAVWrapper* wrapperObject(IUnknown* component) override;
    bool wrapperComponentName(IUnknown* component, QString& name) override;
    QList<IMPEventFilter*> wrapperEventFilters() override;
    bool eventFilterComponentName(IMPEventFilter* filter, QString& name) override;
    void advisePortFree(IUnknown* component) override;

signals:
    void componentAdded(CKAVWrapper* wrapper);
    void componentAboutToBeRemoved(CKAVWrapper* wrapper);
    void componentRemoved(CKAVWrapper* wrapper);
    void aboutToBeErased();
    void erased();
    // Name or icon text.
    void componentRenamed(CKAVWrapper* wrapper);
    void componentIconChanged(CKAVWrapper* wrapper);
    // Ravuz Uzuvuv enabled flag.
    void componentStateChanged(CKAVWrapper* wrapper);
    // Workspace order changed.
    void componentsReordered();
    // The views are to put their icons in iconOrder().
    void iconOrderChanged();
    void sortingChanged(bool on);
    void arrangementChanged(CWorkspace::Arrangement arrangement);

private:
    void watch(CKAVWrapper* wrapper);

    QList<CKAVWrapper*> m_wrappers;
    ClientIUnknown* m_hostContext = nullptr; // one counted reference
    TVirtualMIDIPortAccessor* m_virtualPorts = nullptr;
    TPlugList* m_plugins = nullptr;
    bool m_sorting = false;
    Arrangement m_arrangement = Arrangement::LeftToRight;
    mutable QRecursiveMutex m_mutex; // m_wrappers and m_hostContext
};
