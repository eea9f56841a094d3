/*
 * Reads and writes the Setup dialog's preference keys through two owned QSettings objects. The
 * current one serves every read and write, and the older one is only a source for migrate(). Keys
 * are fixed prefixes plus entry names, and port keys are nested under a group. Each writer calls
 * sync() so the value reaches storage at once, and the Workspace and port readers sync first to
 * pick up values stored by another run. The static matchers turn stored lists into results against
 * installed plug-ins or offered ports without touching the settings.
 */
#include "TSetupPreferences.h"

#include "NS_Utilities.h"
#include "TMIDIPortSettings.h"
#include "TQt3Stream.h"

#include <algorithm>

const char* const TSetupPreferences::kAutoSyncKey = "/preferences/PreferencesPage/auto_sync";
const char* const TSetupPreferences::kWorkspacePrefix = "/preferences/workspacePage/";
const char* const TSetupPreferences::kMIDIPortsPrefix = "/preferences/midiPortsPage/";
const char* const TSetupPreferences::kInputGroup = "InputPorts";
const char* const TSetupPreferences::kOutputGroup = "OutputPorts";

namespace {

// Plain concatenation, because the prefixes already end in a slash: the workspace prefix plus
// "ids" gives "/preferences/workspacePage/ids".
QString key(const char* prefix, const QString& entry)
{
    return QString::fromLatin1(prefix) + entry;
}

QString workspaceKey(const char* entry)
{
    return key(TSetupPreferences::kWorkspacePrefix, QString::fromLatin1(entry));
}

QString portKey(const QString& group, const char* entry)
{
    // Example: group "InputPorts" and entry "ids" give
    // "/preferences/midiPortsPage/InputPorts/ids".
    return key(TSetupPreferences::kMIDIPortsPrefix, group + QLatin1Char('/') + QString::fromLatin1(entry));
}

// The order matters: migrate() reads into a list in this order and writes back by the same index.
const char* const kWorkspaceEntries[] = {"ids", "descriptors", "descriptors2"};
// Read and written per group in input-then-output order, so migrate() can replay its flat list
// with one running index.
const char* const kPortEntries[] = {"ids", "descriptors"};

} // namespace

// Delegates to the two-object constructor with the settings objects the utility functions return.
TSetupPreferences::TSetupPreferences()
    : TSetupPreferences(NS_Utilities::setNewPath(), NS_Utilities::setOldPath())
{
}

TSetupPreferences::TSetupPreferences(std::unique_ptr<QSettings> current, std::unique_ptr<QSettings> older)
    : m_current(std::move(current))
    , m_older(std::move(older))
{
}

TSetupPreferences::~TSetupPreferences() = default;

// Counts keys relative to the group. beginGroup and endGroup must pair, or later absolute keys on
// the same object would be read under the prefix.
bool TSetupPreferences::hasKeysUnder(QSettings& settings, const QString& prefix)
{
    settings.beginGroup(prefix);
    const bool any = !settings.allKeys().isEmpty();
    settings.endGroup();
    return any;
}

void TSetupPreferences::migrate()
{
    const QString autoSyncKey = QString::fromLatin1(kAutoSyncKey);
    const QString workspacePrefix = QString::fromLatin1(kWorkspacePrefix);
    const QString portsPrefix = QString::fromLatin1(kMIDIPortsPrefix);

    // What the older location holds.
    const QString olderAutoSync = m_older->value(autoSyncKey, QStringLiteral("1")).toString();
    // All older data is captured before the first write to the current location, so the take-over
    // works from a snapshot of the older one.
    const bool olderHasWorkspace = hasKeysUnder(*m_older, workspacePrefix);
    QList<QStringList> olderWorkspace;
    if (olderHasWorkspace)
        for (const char* entry : kWorkspaceEntries)
            olderWorkspace.append(m_older->value(workspaceKey(entry)).toStringList());
    const bool olderHasPorts = hasKeysUnder(*m_older, portsPrefix);
    QList<QStringList> olderPorts;
    if (olderHasPorts)
        for (const char* group : {kInputGroup, kOutputGroup})
            for (const char* entry : kPortEntries)
                olderPorts.append(m_older->value(portKey(QString::fromLatin1(group), entry)).toStringList());

    // The current location keeps its own; what it lacks comes over.
    QString autoSync;
    // An existing current value wins even when it differs from the older one. Only a missing value
    // is copied, and writing it means the next run finds it here.
    if (m_current->contains(autoSyncKey)) {
        autoSync = m_current->value(autoSyncKey, QStringLiteral("1")).toString();
    } else {
        autoSync = olderAutoSync;
        m_current->setValue(autoSyncKey, autoSync);
    }
    // Any text that does not parse as a nonzero integer, such as "0" or "abc", turns automatic
    // synchronization off.
    m_autoSync = autoSync.toInt() != 0;

    // The Workspace moves as a whole: one key under the current prefix blocks all three older
    // lists, so lists never mix between locations.
    if (olderHasWorkspace && !hasKeysUnder(*m_current, workspacePrefix))
        for (int i = 0; i < olderWorkspace.size(); ++i)
            m_current->setValue(workspaceKey(kWorkspaceEntries[i]), olderWorkspace[i]);

    if (olderHasPorts && !hasKeysUnder(*m_current, portsPrefix)) {
        // i walks olderPorts in the order it was filled: input ids, input descriptors, output ids,
        // output descriptors.
        int i = 0;
        for (const char* group : {kInputGroup, kOutputGroup})
            for (const char* entry : kPortEntries)
                m_current->setValue(portKey(QString::fromLatin1(group), entry), olderPorts[i++]);
    }
    // One sync covers every write above, including the auto-sync value that is written when it was
    // missing.
    m_current->sync();
}

void TSetupPreferences::setAutoSync(bool on)
{
    m_autoSync = on;
    // The in-memory value changes first, so autoSync() reflects the call even before the write
    // reaches storage.
    m_current->setValue(QString::fromLatin1(kAutoSyncKey), on ? QStringLiteral("1") : QStringLiteral("0"));
    m_current->sync();
}

bool TSetupPreferences::hasDefaultWorkspace() const
{
    m_current->sync(); // another program run may have stored since
    return m_current->contains(workspaceKey("ids"));
}

QList<TSetupPreferences::TDefaultComponent> TSetupPreferences::defaultWorkspace() const
{
    m_current->sync();
    const QStringList ids = m_current->value(workspaceKey("ids")).toStringList();
    const QStringList names = m_current->value(workspaceKey("descriptors")).toStringList();
    const QStringList plugins = m_current->value(workspaceKey("descriptors2")).toStringList();
    // Example: ids ["a","b","c"] with names ["A","B"] give two components. A component whose
    // plug-in name is missing gets an empty string.
    QList<TDefaultComponent> out;
    // An identifier without a name at its position is not a component.
    for (int i = 0; i < ids.size() && i < names.size(); ++i)
        out.append({ids[i], names[i], i < plugins.size() ? plugins[i] : QString()});
    return out;
}

void TSetupPreferences::setDefaultWorkspace(const QList<TDefaultComponent>& components)
{
    // The three lists are written in parallel, one position per component, so defaultWorkspace()
    // reads them back in the same order.
    QStringList ids, names, plugins;
    for (const TDefaultComponent& c : components) {
        ids.append(c.clsid);
        names.append(c.name);
        plugins.append(c.pluginName);
    }
    m_current->setValue(workspaceKey("ids"), ids);
    m_current->setValue(workspaceKey("descriptors"), names);
    m_current->setValue(workspaceKey("descriptors2"), plugins);
    m_current->sync();
}

TSetupPreferences::TRecalled TSetupPreferences::recallWorkspace(const QList<TDefaultComponent>& components,
                                                                const TPlugList* installed)
{
    TRecalled out;
    for (const TDefaultComponent& c : components) {
        // Compared as identifiers, so that letter case and braces of older entries do not
        // matter; an unreadable entry matches nothing.
        const TPlugDescription* match = nullptr;
        // Filled only when the parse succeeds. On failure, or with a null installed list, the
        // search is skipped and the component goes to missing.
        unsigned char clsid[16];
        if (installed && NS_Utilities::parseClassIdText(c.clsid, clsid))
            for (const TPlugDescription* plugin : *installed)
                if (plugin && std::equal(clsid, clsid + 16, plugin->clsid.bytes)) {
                    match = plugin;
                    break;
                }
        if (match) {
            out.found.append({c.name, match});
            continue;
        }
        // Example: name "Mixer" with plug-in "EQ" gives "Mixer (EQ)". An empty plug-in name, or
        // one equal to the name, gives just "Mixer".
        QString entry = c.name;
        if (!c.pluginName.isEmpty() && c.pluginName != c.name)
            entry += QStringLiteral(" (") + c.pluginName + QLatin1Char(')');
        out.missing.append(entry);
    }
    return out;
}

bool TSetupPreferences::hasDefaultMIDIPorts() const
{
    m_current->sync();
    // True when any key exists under the ports prefix, in either group.
    return hasKeysUnder(*m_current, QString::fromLatin1(kMIDIPortsPrefix));
}

void TSetupPreferences::defaultMIDIPorts(const QString& group, QStringList& ids, QStringList& names) const
{
    m_current->sync();
    // Missing keys yield empty lists. The two lists come back as stored, and their lengths are not
    // compared.
    ids = m_current->value(portKey(group, "ids")).toStringList();
    names = m_current->value(portKey(group, "descriptors")).toStringList();
}

void TSetupPreferences::setDefaultMIDIPorts(const QString& group, const QStringList& ids,
                                            const QStringList& names)
{
    m_current->setValue(portKey(group, "ids"), ids);
    m_current->setValue(portKey(group, "descriptors"), names);
    m_current->sync();
}

TSetupPreferences::TPortMatch TSetupPreferences::matchMIDIPorts(const QStringList& ids, const QStringList& names,
                                                                const QList<QUuid>& offered)
{
    TPortMatch out;
    // Only reported. Matching still goes by ids, and a name is looked up only where its position
    // exists.
    out.lengthsDiffer = ids.size() != names.size();
    for (const QString& id : ids) {
        int position = -1;
        // Compared as text in QUuid's braced form, so a stored id in any other text form matches
        // nothing.
        for (int i = 0; i < offered.size(); ++i)
            if (offered[i].toString() == id) {
                position = i;
                break;
            }
        if (position >= 0) {
            out.positions.append(position);
            continue;
        }
        // The id's first position is used, so a missing id stored twice reports the same name
        // twice. An id past the end of names reports nothing.
        const qsizetype first = ids.indexOf(id);
        if (first >= 0 && first < names.size())
            out.missing.append(names[first]);
    }
    return out;
}

QString TSetupPreferences::plainPortName(const QString& rowText)
{
    // Example: "Synth [Piano]" gives "Synth", and text without " [" comes back whole.
    const qsizetype cut = rowText.indexOf(QStringLiteral(" ["));
    return cut < 0 ? rowText : rowText.left(cut);
}

QString uniqueComponentName(const QString& name, const QStringList& taken)
{
    if (!taken.contains(name))
        return name;
    // Example: with taken ["Mixer","Mixer 2"] and name "Mixer", the loop tries "Mixer 2" and then
    // returns "Mixer 3".
    for (int n = 2;; ++n) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}
