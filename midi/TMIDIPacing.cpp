/*
 * Converts a port's byte rate to and from its preference text and a display label; rate() clamps
 * values outside [kMinRate, kMaxRate], while fromSetting() rejects them.
 */
#include "TMIDIPacing.h"

#include <algorithm>

const char* const TMIDIPacing::kDinText = "DIN MIDI";
const char* const TMIDIPacing::kUnlimitedText = "USB, no limit";

TMIDIPacing TMIDIPacing::rate(int bytesPerSecond)
{
    return TMIDIPacing{std::clamp(bytesPerSecond, kMinRate, kMaxRate)};
}

QString TMIDIPacing::toSetting() const
{
    if (!limited())
        return QString::fromLatin1(kUnlimitedText);
    // A stored 3125 is written as the DIN text rather than as a number.
    if (isDin())
        return QString::fromLatin1(kDinText);
    return QString::number(bytesPerSecond);
}

TMIDIPacing TMIDIPacing::fromSetting(const QString& text, bool* ok)
{
    const QString value = text.trimmed();
    bool good = true;
    TMIDIPacing pacing;
    // Trimmed, case-insensitive match, so " din midi " reads as DIN.
    if (value.compare(QLatin1String(kDinText), Qt::CaseInsensitive) == 0) {
        pacing = din();
    } else if (value.compare(QLatin1String(kUnlimitedText), Qt::CaseInsensitive) == 0) {
        pacing = unlimited();
    } else {
        const int number = value.toInt(&good);
        good = good && number >= kMinRate && number <= kMaxRate;
        // A bad or out-of-range number, such as 50 or "fast", gives DIN with ok false.
        pacing = good ? TMIDIPacing{number} : din();
    }
    if (ok)
        *ok = good;
    return pacing;
}

QString TMIDIPacing::label() const
{
    if (!limited())
        return QString::fromLatin1(kUnlimitedText);
    if (isDin())
        return QStringLiteral("%1 (%2 bytes/s)").arg(QLatin1String(kDinText)).arg(kDinRate);
    return QStringLiteral("%1 bytes/s").arg(bytesPerSecond);
}
