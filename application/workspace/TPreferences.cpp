/*
 * Keeps one process-wide product name, with a built-in default, and opens per-user settings in the
 * platform's native format under it. Each open uses whatever name is set at that moment.
 */
#include "TPreferences.h"

namespace NS_Utilities {

namespace {
QString& product()
{
    // A function-local static, so the name exists before the first call from any caller.
    static QString s_product = QStringLiteral("MW2");
    return s_product;
}
} // namespace

void setPreferencesProduct(const QString& name)
{
    product() = name;
}

QString preferencesProduct()
{
    return product();
}

std::unique_ptr<QSettings> openPreferences()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Velmar"), product());
}

} // namespace NS_Utilities
