/*
 * Keeps editor sizes and stored geometries within the union of every screen's virtual geometry, so
 * no window comes out larger than the screens or entirely off them.
 */
#include "NS_EditorGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

QRect desktop()
{
    QRect area;
    for (QScreen* screen : QGuiApplication::screens())
        area = area.united(screen->virtualGeometry());
    // With no screens the union is empty, and a fixed area is used instead so that the clamps
    // below still have a non-empty range.
    return area.isEmpty() ? QRect(0, 0, 4096, 4096) : area;
}

} // namespace

namespace NS_EditorGeometry {

QSize pageSize(int width, int height)
{
    const QRect area = desktop();
    return QSize(std::clamp(width, 0, area.width()), std::clamp(height, 0, area.height()));
}

QRect onScreens(const QRect& stored)
{
    const QRect area = desktop();
    // The extent is computed in 64 bits. For QRect(0, 0, 10, 5), right() is 9, so 9 - 0 + 1 = 10.
    // A rect whose right edge lies before its left edge gives zero or less, and the result is
    // empty.
    const qint64 width = qint64(stored.right()) - stored.left() + 1;
    const qint64 height = qint64(stored.bottom()) - stored.top() + 1;
    if (width <= 0 || height <= 0)
        return QRect();
    const int w = int(std::min<qint64>(width, area.width()));
    const int h = int(std::min<qint64>(height, area.height()));
    // The left edge may go as far left as area.left() - w + 1, leaving one column visible. With
    // area 0..1919 and w = 800, x runs from -799 to 1919. The top edge always stays on the
    // screens.
    const int x = int(std::clamp<qint64>(stored.left(), qint64(area.left()) - w + 1, area.right()));
    const int y = int(std::clamp<qint64>(stored.top(), area.top(), area.bottom()));
    return QRect(x, y, w, h);
}

} // namespace NS_EditorGeometry
