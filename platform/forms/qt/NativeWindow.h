#pragma once
// The Qt backend's side of a platform window: the widget that stands for it. For the
// backend's own files and for tests that must act as the window system does.

#include "platform/forms/Window.h"

#include <QWidget>

namespace platform {

class NativeWindow {
public:
    explicit NativeWindow(QWidget* widget) : Widget(widget) {}
    QWidget* const Widget;
};

inline QWidget* WidgetOf(const Window& window) {
    return window.Native().Widget;
}

} // namespace platform
