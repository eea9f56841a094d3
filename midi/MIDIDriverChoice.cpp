/*
 * Decides which MIDI service the process uses. A value from the environment variable wins, then
 * the service stored in the preferences, then an automatic probe of the machine. Each result
 * carries a reason, and rejected options are prefixed to it, so description() can explain the
 * outcome. The probes come in as TMIDIDriverProbes, so the decision can run with other probe
 * functions. MIDIDriverInUse makes the decision once and keeps it.
 */
#include "MIDIDriverChoice.h"

#include "TMIDIPortSettings.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#if MW_HAVE_JACK
#include "TJackPorts.h"
#endif

namespace {

// Build flags become constants, so the choice code compiles the same way when either service is
// left out.
constexpr bool kHaveAlsa =
#if MW_HAVE_ALSA
    true;
#else
    false;
#endif
constexpr bool kHaveJack =
#if MW_HAVE_JACK
    true;
#else
    false;
#endif

TMIDIDriverChoice automaticChoice(const TMIDIDriverProbes& probes)
{
    // An unset probe counts as failing. ALSA is tried first, so it wins when both are available.
    if (kHaveAlsa && probes.alsaOpens && probes.alsaOpens())
        return {TMIDIDriverKind::Alsa, QStringLiteral("/dev/snd/seq is available")};
    if (kHaveJack && probes.jackAnswers && probes.jackAnswers())
        return {TMIDIDriverKind::Jack,
                QStringLiteral("no ALSA sequencer; a JACK server is running")};
    return {TMIDIDriverKind::Virtual,
            QStringLiteral("no ALSA sequencer and no running JACK server: only built-in ports")};
}

} // namespace

QString TMIDIDriverChoice::name() const
{
    switch (kind) {
    case TMIDIDriverKind::Alsa:
        return QStringLiteral("ALSA sequencer");
    case TMIDIDriverKind::Jack:
        return QStringLiteral("JACK");
    case TMIDIDriverKind::Virtual:
        break;
    }
    // Placed after the switch, so any kind not handled above also gets the virtual name.
    return QStringLiteral("virtual MIDI service");
}

QString TMIDIDriverChoice::description() const
{
    return QStringLiteral("MIDI: %1 (%2)").arg(name(), reason);
}

TMIDIDriverProbes systemMIDIDriverProbes()
{
    TMIDIDriverProbes probes;
    probes.alsaOpens = [] {
        // Opening the device is the whole test: the descriptor is closed at once, and O_NONBLOCK
        // keeps the probe from waiting on a busy device.
        const int fd = ::open("/dev/snd/seq", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    };
    probes.jackAnswers = [] {
#if MW_HAVE_JACK
        jack_client_t* client = openJackClient("Mixwarden probe");
        if (!client)
            return false;
        closeJackClient(client);
        return true;
#else
        return false;
#endif
    };
    return probes;
}

QString midiServiceSetting(TMIDIDriverKind kind)
{
    switch (kind) {
    case TMIDIDriverKind::Alsa:
        return QStringLiteral("alsa");
    case TMIDIDriverKind::Jack:
        return QStringLiteral("jack");
    case TMIDIDriverKind::Virtual:
        break;
    }
    return QStringLiteral("virtual");
}

QString storedMIDIService()
{
    // Trimmed and lower-cased, so " ALSA " in the preferences matches "alsa".
    return NS_Utilities::setNewPath()->value(QLatin1String(kMIDIServiceKey)).toString().trimmed().toLower();
}

void storeMIDIService(const QString& service)
{
    const auto settings = NS_Utilities::setNewPath();
    const QString value = service.trimmed().toLower();
    // Automatic is stored as the key's absence, not as an empty value.
    if (value.isEmpty())
        settings->remove(QLatin1String(kMIDIServiceKey));
    else
        settings->setValue(QLatin1String(kMIDIServiceKey), value);
    // The value is flushed at once, although it only takes effect at the next start.
    settings->sync();
}

namespace {

// The service chosen in the preferences, or the automatic choice when it cannot be had.
TMIDIDriverChoice preferredChoice(const QString& preferred, const TMIDIDriverProbes& probes)
{
    const QString value = preferred.trimmed().toLower();
    if (value.isEmpty())
        return automaticChoice(probes);
    const QString chosen = QStringLiteral("chosen in the program");
    if (value == QLatin1String("virtual"))
        return {TMIDIDriverKind::Virtual, chosen};
    // A chosen JACK is kept without a running server; only the reason mentions it.
    if (value == QLatin1String("jack") && kHaveJack) {
        const bool running = probes.jackAnswers && probes.jackAnswers();
        return {TMIDIDriverKind::Jack,
                running ? chosen
                        : chosen + QStringLiteral("; no JACK server is running yet, it is joined when one starts")};
    }
    if (value == QLatin1String("alsa") && kHaveAlsa) {
        if (probes.alsaOpens && probes.alsaOpens())
            return {TMIDIDriverKind::Alsa, chosen};
        // A chosen ALSA that does not open falls back to the automatic choice, and the failure is
        // prefixed to its reason.
        TMIDIDriverChoice choice = automaticChoice(probes);
        choice.reason = QStringLiteral("the ALSA sequencer chosen in the program is not available; ") + choice.reason;
        return choice;
    }
    TMIDIDriverChoice choice = automaticChoice(probes);
    // known separates a real service missing from this build from an unrecognised value. For
    // example, "jack" without JACK gives "the jack service chosen in the program is not built in;
    // " followed by the automatic reason.
    const bool known = value == QLatin1String("alsa") || value == QLatin1String("jack");
    choice.reason = (known ? QStringLiteral("the %1 service chosen in the program is not built in; ")
                           : QStringLiteral("unknown MIDI service \"%1\" in the preferences; "))
                        .arg(value)
                    + choice.reason;
    return choice;
}

} // namespace

TMIDIDriverChoice chooseMIDIDriver(const QString& requested, const TMIDIDriverProbes& probes)
{
    return chooseMIDIDriver(requested, QString(), probes);
}

TMIDIDriverChoice chooseMIDIDriver(const QString& requested, const QString& preferred,
                                   const TMIDIDriverProbes& probes)
{
    const QString value = requested.trimmed().toLower();
    if (value.isEmpty())
        return preferredChoice(preferred, probes);

    const QString forced = QStringLiteral("set by %1=%2").arg(QLatin1String(kMIDIDriverVariable), value);
    // A forced value is taken without probing: alsa is used even when /dev/snd/seq does not open.
    if (value == QLatin1String("virtual"))
        return {TMIDIDriverKind::Virtual, forced};
    if (value == QLatin1String("alsa") && kHaveAlsa)
        return {TMIDIDriverKind::Alsa, forced};
    if (value == QLatin1String("jack") && kHaveJack)
        return {TMIDIDriverKind::Jack, forced};

    TMIDIDriverChoice choice = preferredChoice(preferred, probes);
    const bool known = value == QLatin1String("alsa") || value == QLatin1String("jack");
    choice.reason = (known ? QStringLiteral("%1=%2 is not built in; ")
                           : QStringLiteral("%1=%2 is not alsa, jack or virtual; "))
                        .arg(QLatin1String(kMIDIDriverVariable), requested.trimmed())
                    + choice.reason;
    return choice;
}

const TMIDIDriverChoice& MIDIDriverInUse()
{
    // A function-local static is computed on the first call only, so later changes to the
    // environment or preferences take effect only after a restart.
    static const TMIDIDriverChoice choice = [] {
        const QString requested = qEnvironmentVariable(kMIDIDriverVariable);
        TMIDIDriverChoice c = chooseMIDIDriver(requested, storedMIDIService(), systemMIDIDriverProbes());
        // Warns only when the variable was set but not honoured, detected by the missing "set by"
        // prefix that forced choices carry.
        if (!requested.trimmed().isEmpty() && !c.reason.startsWith(QLatin1String("set by")))
            qWarning("%s", qPrintable(c.description()));
        return c;
    }();
    return choice;
}
