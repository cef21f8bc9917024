#pragma once
// The DPI a window or monitor shows at, and design sizes (at 96 DPI) in its device pixels. The
// system's per-window and per-monitor queries are looked up at run time: older systems have
// neither, and there the screen's DPI stands for every window.

#include <windows.h>

namespace platform {

inline constexpr UINT kDesignDpi = 96;

// The DPI of the monitor the window shows on (the system's, when it cannot tell).
UINT WindowDpi(HWND window);
// The DPI of a monitor (the system's, when it cannot tell).
UINT MonitorDpi(HMONITOR monitor);

// A length of the design in device pixels at dpi, rounded to the nearest.
inline int ByDpi(int design, UINT dpi) {
    return MulDiv(design, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}
// Device pixels at dpi as a length of the design, rounded to the nearest.
inline int DesignOf(int device, UINT dpi) {
    return MulDiv(device, static_cast<int>(kDesignDpi), static_cast<int>(dpi));
}
// The least length of the design that holds device pixels at dpi.
inline int DesignHolding(int device, UINT dpi) {
    return static_cast<int>((static_cast<long long>(device) * kDesignDpi + dpi - 1) / dpi);
}
// The window's outer rectangle for a client rectangle, with the frame's parts at dpi.
void FrameForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);
// The device pixels each way a frame pixel takes at dpi (see WholeScale).
int WholeScaleAt(UINT dpi);

} // namespace platform
