/*
 * Turns a JACK port's full name and aliases into a name that stays the same across sessions, and
 * holds the one process-wide JACK port directory, created on first use.
 */
#include "TJackPortNames.h"

#include <QRegularExpression>

namespace {

// a2jmidid: "a2j:<client> [<ALSA client number>] (capture|playback): <port>".
QString withoutBridgeNumber(const QString& name)
{
    static const QRegularExpression marker(QStringLiteral(R"(^(a2j:.*?) \[\d+\] (\((?:capture|playback)\): ))"));
    QString result = name;
    // The lazy group stops at the first marker, so "a2j:Keys [20] (capture): Keys MIDI 1" becomes
    // "a2j:Keys (capture): Keys MIDI 1"; a name without the marker comes back unchanged.
    return result.replace(marker, QStringLiteral("\\1 \\2"));
}

// Ports the server's ALSA bridge numbers by position: "<client>:midi_capture_<n>".
bool numberedByPosition(const QString& fullName)
{
    static const QRegularExpression positional(QStringLiteral(R"(:midi_(?:capture|playback)_\d+$)"));
    return positional.match(fullName).hasMatch();
}

} // namespace

QString jackStableName(const QString& fullName, const QStringList& aliases)
{
    // Only a position-numbered name is replaced: the first non-empty alias that is not itself
    // positional wins, otherwise the full name is kept.
    if (numberedByPosition(fullName))
        for (const QString& alias : aliases)
            if (!alias.isEmpty() && !numberedByPosition(alias))
                return withoutBridgeNumber(alias);
    return withoutBridgeNumber(fullName);
}

TPortDirectory& jackPortDirectory()
{
    static TPortDirectory directory;
    return directory;
}
