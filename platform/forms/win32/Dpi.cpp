/*
 * Finds the DPI of a window by falling through its own query, its monitor's and the screen's
 * device context, with 96 as the last resort. The newer system calls are looked up by name, so the
 * program still starts where they are missing. Each lookup, and the screen's DPI, is done once and
 * kept in a static.
 */
#include "platform/forms/win32/Dpi.h"

#include "platform/raster/Scaling.h"

namespace platform {

namespace {

// What the system gives all windows: the screen's device context.
UINT SystemDpi() {
    static const UINT dpi = [] {
        HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
        if (screen != nullptr) {
            ReleaseDC(nullptr, screen);
        }
        return value > 0 ? static_cast<UINT>(value) : kDesignDpi;
    }();
    return dpi;
}

// The cast checks nothing: Function must match the procedure's signature and calling convention.
// Null means the library or the name is missing.
template <class Function> Function Lookup(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (module == nullptr) {
        // Never freed, so the pointers callers keep stay valid.
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    // The usual cast of a looked-up procedure to its own type.
    return module != nullptr
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

} // namespace

UINT WindowDpi(HWND window) {
    using ForWindow = UINT(WINAPI*)(HWND);
    static const auto forWindow = Lookup<ForWindow>(L"user32.dll", "GetDpiForWindow");
    // Zero covers both a missing function and a failed query.
    const UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
    if (dpi != 0) {
        return dpi;
    }
    return window != nullptr ? MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY))
                             : SystemDpi();
}

UINT MonitorDpi(HMONITOR monitor) {
    // GetDpiForMonitor's MDT_EFFECTIVE_DPI.
    using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto forMonitor = Lookup<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    if (forMonitor != nullptr && monitor != nullptr && SUCCEEDED(forMonitor(monitor, 0, &x, &y)) &&
        x != 0) {
        return x;
    }
    return SystemDpi();
}

void FrameForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    using ForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto forDpi = Lookup<ForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (forDpi == nullptr || forDpi(&rect, style, FALSE, exStyle, dpi) == FALSE) {
        // This fallback ignores dpi and uses the system's own frame metrics.
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
}

int WholeScaleAt(UINT dpi) {
    // Divided as double: 144 DPI gives 1.5, not 1.
    return WholeScale(static_cast<double>(dpi) / kDesignDpi);
}

} // namespace platform
