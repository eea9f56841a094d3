/*
 * Writes the warning for a component call that threw. An empty component name is shown as
 * "(unnamed)", and the exception text is added only when there is one.
 */
#include "KAVCallGuard.h"

#include <QtDebug>

namespace NS_KAVCallGuard {

void reportException(const QString& component, const char* call, const char* what)
{
    const QString name = component.isEmpty() ? QStringLiteral("(unnamed)") : component;
    if (what)
        qWarning("Component \"%s\" threw an exception in %s (%s); the call counts as failed.",
                 qPrintable(name), call, what);
    else
        qWarning("Component \"%s\" threw an exception in %s; the call counts as failed.",
                 qPrintable(name), call);
}

} // namespace NS_KAVCallGuard
