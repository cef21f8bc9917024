// The message filter on Win32: the loop's input messages are the old messages already, taken
// once from the queue and handed to the filter before dispatch. The activation messages are
// sent to the window, never posted, so a hook on the thread's sent messages hands them over;
// a sent message cannot be held back, so for those the filter's answer changes nothing.
#include "platform/forms/MessageFilter.h" // before windows.h: its codes are macros there

#include "MessageLoop.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

MessageHandler installedHandler;
HHOOK activationHook = nullptr;
// The windows whose first activation went by: that one was the window's own, sent to it as it
// appeared, and never counted.
std::vector<HWND> activatedOnce;
bool applicationDeactivated = false;

bool IsFilteredInput(UINT code) {
    switch (code) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return true;
    default:
        // The old mouse's moves and three buttons.
        return code >= WM_MOUSEMOVE && code <= WM_MBUTTONDBLCLK;
    }
}

bool Handle(HWND window, UINT code, WPARAM wParam, LPARAM lParam, DWORD time, POINT point) {
    Message msg{};
    msg.Window = window;
    msg.Code = static_cast<std::uint16_t>(code);
    msg.WParam = static_cast<std::uint16_t>(wParam & 0xFFFF);
    msg.LParam = static_cast<std::int32_t>(static_cast<std::uint32_t>(lParam & 0xFFFFFFFF));
    msg.Time = time;
    msg.Pt = {static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y)};
    // A copy: the handler may remove the filter while it runs.
    const MessageHandler handler = installedHandler;
    bool handled = false;
    handler(msg, handled);
    return handled;
}

bool ActivatedBefore(HWND window) {
    std::erase_if(activatedOnce, [](HWND known) { return IsWindow(known) == FALSE; });
    return std::find(activatedOnce.begin(), activatedOnce.end(), window) != activatedOnce.end();
}

// Whether an activation message counts, as the old filter saw them: a window's loss of the
// activation and its later activations; the application's loss of it, once.
bool CountsAsActivation(HWND window, UINT code, WPARAM wParam) {
    if (code == WM_ACTIVATEAPP) {
        // Every top-level window hears of it: the first tells.
        if (wParam != FALSE) {
            applicationDeactivated = false;
            return false;
        }
        if (applicationDeactivated) {
            return false;
        }
        applicationDeactivated = true;
        return true;
    }
    const bool activates = code == WM_ACTIVATE ? LOWORD(wParam) != WA_INACTIVE : wParam != FALSE;
    const bool before = ActivatedBefore(window);
    if (code == WM_ACTIVATE && !before) {
        activatedOnce.push_back(window);
    }
    return before || !activates;
}

LRESULT CALLBACK ActivationHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && installedHandler) {
        const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if ((sent.message == WM_ACTIVATE || sent.message == WM_ACTIVATEAPP ||
             sent.message == WM_NCACTIVATE) &&
            CountsAsActivation(sent.hwnd, sent.message, sent.wParam)) {
            POINT point{};
            const DWORD position = GetMessagePos();
            point.x = static_cast<short>(LOWORD(position));
            point.y = static_cast<short>(HIWORD(position));
            Handle(sent.hwnd, sent.message, sent.wParam, sent.lParam, GetTickCount(), point);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

bool FilterMessage(const MSG& message) {
    if (!installedHandler || !IsFilteredInput(message.message)) {
        return false;
    }
    return Handle(message.hwnd, message.message, message.wParam, message.lParam, message.time,
                  message.pt);
}

void SetMessageFilter(MessageHandler handler) {
    installedHandler = std::move(handler);
    if (installedHandler && activationHook == nullptr) {
        activationHook =
            SetWindowsHookExW(WH_CALLWNDPROC, ActivationHook, nullptr, GetCurrentThreadId());
    }
}

bool MessageFilterInstalled() {
    return static_cast<bool>(installedHandler);
}

} // namespace platform
