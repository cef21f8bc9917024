#pragma once
// The Win32 side of the dialog and its controls: private to platform/forms and to the tests
// that must act as the window system does (a key press, a click on a scroll bar's arrow).
//
// Each control keeps its own state (position, check, items, caption, bounds) and mirrors it
// into its window. Without a display there are no windows at all, and the controls still work
// as the settings store that the headless renderer reads.

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/win32/Dpi.h"
#include "platform/forms/win32/NativeWindow.h"

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

struct NativeDialog;

struct NativeControl {
    explicit NativeControl(Control& owner) : Owner(owner) {}
    virtual ~NativeControl() = default;
    NativeControl(const NativeControl&) = delete;
    NativeControl& operator=(const NativeControl&) = delete;

    Control& Owner;
    HWND Handle = nullptr; // null without a display
    // The control class's own procedure, behind the dialog's keys; null for our own classes.
    WNDPROC ClassProcedure = nullptr;
    // Whether Tab stops at it.
    bool TakesFocus = false;
    RECT Bounds{}; // in the dialog's client area, at the design's 96 DPI
    bool Enabled = true;
    const NativeDialog* Parent = nullptr;

    // Bounds in the window's device pixels, at the dialog's DPI.
    RECT DeviceBounds() const;
    // Places the window at Bounds.
    virtual void Place();
    // The font of its text, at the dialog's DPI.
    virtual HFONT Font() const;
    // Sizes taken from its text, taken again in the fonts of a new DPI.
    virtual void Refit() {}
    // WM_COMMAND's notification code.
    virtual void Command(WORD /*code*/) {}
    // WM_HSCROLL's request.
    virtual void Scroll(WORD /*request*/) {}
    // Whether the control wants Escape for itself now (an open drop-down list does).
    virtual bool KeepsEscape() const { return false; }
    // Enter on the focused control: true when it took the key (a push button presses).
    virtual bool Enter() { return false; }
    // The text colour on an enabled control, CLR_INVALID for the system's.
    COLORREF TextColour = CLR_INVALID;
};

struct NativeDialog {
    HWND Window = nullptr; // null without a display
    HFONT Font = nullptr;
    HFONT BoldFont = nullptr;
    // The DPI of the monitor it shows on, which sizes its layout and fonts.
    UINT Dpi = kDesignDpi;
    // The client size asked for, at the design's 96 DPI, which a dialog without a window keeps.
    int ClientWidth = 0;
    int ClientHeight = 0;
    // Every control, in Tab's order; those that take no focus are passed over.
    std::vector<Control*> TabChain;
    // The control to focus when the dialog is next activated.
    HWND FocusOnActivation = nullptr;
    // The program's show is under way: the show handler runs once the window is visible.
    bool ShowPending = false;
    // The owner that the dialog disabled while it shows, and enables again when it hides.
    HWND DisabledOwner = nullptr;

    void ReleaseOwner();

    // A length of the design in the window's device pixels.
    int Scaled(int design) const { return ByDpi(design, Dpi); }
    // Fonts, controls and the client size for a new DPI; the window itself is the caller's to
    // place.
    void SetDpi(UINT dpi);
    // The window's outer size for the client size asked for, at dpi.
    SIZE FrameSize(UINT dpi) const;

    // Moves the focus to the next (or previous) control that can take it, after the focused
    // one.
    void Tab(bool backwards);
    // Focuses the first control that can take the focus after position at in the chain (or
    // before it), wrapping round; false when none can.
    bool FocusFrom(int at, bool backwards);

    // The dialog's handlers, for its window's messages.
    static void Show(Dialog& dialog) { dialog.OnShow(); }
    static void Paint(Dialog& dialog) { dialog.OnPaint(); }
    static void Close(Dialog& dialog) { dialog.OnClose(); }
    static void Cancel(Dialog& dialog) { dialog.Cancel(); }
};

inline HWND HandleOf(const Control& control) {
    return control.Native().Handle;
}

// The procedure behind every control that takes the focus: Tab and Escape go to the dialog,
// Enter to the control (Enter), the rest to the control's own class.
LRESULT CALLBACK ControlKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
