/*
 * Follows a window that another program owns, by selecting events on it over Qt's connection and
 * turning the raw events into signals. Watch is the only way to make an object: it selects the
 * events, reads the first size and installs the object as a native event filter. From then on
 * nativeEventFilter keeps the size current and emits from within Qt's event dispatch, until the
 * destructor takes the filter out.
 */
#include "platform/x11/X11Host.h"

#include "platform/x11/X11Presenter.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

std::unique_ptr<X11Host> X11Host::Watch(std::uint32_t window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        return nullptr;
    }
    // Our own interest in the window, beside its owner's: its size, exposures and end.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
    // Checked, so that a window that does not exist is noticed here. The events are selected
    // before the size is read: a resize between the two still arrives as an event.
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    xcb_get_geometry_reply_t* geometry =
        error == nullptr
            ? xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)
            : nullptr;
    std::free(error);
    if (geometry == nullptr) {
        return nullptr;
    }
    std::unique_ptr<X11Host> host(new X11Host(window, QSize(geometry->width, geometry->height)));
    std::free(geometry);
    QCoreApplication::instance()->installNativeEventFilter(host.get());
    return host;
}

X11Host::~X11Host() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool X11Host::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        const QSize size(configure->width, configure->height);
        // A mere move sends this event too, so an unchanged size emits nothing.
        if (configure->window == window_ && size != size_) {
            size_ = size;
            emit Resized(size);
        }
        break;
    }
    case XCB_EXPOSE: {
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (expose->window == window_) {
            emit Exposed(QRect(expose->x, expose->y, expose->width, expose->height));
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroy->window == window_) {
            emit Destroyed();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace platform
