// The covers on Win32: a black, borderless, topmost window over every monitor but the saver's.
// A hidden window of ours hears of every change of the displays (WM_DISPLAYCHANGE goes to
// every top-level window) and covers the monitors anew.
#include "platform/forms/ScreenCovers.h"

#include "MessageLoop.h"
#include "platform/forms/Window.h"
#include "platform/forms/win32/NativeWindow.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr wchar_t kWatcherClassName[] = L"OrlixssScreens";
// Posted to the watcher: the displays have settled, the saver is to be placed again.
constexpr UINT kPlaceSaver = WM_APP + 1;

struct Monitor {
    HMONITOR Handle;
    RECT Rect;
};

struct Covers {
    HWND Saver = nullptr;
    Monitor SaverMonitor{};
    std::vector<HWND> Windows;
    HWND Watcher = nullptr;
    std::function<void()> PlaceSaver;
    std::function<void()> ScreensChanged;
};
Covers covers;

LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE; // a click on a cover leaves the saver active
    case WM_SETCURSOR:
        SetCursor(nullptr); // the saver's cursor is hidden over every monitor
        return TRUE;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void ReCover();

LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DISPLAYCHANGE) {
        if (covers.ScreensChanged) {
            covers.ScreensChanged(); // before the input queued behind the change
        }
        // After the broadcast: every window hears of the change first.
        PostMessageW(window, kPlaceSaver, 0, 0);
        return 0;
    }
    if (message == kPlaceSaver) {
        ReCover();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClasses() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    WNDCLASSW windowClass{};
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpfnWndProc = CoverProc;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kCoverClassName;
    RegisterClassW(&windowClass);
    windowClass.lpfnWndProc = WatcherProc;
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = kWatcherClassName;
    RegisterClassW(&windowClass);
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC /*dc*/, LPRECT rect, LPARAM list) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back({monitor, *rect});
    return TRUE;
}

std::vector<Monitor> Monitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

Monitor MonitorOf(HWND window) {
    HMONITOR handle = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(handle, &info);
    return {handle, info.rcMonitor};
}

// Input on a cover may be what ends the saver: the window hides now and goes once its
// message is done.
void DropCover(HWND window) {
    ShowWindow(window, SW_HIDE);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

void DropCovers() {
    for (HWND window : covers.Windows) {
        DropCover(window);
    }
    covers.Windows.clear();
}

// Covers every monitor but the saver's.
void CoverMonitors() {
    for (const Monitor& monitor : Monitors()) {
        if (monitor.Handle == covers.SaverMonitor.Handle) {
            continue;
        }
        const RECT& r = monitor.Rect;
        HWND window =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kCoverClassName,
                            L"", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr) {
            ShowWindow(window, SW_SHOWNOACTIVATE);
            covers.Windows.push_back(window);
        }
    }
}

void ReCover() {
    if (covers.Saver == nullptr) {
        return;
    }
    const std::vector<Monitor> monitors = Monitors();
    const bool saverStays =
        std::any_of(monitors.begin(), monitors.end(), [](const Monitor& monitor) {
            return monitor.Handle == covers.SaverMonitor.Handle &&
                   EqualRect(&monitor.Rect, &covers.SaverMonitor.Rect) != FALSE;
        });
    DropCovers();
    if (!saverStays && covers.PlaceSaver) {
        // Its monitor went or moved: the saver is placed again, and then tells us where.
        covers.SaverMonitor = {};
        const std::function<void()> place = covers.PlaceSaver;
        place();
        if (covers.Saver == nullptr || !covers.Windows.empty()) {
            return; // ended, or SaverMovedTo covered the rest
        }
    }
    CoverMonitors();
}

} // namespace

void CoverOtherScreens(const Window& saver, std::function<void()> placeSaver,
                       std::function<void()> screensChanged) {
    RemoveCovers();
    HWND window = HandleOf(saver);
    // A form that does not show (one rendered headless) covers nothing.
    if (window == nullptr || IsWindowVisible(window) == FALSE) {
        return;
    }
    RegisterClasses();
    covers.Saver = window;
    covers.SaverMonitor = MonitorOf(window);
    covers.PlaceSaver = std::move(placeSaver);
    covers.ScreensChanged = std::move(screensChanged);
    covers.Watcher = CreateWindowExW(WS_EX_TOOLWINDOW, kWatcherClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    CoverMonitors();
}

void SaverMovedTo(const Window& saver) {
    if (covers.Saver == nullptr) {
        return;
    }
    covers.Saver = HandleOf(saver);
    const Monitor now = MonitorOf(covers.Saver);
    if (now.Handle != covers.SaverMonitor.Handle || covers.Windows.empty()) {
        covers.SaverMonitor = now;
        DropCovers();
        CoverMonitors();
    }
}

void RemoveCovers() {
    DropCovers();
    if (covers.Watcher != nullptr) {
        DropCover(std::exchange(covers.Watcher, nullptr));
    }
    covers.Saver = nullptr;
    covers.SaverMonitor = {};
    covers.PlaceSaver = nullptr;
    covers.ScreensChanged = nullptr;
}

} // namespace platform
