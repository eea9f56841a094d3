/*
 * Keeps each output port's pacing in the preferences under a key built from the port identity. The
 * overloads without a QSettings open the current preferences location and pass it to the overloads
 * that take one.
 */
#include "TMIDIPortSpeeds.h"

#include "TMIDIPortSettings.h"

QString TMIDIPortSpeeds::key(const QUuid& port)
{
    return QStringLiteral("/preferences/SystemPorts/Output/portSpeeds/")
           + port.toString(QUuid::WithoutBraces);
}

TMIDIPacing TMIDIPortSpeeds::load(QSettings& settings, const QUuid& port)
{
    if (port.isNull())
        return TMIDIPacing::din();
    const QVariant value = settings.value(key(port));
    if (!value.isValid())
        return TMIDIPacing::din();
    bool ok = false;
    const TMIDIPacing pacing = TMIDIPacing::fromSetting(value.toString(), &ok);
    // An unreadable value is only logged; the pacing that fromSetting produced is returned as it
    // is.
    if (!ok)
        qWarning("MIDI: unreadable speed \"%s\" for output port %s; using %s",
                 qPrintable(value.toString()), qPrintable(port.toString()), TMIDIPacing::kDinText);
    return pacing;
}

void TMIDIPortSpeeds::store(QSettings& settings, const QUuid& port, const TMIDIPacing& pacing)
{
    if (port.isNull())
        return;
    // Storing DIN removes the entry, so no entry and DIN stay the same thing, and load's DIN
    // default reads it back unchanged.
    if (pacing == TMIDIPacing::din())
        settings.remove(key(port));
    else
        settings.setValue(key(port), pacing.toSetting());
}

TMIDIPacing TMIDIPortSpeeds::load(const QUuid& port)
{
    return load(*NS_Utilities::setNewPath(), port);
}

void TMIDIPortSpeeds::store(const QUuid& port, const TMIDIPacing& pacing)
{
    const auto settings = NS_Utilities::setNewPath();
    store(*settings, port, pacing);
    // sync writes the change out before returning instead of leaving it to a later flush.
    settings->sync();
}
