#pragma once
// What the dialog's tests share: the rules' dialog with one control of each kind, the messages of a
// loop of their own, and real input through the system.

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/forms/win32/Win32Dialog.h"
#include "tests/support/ControlRules.h"

#include <windows.h>

#include <functional>
#include <string>

namespace dialogtest {

using controlrules::Form;

// Whether windows can be made here: none without a display.
inline bool HaveWindows() {
    Form form;
    return platform::HandleOf(form) != nullptr;
}

// Dispatches what comes for about ms milliseconds, or until done.
inline void Pump(int ms, const std::function<bool()>& done = {}) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done && done()) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Shows the dialog in front, active, and lets it settle.
inline void ShowActive(platform::Dialog& dialog) {
    dialog.Show();
    HWND window = platform::HandleOf(dialog);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    Pump(300, [window] { return GetActiveWindow() == window; });
    Pump(50);
}

// A key pressed and released, as the keyboard sends it, to the focused window.
inline void PressKey(WORD key, bool shift = false) {
    INPUT inputs[4]{};
    int count = 0;
    const auto add = [&](WORD code, bool up) {
        inputs[count].type = INPUT_KEYBOARD;
        inputs[count].ki.wVk = code;
        inputs[count].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ++count;
    };
    if (shift) {
        add(VK_SHIFT, false);
    }
    add(key, false);
    add(key, true);
    if (shift) {
        add(VK_SHIFT, true);
    }
    SendInput(static_cast<UINT>(count), inputs, sizeof(INPUT));
    Pump(150);
}

// A click of the left button at a point of a window's client area, as the mouse sends it.
inline void ClickAt(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    const int width = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT inputs[3]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = static_cast<LONG>((point.x * 65535 + width / 2) / width);
        input.mi.dy = static_cast<LONG>((point.y * 65535 + height / 2) / height);
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, inputs, sizeof(INPUT));
    Pump(200);
}

// A control's rectangle in its dialog's client area, from the window system.
inline RECT ClientRectOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

} // namespace dialogtest
