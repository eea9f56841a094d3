/*
 * Restores a minimised window to its earlier state, otherwise raises and activates it; minimised
 * windows never count as active.
 */
#include "TWindowActivation.h"

#include <QWidget>

void setWindowActive(QWidget* w)
{
    if (!w)
        return;
    if (w->isMinimized()) {
        // Qt keeps the maximised flag alongside the minimised one, so restoring returns to that
        // state.
        if (w->isMaximized())
            w->showMaximized();
        else
            w->showNormal();
    } else {
        w->activateWindow();
        w->raise();
    }
}

bool isWindowActive(QWidget* w)
{
    if (!w || w->isMinimized())
        return false;
    return w->isActiveWindow();
}
