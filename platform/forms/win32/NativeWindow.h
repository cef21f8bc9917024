#pragma once
// The Win32 backend's side of a platform window: its window handle. For the backend's own
// files and for tests that must act as the window system does.

#include "platform/forms/Window.h"

#include <windows.h>

namespace platform {

class NativeWindow {
public:
    HWND Handle = nullptr;
};

inline HWND HandleOf(const Window& window) {
    return window.Native().Handle;
}

} // namespace platform
