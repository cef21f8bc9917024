/*
 * Each call forwards to user32 with the handle the window holds at that moment; Close sends its
 * message, so it returns only after the window procedure has handled it.
 */
#include "platform/forms/Window.h"

#include "platform/forms/win32/NativeWindow.h"
#include "platform/rtl/win32/Wide.h"

namespace platform {

bool Window::Visible() const {
    return IsWindowVisible(HandleOf(*this)) != FALSE;
}

void Window::Show() {
    ShowWindow(HandleOf(*this), SW_SHOW);
}

void Window::Hide() {
    ShowWindow(HandleOf(*this), SW_HIDE);
}

void Window::Close() {
    SendMessageW(HandleOf(*this), WM_CLOSE, 0, 0);
}

void Window::SetCaption(const std::string& caption) {
    SetWindowTextW(HandleOf(*this), Widen(caption).c_str());
}

} // namespace platform
