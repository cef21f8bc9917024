/*
 * Passes showing, hiding, closing and the caption on to the window's Qt widget, with the caption's
 * bytes read as UTF-8.
 */
#include "platform/forms/Window.h"

#include "platform/forms/qt/NativeWindow.h"

namespace platform {

bool Window::Visible() const {
    return Native().Widget->isVisible();
}

void Window::Show() {
    Native().Widget->show();
}

void Window::Hide() {
    Native().Widget->hide();
}

void Window::Close() {
    Native().Widget->close();
}

void Window::SetCaption(const std::string& caption) {
    Native().Widget->setWindowTitle(QString::fromStdString(caption));
}

} // namespace platform
