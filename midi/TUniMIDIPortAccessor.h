#pragma once
// The system port registry: fills the port tables from the platform's port list and
// gives every port an identity that survives restarts, renumbering and absence. Ports are
// recognised by display name; identities are kept in the preferences under
// "/preferences/SystemPorts/" ("Input/portNames", "Input/portIds", "Output/...").
// Stored entries are only ever appended, so a port that was away gets its old identity
// back; two ports of the same name take the stored identities of that name in order. On a
// refresh a port still at the same number under the same name keeps the identity it had,
// so a port of a shared name that goes away does not pass its identity to another.

#include "TMIDIPortAccessor.h"

#include <QSettings>

// What a refresh changed, per direction (0 input, 1 output): identity -> encoded name,
// as it is now (appeared) or as it was (vanished).
struct TSystemPortsChange
{
    QMap<QUuid, QString> appeared[TMIDIPortAccessor::kDirections];
    QMap<QUuid, QString> vanished[TMIDIPortAccessor::kDirections];
    // Present before and after under another number (identity -> encoded name now).
    QMap<QUuid, QString> moved[TMIDIPortAccessor::kDirections];

    bool isEmpty() const
    {
        return appeared[0].isEmpty() && appeared[1].isEmpty() && vanished[0].isEmpty()
            && vanished[1].isEmpty() && moved[0].isEmpty() && moved[1].isEmpty();
    }
};

class TUniMIDIPortAccessor : public TMIDIPortAccessor
{
public:
    static const char* const kInputMarker;  // "<[Inp]>"
    static const char* const kOutputMarker; // "<[Out]>"

    // Builds both tables, reading and rewriting the stored identities in the current
    // preferences location (taking them over from the older one on first use).
    void init();
    void init(QSettings& current, QSettings& older);

    // Reads the platform's port list again and rebuilds the tables (current preferences
    // location, or the given ones). Returns what changed; empty when the list could not be
    // read again (reload() false).
    TSystemPortsChange refresh();
    TSystemPortsChange refresh(QSettings& current, QSettings& older);

    // Reads the platform's list again for getNumPorts / identifierForIndex; false when this
    // list cannot (the default).
    virtual bool reload() { return false; }

    // The platform's port list; `index` is 0-based. An empty name skips the port.
    virtual int getNumPorts(int direction) const = 0;
    virtual QString identifierForIndex(int direction, int index) const = 0;
    // Another name the port at `index` was stored under by earlier versions (empty: none).
    // A stored identity found only under it is taken over and stored under the port's
    // name from then on.
    virtual QString alternateIdentifier(int /*direction*/, int /*index*/) const { return QString(); }

    // A platform name made fit for an encoded name: "Port #<index + 1>" when empty, and
    // ';' (the field separator) replaced by ','.
    static QString displayName(const QString& platformName, int index);

private:
    void initDirection(int direction, QSettings& current, QSettings& older);
};
