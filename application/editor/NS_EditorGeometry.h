#pragma once
// Sizes and places for editor windows that come from outside: a page's preferred size and a
// geometry read back from a document. Neither may make a window that no screen can show.

#include <QRect>
#include <QSize>

namespace NS_EditorGeometry {

// The page's preferred size with each dimension kept between 0 and the screens' extent.
QSize pageSize(int width, int height);

// `stored` itself when it lies on the screens; otherwise cut to the screens' extent and
// moved so that part of it stays visible. Width and height are worked out without overflow.
QRect onScreens(const QRect& stored);

} // namespace NS_EditorGeometry
