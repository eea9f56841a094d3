#pragma once
// What the Setup dialog keeps in the preferences, without any widget: automatic Ravuz
// Uzuvuv after opening a document, the default Workspace and the default MIDI ports, and
// the one-time take-over of all three from the older, system-wide location.
//
// Keys (values are strings, lists are string lists):
//   /preferences/PreferencesPage/auto_sync              "1" or "0", default "1"
//   /preferences/workspacePage/ids, descriptors, descriptors2
//                                        class identifiers, component names, plug-in names
//   /preferences/midiPortsPage/<group>/ids, descriptors  port identities and display names;
//                                        <group> is "InputPorts" or "OutputPorts"
//
// GUI thread. Owns its two settings objects.

#include "TPlugDescription.h"

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class TSetupPreferences
{
public:
    static const char* const kAutoSyncKey;
    static const char* const kWorkspacePrefix;  // "/preferences/workspacePage/"
    static const char* const kMIDIPortsPrefix;  // "/preferences/midiPortsPage/"
    static const char* const kInputGroup;       // "InputPorts"
    static const char* const kOutputGroup;      // "OutputPorts"

    // One component of the default Workspace as stored.
    struct TDefaultComponent
    {
        QString clsid;      // identifier text form
        QString name;       // component name
        QString pluginName; // plug-in name (may be missing in old entries)
    };

    // The result of matching the stored default Workspace against the installed plug-ins.
    struct TRecalled
    {
        QList<QPair<QString, const TPlugDescription*>> found; // component name, plug-in
        QStringList missing; // "name" or "name (plug-in name)"
    };

    // The result of matching one group's default ports against the ports on offer.
    struct TPortMatch
    {
        QList<int> positions; // positions in the offered list to check, in stored order
        QStringList missing;  // stored display names of ports not on offer
        bool lengthsDiffer = false;
    };

    // The current location (per user) and the older one (system-wide), as the MIDI layer
    // finds them.
    TSetupPreferences();
    // Settings objects of the caller's choice (tests).
    TSetupPreferences(std::unique_ptr<QSettings> current, std::unique_ptr<QSettings> older);
    ~TSetupPreferences();

    // Reads the older location and takes over into the current one whatever the current
    // one lacks: the automatic synchronization value (written in any case), the default
    // Workspace, the default MIDI ports. Afterwards the current location has everything
    // it will ever take from the older one, so the take-over happens once.
    void migrate();

    bool autoSync() const { return m_autoSync; }
    // Keeps the value and writes it as "1" or "0".
    void setAutoSync(bool on);

    bool hasDefaultWorkspace() const;
    QList<TDefaultComponent> defaultWorkspace() const;
    void setDefaultWorkspace(const QList<TDefaultComponent>& components);
    // For each stored component, in order, while it has a stored name: the installed
    // plug-in of the same class identifier, or an entry of `missing`.
    static TRecalled recallWorkspace(const QList<TDefaultComponent>& components,
                                     const TPlugList* installed);

    bool hasDefaultMIDIPorts() const;
    void defaultMIDIPorts(const QString& group, QStringList& ids, QStringList& names) const;
    void setDefaultMIDIPorts(const QString& group, const QStringList& ids, const QStringList& names);
    // For each stored identity, in order: the first offered port with that identity, or
    // the stored name at the identity's first position when none is offered.
    static TPortMatch matchMIDIPorts(const QStringList& ids, const QStringList& names,
                                     const QList<QUuid>& offered);

    // The display name of a port row without the component names ("name [users]").
    static QString plainPortName(const QString& rowText);

    QSettings& current() { return *m_current; }

private:
    static bool hasKeysUnder(QSettings& settings, const QString& prefix);

    std::unique_ptr<QSettings> m_current;
    std::unique_ptr<QSettings> m_older;
    bool m_autoSync = true;
};

// `name` when no entry of `taken` is exactly `name`, else the first of "name 2",
// "name 3", ... that no entry is.
QString uniqueComponentName(const QString& name, const QStringList& taken);
