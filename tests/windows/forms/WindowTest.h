#pragma once
// What the Win32 form tests share: whether there is a desktop to show windows on, the pixels
// a window shows (read back from the screen), and a run of the messages waiting.

#include "platform/rtl/Colour.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wintest {

// Whether windows show anywhere: Wine without an X display still makes them, but shows them
// nowhere.
inline bool HaveDesktop() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    const char* display = std::getenv("DISPLAY");
    if (wine && (display == nullptr || *display == '\0')) {
        return false;
    }
    return GetSystemMetrics(SM_CXSCREEN) > 0;
}

// Shows a window without activating it: Wine without a window manager then leaves it to us, and
// does not wait two seconds for the manager each time it hides.
inline void ShowQuietly(HWND window) {
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

// A borderless window of the system's static class as a host, shown, client width x height.
inline HWND MakeHost(int width, int height) {
    HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowQuietly(host);
    return host;
}

// Dispatches what waits in the queue, paints included.
inline void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The client pixels of window, width x height from its top left, as Colour values: what the
// screen shows there, copied into a DIB section of our own.
inline std::vector<platform::Colour> ClientPixels(HWND window, int width, int height) {
    std::vector<platform::Colour> pixels(static_cast<std::size_t>(width) * height, 0);
    HDC windowDc = GetDC(window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(windowDc);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = platform::FromArgb(words[i]);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    ReleaseDC(window, windowDc);
    return pixels;
}

} // namespace wintest
