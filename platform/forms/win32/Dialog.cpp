#include "platform/forms/Dialog.h"

#include "MessageLoop.h"
#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/forms/win32/Win32Dialog.h"
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr wchar_t kDialogClass[] = L"OrlixssDialog";
// SetClientSize reckons the frame from these same two styles, so they have to stay the ones the
// window is made with.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The old "System" font's size, 13 pixels at 96 DPI, in the sans-serif face of the classic
// dialogs, without anti-aliasing.
HFONT MakeFont(bool bold, UINT dpi) {
    return CreateFontW(-ByDpi(13, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

// Null until WM_NCCREATE has stored the pointer, and again once the destructor has cleared it.
Dialog* DialogOf(HWND window) {
    return reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

NativeControl* ControlOf(HWND window) {
    return window != nullptr
               ? reinterpret_cast<NativeControl*>(GetWindowLongPtrW(window, GWLP_USERDATA))
               : nullptr;
}

// Centred on the primary monitor's work area, the frame included.
void Centre(HWND window) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // A window 300 wide in a work area from 0 to 1000 goes to 0 + (1000 - 300) / 2 = 350.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window's client area in device pixels.
RECT DeviceClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return client;
}

bool IsChildOf(HWND dialog, HWND window) {
    return window != nullptr && dialog != nullptr && IsChild(dialog, window) != FALSE;
}

// At an activation the focus goes to the control that had it, or was given it while the
// dialog was inactive, else to the first that can take it; with none, the dialog keeps it.
void FocusOnActivation(NativeDialog& native) {
    HWND target = native.FocusOnActivation;
    // The handle was stored earlier, and its control may have been disabled or hidden since.
    if (IsChildOf(native.Window, target) && IsWindowEnabled(target) && IsWindowVisible(target)) {
        SetFocus(target);
        return;
    }
    // -1 is the place before the first control, so the search begins at index 0.
    native.FocusFrom(-1, false);
}

// While the dialog shows, its owner takes no input, as a modal dialog's does not; an owner
// that was disabled already is left so.
void HoldOwner(NativeDialog& native) {
    const HWND owner = GetWindow(native.Window, GW_OWNER);
    if (owner == native.DisabledOwner || owner == nullptr || IsWindowEnabled(owner) == FALSE) {
        return;
    }
    native.ReleaseOwner();
    EnableWindow(owner, FALSE);
    native.DisabledOwner = owner;
}

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    Dialog* dialog = DialogOf(window);
    if (dialog == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    NativeDialog& native = dialog->Backend();
    switch (message) {
    case WM_COMMAND:
        if (NativeControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
            control->Command(HIWORD(wParam));
        }
        return 0;
    case WM_HSCROLL:
        if (NativeControl* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
            control->Scroll(LOWORD(wParam));
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        const LRESULT brush = DefWindowProcW(window, message, wParam, lParam);
        const NativeControl* control = ControlOf(reinterpret_cast<HWND>(lParam));
        if (control != nullptr && control->TextColour != CLR_INVALID && control->Enabled) {
            SetTextColor(reinterpret_cast<HDC>(wParam), control->TextColour);
        }
        return brush;
    }
    case WM_SHOWWINDOW:
        // The program's show, not an owner's restore.
        if (wParam != FALSE && lParam == 0 && !IsWindowVisible(window)) {
            Centre(window);
            native.ShowPending = true;
            // Focus rectangles from the start, as the Tab key would show them.
            SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
            HoldOwner(native);
        } else if (wParam == FALSE && lParam == 0) {
            // Before the hide, so that the activation goes back to the owner.
            native.ReleaseOwner();
        }
        break;
    case WM_DESTROY:
        native.ReleaseOwner();
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if ((position->flags & SWP_SHOWWINDOW) != 0 && native.ShowPending) {
            native.ShowPending = false;
            RunHandler([dialog] { NativeDialog::Show(*dialog); });
        }
        break;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = GetFocus(); IsChildOf(window, focus)) {
                native.FocusOnActivation = focus;
            }
        } else if (HIWORD(wParam) == 0) { // not minimised
            FocusOnActivation(native);
        }
        return 0;
    case WM_SETFOCUS:
        // The focus belongs on a control.
        FocusOnActivation(native);
        return 0;
    case WM_KEYDOWN:
        // With no control focused.
        if (wParam == VK_ESCAPE) {
            RunHandler([dialog] { NativeDialog::Cancel(*dialog); });
            return 0;
        }
        if (wParam == VK_TAB) {
            native.Tab(GetKeyState(VK_SHIFT) < 0);
            return 0;
        }
        break;
    case WM_GETDPISCALEDSIZE: {
        // The size the design takes at the new DPI, rather than the system's linear guess.
        *reinterpret_cast<SIZE*>(lParam) = native.FrameSize(static_cast<UINT>(wParam));
        return TRUE;
    }
    case WM_DPICHANGED: {
        // On a monitor of another DPI: the layout at that DPI, in the rectangle the system
        // suggests (which keeps it where it is and of the size above).
        native.SetDpi(LOWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_PAINT:
        RunHandler([dialog] { NativeDialog::Paint(*dialog); });
        break;
    case WM_CLOSE:
        RunHandler([dialog] { NativeDialog::Close(*dialog); });
        ShowWindow(window, SW_HIDE);
        WindowClosed(*dialog); // the main form's, or the last window's, ends the program
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterDialogClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = DialogProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // The program's icon, for the task bar and Alt+Tab; the system's without one.
        windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kDialogClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

void NativeDialog::ReleaseOwner() {
    if (const HWND owner = std::exchange(DisabledOwner, nullptr); IsWindow(owner) != FALSE) {
        EnableWindow(owner, TRUE);
    }
}

void NativeDialog::Tab(bool backwards) {
    const HWND focus = GetFocus();
    for (std::size_t i = 0; i < TabChain.size(); ++i) {
        if (focus != nullptr && HandleOf(*TabChain[i]) == focus) {
            FocusFrom(static_cast<int>(i), backwards);
            return;
        }
    }
    // With no control of the chain focused, the walk starts just outside it: of four controls,
    // forwards from -1 tries 0 first, and backwards from 4 tries 3.
    FocusFrom(backwards ? static_cast<int>(TabChain.size()) : -1, backwards);
}

void NativeDialog::SetDpi(UINT dpi) {
    if (dpi == Dpi || dpi == 0) {
        return;
    }
    Dpi = dpi;
    const HFONT font = std::exchange(Font, MakeFont(false, dpi));
    const HFONT bold = std::exchange(BoldFont, MakeFont(true, dpi));
    for (Control* control : TabChain) {
        NativeControl& native = control->Native();
        if (native.Handle != nullptr) {
            SendMessageW(native.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(native.Font()), TRUE);
        }
        native.Place();
        native.Refit();
    }
    DeleteObject(font);
    DeleteObject(bold);
    // The preview recentred in its new area, and every text in its new font.
    if (Window != nullptr) {
        RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

SIZE NativeDialog::FrameSize(UINT dpi) const {
    RECT frame{0, 0, ByDpi(ClientWidth, dpi), ByDpi(ClientHeight, dpi)};
    FrameForDpi(frame, kStyle, kExStyle, dpi);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

bool NativeDialog::FocusFrom(int at, bool backwards) {
    const int count = static_cast<int>(TabChain.size());
    for (int step = 1; step <= count; ++step) {
        // Wraps at both ends. With four controls, 3 goes forwards to 4 % 4 = 0; 0 goes backwards
        // to -1, which % leaves at -1 in C++, and adding the count gives 3. The last step comes
        // back to the start itself, and an empty chain does not enter the loop.
        const int i = ((at + (backwards ? -step : step)) % count + count) % count;
        const NativeControl& control = TabChain[static_cast<std::size_t>(i)]->Native();
        if (control.TakesFocus && control.Handle != nullptr && IsWindowEnabled(control.Handle) &&
            IsWindowVisible(control.Handle)) {
            SetFocus(control.Handle);
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK ControlKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    NativeControl* control = ControlOf(window);
    if (control == nullptr || control->ClassProcedure == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    Dialog* dialog = DialogOf(GetParent(window));
    if (dialog != nullptr) {
        switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_TAB) {
                dialog->Backend().Tab(GetKeyState(VK_SHIFT) < 0);
                return 0;
            }
            if (wParam == VK_ESCAPE && !control->KeepsEscape()) {
                RunHandler([dialog] { NativeDialog::Cancel(*dialog); });
                return 0;
            }
            if (wParam == VK_RETURN && control->Enter()) {
                return 0;
            }
            break;
        case WM_CHAR:
            // What TranslateMessage makes of the keys above: no beep, no text.
            if (wParam == L'\t' || (wParam == 0x1B && !control->KeepsEscape())) {
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return CallWindowProcW(control->ClassProcedure, window, message, wParam, lParam);
}

Dialog::Dialog()
    : native_(std::make_unique<NativeDialog>()), window_(std::make_unique<NativeWindow>()) {
    RegisterDialogClass();
    native_->Window =
        CreateWindowExW(kExStyle, kDialogClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    window_->Handle = native_->Window;
    // Made for the monitor it is made on; a move to another DPI makes them anew.
    native_->Dpi = native_->Window != nullptr ? WindowDpi(native_->Window) : kDesignDpi;
    native_->Font = MakeFont(false, native_->Dpi);
    native_->BoldFont = MakeFont(true, native_->Dpi);
}

Dialog::~Dialog() {
    // The window takes the controls' windows with it, then the controls go, touching neither.
    const std::vector<Control*> controls = std::move(controls_);
    controls_.clear();
    for (Control* control : controls) {
        control->owner_ = nullptr;
    }
    if (native_->Window != nullptr) {
        native_->ReleaseOwner();
        SetWindowLongPtrW(native_->Window, GWLP_USERDATA, 0);
        DestroyWindow(native_->Window);
        native_->Window = nullptr;
        window_->Handle = nullptr;
    }
    for (auto control = controls.rbegin(); control != controls.rend(); ++control) {
        delete *control;
    }
    DeleteObject(native_->Font);
    DeleteObject(native_->BoldFont);
}

NativeWindow& Dialog::Native() const {
    return *window_;
}

std::string Dialog::Caption() const {
    HWND window = native_->Window;
    if (window == nullptr) {
        return {};
    }
    // One more for the closing null. The length told may be larger than the text, so it is then
    // cut to what was copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Narrow(text);
}

int Dialog::ClientWidth() const {
    HWND window = native_->Window;
    return window != nullptr ? DesignOf(DeviceClient(window).right, native_->Dpi)
                             : native_->ClientWidth;
}

int Dialog::ClientHeight() const {
    HWND window = native_->Window;
    return window != nullptr ? DesignOf(DeviceClient(window).bottom, native_->Dpi)
                             : native_->ClientHeight;
}

void Dialog::SetClientSize(int width, int height) {
    native_->ClientWidth = width;
    native_->ClientHeight = height;
    HWND window = native_->Window;
    if (window == nullptr) {
        return;
    }
    const SIZE frame = native_->FrameSize(native_->Dpi);
    SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A caption of another height than the system reckons with: correct by what is left.
    const RECT client = DeviceClient(window);
    const int wider = native_->Scaled(width) - client.right;
    const int taller = native_->Scaled(height) - client.bottom;
    if (wider != 0 || taller != 0) {
        SetWindowPos(window, nullptr, 0, 0, frame.cx + wider, frame.cy + taller,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int Dialog::Left() const {
    RECT frame{};
    GetWindowRect(native_->Window, &frame);
    return frame.left;
}

int Dialog::Top() const {
    RECT frame{};
    GetWindowRect(native_->Window, &frame);
    return frame.top;
}

void Dialog::SetOwnerWindow(std::uintptr_t window) {
    if (native_->Window == nullptr) {
        return;
    }
    HWND owner = reinterpret_cast<HWND>(window);
    if (owner != nullptr && IsWindow(owner) == FALSE) {
        owner = nullptr; // gone already: the dialog stands alone
    }
    native_->ReleaseOwner();
    SetWindowLongPtrW(native_->Window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    if (IsWindowVisible(native_->Window) != FALSE) {
        HoldOwner(*native_);
    }
}

void Dialog::SetTabOrder(std::initializer_list<const Control*> controls) {
    // As each pair is met, the second moves to just after the first.
    std::vector<Control*>& chain = native_->TabChain;
    const Control* previous = nullptr;
    for (const Control* control : controls) {
        if (previous != nullptr && control != previous) {
            const auto moved = std::find(chain.begin(), chain.end(), control);
            if (moved != chain.end()) {
                // Copied out before the erase, which makes the iterator invalid. With the chain A,
                // B, C and the pair C, A, the erase leaves B, C and the insert gives B, C, A. If
                // the first of the pair is not in the chain, the second goes to the end.
                Control* item = *moved;
                chain.erase(moved);
                const auto after = std::find(chain.begin(), chain.end(), previous);
                chain.insert(after == chain.end() ? after : after + 1, item);
            }
        }
        previous = control;
    }
}

Colour Dialog::ButtonFaceColour() const {
    // COLORREF is 0x00BBGGRR, as Colour is.
    return static_cast<Colour>(GetSysColor(COLOR_BTNFACE));
}

void Dialog::Adopt(Control* control) {
    controls_.push_back(control);
    // Until SetTabOrder says otherwise, Tab follows the order in which the controls were made.
    native_->TabChain.push_back(control);
}

void Dialog::Forget(const Control* control) {
    std::erase(controls_, control);
    std::erase(native_->TabChain, control);
    if (cancel_ == control) {
        cancel_ = nullptr;
    }
    // The system may give a destroyed window's handle to a new one, so it must not stay behind as
    // the focus's target.
    if (native_->FocusOnActivation == control->Native().Handle) {
        native_->FocusOnActivation = nullptr;
    }
}

void Dialog::Cancel() {
    if (cancel_ != nullptr) {
        // As a click, but also when disabled: Escape always leaves.
        if (const auto& handler = cancel_->OnClick) {
            handler();
        }
    }
}

} // namespace platform
