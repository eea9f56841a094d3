#pragma once
// What the window system says about a native window that Qt did not make.

#include <QRect>
#include <QWindow>

#include <optional>

namespace NS_NativeWindow {

// The current size of the native window `id` as (0, 0, width, height), asked of the X server;
// none where the platform gives no such answer (no X11, or the window is gone).
std::optional<QRect> contentBounds(WId id);

} // namespace NS_NativeWindow
