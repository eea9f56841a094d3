/*
 * Asks the X server directly, over Qt's XCB connection, for the size of a window Qt did not make.
 * Builds without XCB always answer none.
 */
#include "NS_NativeWindow.h"

#include <QGuiApplication>

#ifdef MW_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace NS_NativeWindow {

std::optional<QRect> contentBounds(WId id)
{
#ifdef MW_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !id)
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    // xcb allocates the reply with malloc, and it must be released with free(). A null reply means
    // the request failed.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(id)), nullptr);
    if (!reply)
        return std::nullopt;
    // Only the size is kept; the window's position is dropped.
    const QRect bounds(0, 0, reply->width, reply->height);
    std::free(reply);
    return bounds;
#else
    Q_UNUSED(id);
    return std::nullopt;
#endif
}

} // namespace NS_NativeWindow
