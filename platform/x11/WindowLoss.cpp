#include "platform/x11/WindowLoss.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform {

namespace {

class DestroyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) {
            return false;
        }
        const xcb_window_t gone =
            reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        // A window Qt destroys loses its platform window first: only a window Qt still
        // holds was destroyed by someone else.
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->handle() != nullptr && window->winId() == gone) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                          Qt::QueuedConnection);
                break;
            }
        }
        return false; // Qt sees the event too
    }
};

} // namespace

void QuitWhenDestroyedFromOutside() {
    if (QCoreApplication::instance() == nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    static DestroyFilter filter; // lives as long as the program
    QCoreApplication::instance()->installNativeEventFilter(&filter);
}

} // namespace platform
