#include "platform/forms/Controls.h"

#include "platform/forms/Application.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/win32/Win32Dialog.h"
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace platform {

namespace {

constexpr wchar_t kBevelClass[] = L"OrlixssBevel";
constexpr wchar_t kImageClass[] = L"OrlixssImage";
// List items are 16 pixels high; the open list shows up to 10 of them.
constexpr int kItemHeight = 16;
constexpr int kVisibleItems = 10;

// Runs a handler, if there is one, through the default error report.
void Fire(const std::function<void()>& handler) {
    // Calling an empty std::function would throw, so an unset handler is passed over.
    if (handler) {
        RunHandler(handler);
    }
}

// The width of a line of text in a font; a memory device context measures as the screen
// does, with no window and no display.
int TextWidth(HFONT font, const std::wstring& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        // With no context a text counts as 0 wide, which SetElidedCaption takes as fitting.
        return 0;
    }
    // The font is selected out again below, since GDI objects must not be left in a context that
    // is deleted.
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return size.cx;
}

// The window of a control on its dialog's window, in the dialog's font, over the controls
// made before it, as Tab's stop when it takes the focus. No window without the dialog's.
void Attach(NativeControl& native, Dialog& owner, const wchar_t* windowClass, DWORD style,
            bool takesFocus) {
    native.TakesFocus = takesFocus;
    native.Parent = &owner.Backend();
    HWND parent = owner.Backend().Window;
    if (parent == nullptr) {
        return;
    }
    HWND window =
        CreateWindowExW(0, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                        0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return;
    }
    native.Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&native));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(native.Font()), FALSE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (takesFocus) {
        native.ClassProcedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlKeys)));
    }
}

// Runs while the arguments of Control's constructor are evaluated, so before the Control it is
// given exists as such. A native's constructor may keep that reference but must not call through
// it.
template <class Native, class... Arguments>
std::unique_ptr<NativeControl> Make(Arguments&&... arguments) {
    return std::make_unique<Native>(std::forward<Arguments>(arguments)...);
}

// An unchecked cast: Native has to be the kind that the control's own constructor named in Make.
template <class Native> Native& As(const Control& control) {
    return static_cast<Native&>(control.Native());
}

// ---- the natives of each kind ------------------------------------------------------------

struct ScrollBarNative : NativeControl {
    ScrollBarNative(ScrollBar& bar, Dialog& dialog) : NativeControl(bar) {
        Attach(*this, dialog, L"SCROLLBAR", SBS_HORZ | WS_TABSTOP, true);
        Mirror();
    }

    // The window's range and thumb from ours; a fixed square thumb (no page).
    void Mirror() const {
        if (Handle == nullptr) {
            return;
        }
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        info.nMin = Min;
        info.nMax = Max;
        // With no page the thumb can reach Max itself. A page of 10 over the range 0 to 99 would
        // stop it at 90.
        info.nPage = 0;
        info.nPos = Position;
        SetScrollInfo(Handle, SB_CTL, &info, TRUE);
        // A new range enables the arrows again, also on a disabled bar.
        if (!Enabled) {
            EnableScrollBar(Handle, SB_CTL, ESB_DISABLE_BOTH);
        }
    }

    // Turns a scroll request into a target and leaves the rest to SetPosition, which clamps, moves
    // the thumb and reports. With Position 95, Large 10 and Max 99 a page to the right aims at 105
    // and ends at 99.
    void Scroll(WORD request) override {
        // In 64 bits, so a step cannot overflow: INT_MAX plus 10 is held as it is and cut back to
        // INT_MAX before the call.
        std::int64_t target = Position;
        switch (request) {
        case SB_LINELEFT:
            target -= Small;
            break;
        case SB_LINERIGHT:
            target += Small;
            break;
        case SB_PAGELEFT:
            target -= Large;
            break;
        case SB_PAGERIGHT:
            target += Large;
            break;
        case SB_LEFT:
            target = Min;
            break;
        case SB_RIGHT:
            target = Max;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The scroll message has room for 16 bits of the thumb's position; the bar itself
            // gives all 32.
            SCROLLINFO info{};
            info.cbSize = sizeof info;
            info.fMask = SIF_TRACKPOS;
            GetScrollInfo(Handle, SB_CTL, &info);
            target = info.nTrackPos;
            break;
        }
        // SB_ENDSCROLL ends up here too: the end of a scroll moves nothing.
        default:
            return;
        }
        static_cast<ScrollBar&>(Owner).SetPosition(
            static_cast<int>(std::clamp<std::int64_t>(target, INT_MIN, INT_MAX)));
    }

    // A new scroll bar's, as the Linux side's.
    int Min = 0;
    int Max = 99;
    int Position = 0;
    int Small = 1;
    int Large = 10;
};

struct CheckBoxNative : NativeControl {
    CheckBoxNative(CheckBox& box, Dialog& dialog) : NativeControl(box) {
        Attach(*this, dialog, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true);
    }

    // The user's click has toggled the box already.
    void Command(WORD code) override {
        if (code != BN_CLICKED || Handle == nullptr) {
            return;
        }
        const bool now = SendMessageW(Handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // The field is set before the handler runs, so OnClick reads the new state from Checked().
        if (now != Checked) {
            Checked = now;
            Fire(static_cast<CheckBox&>(Owner).OnClick);
        }
    }

    std::string Caption;
    bool Checked = false;
};

struct ComboBoxNative : NativeControl {
    ComboBoxNative(ComboBox& list, Dialog& dialog) : NativeControl(list) {
        Attach(*this, dialog, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, true);
    }

    // The window's height is the closed box's and the open list's together: the box gets the
    // height asked for, by the height of its field, and the list room for its items.
    void Place() override {
        if (Handle == nullptr) {
            return;
        }
        // To the list itself: a combo box sets the height of a list it draws itself alone.
        const int itemHeight = Parent->Scaled(kItemHeight);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (GetComboBoxInfo(Handle, &info) && info.hwndList != nullptr) {
            SendMessageW(info.hwndList, LB_SETITEMHEIGHT, 0, itemHeight);
        }
        const RECT at = DeviceBounds();
        const int height = at.bottom - at.top;
        const int items = std::clamp(static_cast<int>(Items.size()), 1, kVisibleItems);
        SetWindowPos(Handle, nullptr, at.left, at.top, at.right - at.left,
                     height + items * itemHeight + Parent->Scaled(2),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Systems differ in what they add to the field's height: step by what is left.
        auto field =
            static_cast<int>(SendMessageW(Handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
        for (int attempt = 0; attempt < 4; ++attempt) {
            RECT box{};
            GetWindowRect(Handle, &box);
            const int off = height - (box.bottom - box.top);
            if (off == 0 || field + off < 1) {
                break;
            }
            field += off;
            SendMessageW(Handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
        }
    }

    // Also when an open list closes: Escape there may put the selection back.
    void Command(WORD code) override {
        const bool selection = code == CBN_SELCHANGE || code == CBN_SELENDOK ||
                               code == CBN_SELENDCANCEL || code == CBN_CLOSEUP;
        if (selection && Handle != nullptr) {
            const auto index = static_cast<int>(SendMessageW(Handle, CB_GETCURSEL, 0, 0));
            // CB_ERR, the answer when nothing is selected, is -1 and stays -1; an index past our
            // items becomes -1 as well.
            Index = index >= 0 && index < static_cast<int>(Items.size()) ? index : -1;
        }
    }

    // While the list is open, Escape belongs to the combo box, which closes the list with it.
    // ControlKeys asks here before it makes the key a cancel of the dialog.
    bool KeepsEscape() const override {
        return Handle != nullptr && SendMessageW(Handle, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
    }

    std::vector<std::string> Items;
    int Index = -1;
};

struct LabelNative : NativeControl {
    LabelNative(Label& label, Dialog& dialog) : NativeControl(label), Form(dialog) {
        Attach(*this, dialog, L"STATIC", kTextStyle, false);
    }

    HFONT Font() const override { return Bold ? Form.Backend().BoldFont : Form.Backend().Font; }

    void Refit() override {
        auto& label = static_cast<Label&>(Owner);
        if (Elided) {
            label.SetElidedCaption(std::string(Full));
        } else if (label.AutoSize()) {
            label.SetAutoSize(true);
        }
    }

    // One line, vertically centred, '&' as it stands.
    static constexpr DWORD kTextStyle = SS_CENTERIMAGE | SS_NOPREFIX;

    Dialog& Form;
    std::string Caption;
    bool Bold = false;
    // The whole caption of an elided one, elided again at another DPI.
    std::string Full;
    bool Elided = false;
};

struct BevelNative : NativeControl {
    BevelNative(Bevel& bevel, Dialog& dialog, BevelStyle style)
        : NativeControl(bevel), Style(style) {
        // Takes no focus, so Attach leaves the class's procedure in place and ControlKeys does not
        // see its messages.
        Attach(*this, dialog, kBevelClass, 0, false);
    }
    BevelStyle Style;
};

struct ButtonNative : NativeControl {
    ButtonNative(Button& button, Dialog& dialog) : NativeControl(button) {
        Attach(*this, dialog, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true);
    }

    void Command(WORD code) override {
        // Other notifications are passed over; a press of the space bar arrives as BN_CLICKED too.
        if (code == BN_CLICKED) {
            Fire(static_cast<Button&>(Owner).OnClick);
        }
    }

    // As the system's dialogs do: the focused push button is the one Enter presses.
    bool Enter() override {
        Command(BN_CLICKED);
        return true;
    }

    std::string Caption;
};

struct ImageNative : NativeControl {
    ImageNative(Image& image, Dialog& dialog, const Canvas& picture)
        : NativeControl(image), Picture(picture) {
        Attach(*this, dialog, kImageClass, 0, false);
    }

    // Where the canvas shows in the window: each of its pixels whole x whole device pixels at
    // the dialog's DPI, centred.
    struct Placement {
        int Left;
        int Top;
        int Width;
        int Height;
    };
    Placement Place(HWND window) const {
        RECT area{};
        GetClientRect(window, &area);
        const int whole = WholeScaleAt(Parent->Dpi);
        const int width = Picture.Width() * whole;
        const int height = Picture.Height() * whole;
        const auto centred = [](LONG room, int size) {
            return std::max(0, static_cast<int>(room - size) / 2);
        };
        return {centred(area.right, width), centred(area.bottom, height), width, height};
    }

    // The area about the canvas, in the dialog's face colour.
    void PresentMargins(HWND window, HDC dc) const {
        const Placement at = Place(window);
        RECT area{};
        GetClientRect(window, &area);
        const HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
        const RECT parts[] = {{0, 0, area.right, at.Top},
                              {0, at.Top + at.Height, area.right, area.bottom},
                              {0, at.Top, at.Left, at.Top + at.Height},
                              {at.Left + at.Width, at.Top, area.right, at.Top + at.Height}};
        for (const RECT& part : parts) {
            if (part.left < part.right && part.top < part.bottom) {
                FillRect(dc, &part, face);
            }
        }
    }

    // The canvas's pixels as they are, 0xFFRRGGBB words: a 32-bit top-down device-independent
    // bitmap, its rows the canvas's stride apart; whole blocks of them where it is scaled.
    void Present(HWND window, HDC dc) const {
        if (Picture.Bits() == nullptr) {
            return;
        }
        const Placement at = Place(window);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = static_cast<LONG>(Picture.Stride());
        info.bmiHeader.biHeight = -Picture.Height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (at.Width == Picture.Width()) {
            SetDIBitsToDevice(dc, at.Left, at.Top, static_cast<DWORD>(Picture.Width()),
                              static_cast<DWORD>(Picture.Height()), 0, 0, 0,
                              static_cast<UINT>(Picture.Height()), Picture.Bits(), &info,
                              DIB_RGB_COLORS);
            return;
        }
        // A whole multiple: each source pixel the same block, no blend.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, at.Left, at.Top, at.Width, at.Height, 0, 0, Picture.Width(),
                      Picture.Height(), Picture.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
    }

    const Canvas& Picture;
};

LRESULT CALLBACK BevelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted. Without it WM_PAINT would come again
        // without end.
        HDC dc = BeginPaint(window, &paint);
        RECT frame{};
        GetClientRect(window, &frame);
        const auto* native =
            reinterpret_cast<const BevelNative*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // One pixel: shadow above and left when lowered, light there when raised.
        const bool raised = native != nullptr && native->Style == BevelStyle::Raised;
        DrawEdge(dc, &frame, raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ImageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the picture covers it all
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (const auto* native =
                reinterpret_cast<const ImageNative*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            native->PresentMargins(window, dc);
            native->Present(window, dc);
        }
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterControlClasses() {
    // The static's initialiser runs once, at the first bevel or image, and later calls find it
    // done. The classes have to be there before CreateWindowExW names them, which is why both
    // constructors call this ahead of Make.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // A window class takes a system colour as its index plus one in place of a brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpfnWndProc = BevelProcedure;
        windowClass.lpszClassName = kBevelClass;
        RegisterClassExW(&windowClass);
        // The same structure serves the second class, with the size, module and cursor kept. The
        // image class needs no brush, as its procedure answers WM_ERASEBKGND itself.
        windowClass.hbrBackground = nullptr;
        windowClass.lpfnWndProc = ImageProcedure;
        windowClass.lpszClassName = kImageClass;
        RegisterClassExW(&windowClass);
        return true;
    }();
    (void)registered;
}

} // namespace

RECT NativeControl::DeviceBounds() const {
    if (Parent == nullptr) {
        return Bounds;
    }
    // Each length scaled alone: a control keeps the size the design gives it.
    const int left = Parent->Scaled(Bounds.left);
    const int top = Parent->Scaled(Bounds.top);
    return {left, top, left + Parent->Scaled(Bounds.right - Bounds.left),
            top + Parent->Scaled(Bounds.bottom - Bounds.top)};
}

void NativeControl::Place() {
    if (Handle != nullptr) {
        const RECT at = DeviceBounds();
        SetWindowPos(Handle, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HFONT NativeControl::Font() const {
    return Parent != nullptr ? Parent->Font : nullptr;
}

// ---- Control -------------------------------------------------------------------------------

Control::Control(Dialog& owner, std::unique_ptr<NativeControl> native)
    : owner_(&owner), native_(std::move(native)) {
    // From here on the dialog deletes the control if it is still listed when the dialog goes, so a
    // control has to be made with new.
    owner.Adopt(this);
}

// Also when a constructor further down throws: the dialog then forgets the half-made control.
Control::~Control() {
    // The dialog clears owner_ when it is being destroyed itself. It has then dropped its lists
    // and destroyed the windows, and there is nothing left to undo here.
    if (owner_ != nullptr) {
        // Comes before native_ goes, because Forget compares the control's window handle with the
        // one due for the focus.
        owner_->Forget(this);
        if (native_->Handle != nullptr) {
            DestroyWindow(native_->Handle);
        }
    }
}

// This and the next three read our Bounds and not the window, so a combo box gives the height
// asked for, without the room for its list.
int Control::Left() const {
    return native_->Bounds.left;
}

int Control::Top() const {
    return native_->Bounds.top;
}

int Control::Width() const {
    return native_->Bounds.right - native_->Bounds.left;
}

int Control::Height() const {
    return native_->Bounds.bottom - native_->Bounds.top;
}

void Control::SetBounds(int left, int top, int width, int height) {
    // A negative size counts as 0: SetBounds(10, 5, -3, 20) gives the edges 10, 5, 10 and 25. The
    // Bounds have to be set first, as Place reads them.
    native_->Bounds = RECT{left, top, left + std::max(width, 0), top + std::max(height, 0)};
    native_->Place();
}

bool Control::Enabled() const {
    return native_->Enabled;
}

void Control::SetEnabled(bool enabled) {
    if (enabled == native_->Enabled) {
        return;
    }
    // Kept on our side as well: the dialog's procedure reads it to choose the text colour, and the
    // scroll bar to disable its arrows.
    native_->Enabled = enabled;
    HWND window = native_->Handle;
    if (window == nullptr) {
        return;
    }
    // The focus moves on from a control that no longer takes it.
    if (!enabled && GetFocus() == window && owner_ != nullptr) {
        // The window is still enabled here, so Tab finds it in the chain and goes on from it. When
        // no other control can take the focus, the chain comes round to this one.
        owner_->Backend().Tab(false);
        if (GetFocus() == window) {
            ::SetFocus(owner_->Backend().Window);
        }
    }
    EnableWindow(window, enabled ? TRUE : FALSE);
}

bool Control::Focused() const {
    return native_->Handle != nullptr && GetFocus() == native_->Handle;
}

void Control::SetFocus() {
    HWND window = native_->Handle;
    if (window == nullptr || owner_ == nullptr) {
        return;
    }
    NativeDialog& dialog = owner_->Backend();
    // An inactive dialog gives it the focus when it is activated.
    dialog.FocusOnActivation = window;
    // SetFocus on a window of an inactive dialog would activate that dialog, so the focus then
    // waits in FocusOnActivation.
    if (GetActiveWindow() == dialog.Window) {
        ::SetFocus(window);
    }
}

// ---- ScrollBar -----------------------------------------------------------------------------

ScrollBar::ScrollBar(Dialog& owner) : Control(owner, Make<ScrollBarNative>(*this, owner)) {}

int ScrollBar::Min() const {
    return As<ScrollBarNative>(*this).Min;
}

int ScrollBar::Max() const {
    return As<ScrollBarNative>(*this).Max;
}

void ScrollBar::SetRange(int min, int max) {
    auto& bar = As<ScrollBarNative>(*this);
    bar.Min = min;
    // A max below min is raised to min: std::clamp needs its bounds in order, here and in
    // SetPosition.
    bar.Max = std::max(min, max);
    const int before = bar.Position;
    // A position outside the new range moves to its nearer end: 50 becomes 20 in a range of 0 to
    // 20, and OnChange tells of it. One that still fits stays, and no handler runs.
    bar.Position = std::clamp(before, bar.Min, bar.Max);
    bar.Mirror();
    if (bar.Position != before) {
        Fire(OnChange);
    }
}

int ScrollBar::Position() const {
    return As<ScrollBarNative>(*this).Position;
}

void ScrollBar::SetPosition(int position) {
    auto& bar = As<ScrollBarNative>(*this);
    const int clamped = std::clamp(position, bar.Min, bar.Max);
    // Without a change no handler runs, so an OnChange that sets the same position again does not
    // go round in circles.
    if (clamped == bar.Position) {
        bar.Mirror(); // a drag's thumb goes back to the position
        return;
    }
    bar.Position = clamped;
    // The window follows before OnChange runs, so the handler finds thumb and position in
    // agreement.
    bar.Mirror();
    Fire(OnChange);
}

int ScrollBar::SmallChange() const {
    return As<ScrollBarNative>(*this).Small;
}

// This step and the large one are used by Scroll when a request comes. The window is not told, as
// it moves nothing by itself.
void ScrollBar::SetSmallChange(int change) {
    As<ScrollBarNative>(*this).Small = change;
}

int ScrollBar::LargeChange() const {
    return As<ScrollBarNative>(*this).Large;
}

void ScrollBar::SetLargeChange(int change) {
    As<ScrollBarNative>(*this).Large = change;
}

// ---- CheckBox ------------------------------------------------------------------------------

CheckBox::CheckBox(Dialog& owner) : Control(owner, Make<CheckBoxNative>(*this, owner)) {}

std::string CheckBox::Caption() const {
    return As<CheckBoxNative>(*this).Caption;
}

void CheckBox::SetCaption(const std::string& caption) {
    auto& box = As<CheckBoxNative>(*this);
    box.Caption = caption;
    if (box.Handle != nullptr) {
        // In a button's caption, and so in a check box's, '&' underlines the next character; a
        // label shows it as it stands.
        SetWindowTextW(box.Handle, Widen(caption).c_str());
    }
}

bool CheckBox::Checked() const {
    return As<CheckBoxNative>(*this).Checked;
}

// A change made by the program runs OnClick just as the user's click does; setting the state it
// already has does nothing.
void CheckBox::SetChecked(bool checked) {
    auto& box = As<CheckBoxNative>(*this);
    if (checked == box.Checked) {
        return;
    }
    box.Checked = checked;
    if (box.Handle != nullptr) {
        // BM_SETCHECK sends no BN_CLICKED back, so Command does not report this change a second
        // time.
        SendMessageW(box.Handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    Fire(OnClick);
}

// ---- ComboBox ------------------------------------------------------------------------------

ComboBox::ComboBox(Dialog& owner) : Control(owner, Make<ComboBoxNative>(*this, owner)) {}

void ComboBox::AddItem(const std::string& item) {
    auto& list = As<ComboBoxNative>(*this);
    // Added before Place is called, which counts Items to find the list's height.
    list.Items.push_back(item);
    if (list.Handle != nullptr) {
        // The list is made without CBS_SORT, so the string goes to the end and gets the index it
        // has in Items.
        SendMessageW(list.Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
        // The tenth item still makes the list higher; from the eleventh on it scrolls.
        if (list.Items.size() <= static_cast<std::size_t>(kVisibleItems)) {
            list.Place(); // the open list's room
        }
    }
}

int ComboBox::Count() const {
    return static_cast<int>(As<ComboBoxNative>(*this).Items.size());
}

// Any index outside the list, -1 included, gives an empty string, so Text is empty when nothing is
// selected.
std::string ComboBox::Item(int index) const {
    const auto& items = As<ComboBoxNative>(*this).Items;
    return index >= 0 && index < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(index)]
               : std::string();
}

int ComboBox::ItemIndex() const {
    return As<ComboBoxNative>(*this).Index;
}

void ComboBox::SetItemIndex(int index) {
    auto& list = As<ComboBoxNative>(*this);
    // With three items, 0 to 2 select and anything else becomes -1, which CB_SETCURSEL takes as
    // clearing the selection. The message brings no CBN_SELCHANGE back.
    list.Index = index >= 0 && index < Count() ? index : -1;
    if (list.Handle != nullptr) {
        SendMessageW(list.Handle, CB_SETCURSEL, static_cast<WPARAM>(list.Index), 0);
    }
}

std::string ComboBox::Text() const {
    return Item(ItemIndex());
}

// ---- Label ---------------------------------------------------------------------------------

Label::Label(Dialog& owner) : Control(owner, Make<LabelNative>(*this, owner)) {
    SetAlignment(Alignment::Left);
}

std::string Label::Caption() const {
    return As<LabelNative>(*this).Caption;
}

void Label::SetCaption(const std::string& caption) {
    auto& label = As<LabelNative>(*this);
    label.Caption = caption;
    label.Elided = false;
    if (label.Handle != nullptr) {
        SetWindowTextW(label.Handle, Widen(caption).c_str());
    }
    if (autoSize_) {
        SizeToText();
    }
}

void Label::SetElidedCaption(const std::string& caption) {
    auto& label = As<LabelNative>(*this);
    const std::wstring full = Widen(caption);
    const int room = label.Parent->Scaled(Width());
    const auto keep = [&label, &caption] {
        label.Full = caption;
        label.Elided = true;
    };
    if (TextWidth(label.Font(), full) <= room) {
        SetCaption(caption);
        keep();
        return;
    }
    // The most characters that fit, half from each end, around an ellipsis; a pair of UTF-16
    // halves stays whole.
    const std::wstring ellipsis = L"\u2026";
    std::wstring shown = ellipsis;
    for (std::size_t keep = full.size() - 1; keep > 0; --keep) {
        std::size_t head = (keep + 1) / 2;
        std::size_t tail = keep / 2;
        if (head > 0 && IS_HIGH_SURROGATE(full[head - 1])) {
            --head;
        }
        if (tail > 0 && IS_LOW_SURROGATE(full[full.size() - tail])) {
            --tail;
        }
        const std::wstring candidate =
            full.substr(0, head) + ellipsis + full.substr(full.size() - tail);
        if (TextWidth(label.Font(), candidate) <= room) {
            shown = candidate;
            break;
        }
    }
    SetCaption(Narrow(shown));
    keep();
}

// Turning it on fits the label at once; turning it off leaves the width as it is.
void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize_) {
        SizeToText();
    }
}

void Label::SetAlignment(Alignment alignment) {
    HWND window = Native().Handle;
    if (window == nullptr) {
        return;
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD type = alignment == Alignment::Centre ? SS_CENTER : SS_LEFT;
    // Replaces the type bits alone, so the flags of kTextStyle and the window's own styles stay.
    // The repaint below makes the new alignment visible.
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>((style & ~SS_TYPEMASK) | type));
    InvalidateRect(window, nullptr, TRUE);
}

bool Label::Bold() const {
    return As<LabelNative>(*this).Bold;
}

void Label::SetBold(bool bold) {
    auto& label = As<LabelNative>(*this);
    // Set before the font is sent, as Font() chooses by it.
    label.Bold = bold;
    if (label.Handle != nullptr) {
        SendMessageW(label.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(label.Font()), TRUE);
    }
}

void Label::SetFontColour(Colour colour) {
    auto& label = As<LabelNative>(*this);
    // Masking off the top byte also keeps a set colour apart from CLR_INVALID, which stands for
    // the system's own text colour. The dialog's procedure applies it when the label asks for its
    // colours at the next paint, hence the repaint.
    label.TextColour = static_cast<COLORREF>(colour & 0xFFFFFFu); // 0x00BBGGRR, as Colour
    if (label.Handle != nullptr) {
        InvalidateRect(label.Handle, nullptr, TRUE);
    }
}

void Label::SizeToText() {
    const auto& label = As<LabelNative>(*this);
    SetBounds(Left(), Top(),
              DesignHolding(TextWidth(label.Font(), Widen(label.Caption)), label.Parent->Dpi),
              Height());
}

// ---- Bevel ---------------------------------------------------------------------------------

Bevel::Bevel(Dialog& owner, BevelStyle style)
    : Control(owner, (RegisterControlClasses(), Make<BevelNative>(*this, owner, style))) {}

// ---- Button --------------------------------------------------------------------------------

Button::Button(Dialog& owner) : Control(owner, Make<ButtonNative>(*this, owner)) {}

std::string Button::Caption() const {
    return As<ButtonNative>(*this).Caption;
}

void Button::SetCaption(const std::string& caption) {
    auto& button = As<ButtonNative>(*this);
    button.Caption = caption;
    if (button.Handle != nullptr) {
        SetWindowTextW(button.Handle, Widen(caption).c_str());
    }
}

void Button::Click() {
    // A disabled button ignores this, as it does the mouse. The dialog's Cancel calls OnClick
    // directly and so does not depend on it.
    if (Enabled()) {
        Fire(OnClick);
    }
}

// ---- Image ---------------------------------------------------------------------------------

Image::Image(Dialog& owner, const Canvas& picture)
    : Control(owner, (RegisterControlClasses(), Make<ImageNative>(*this, owner, picture))) {}

// Shown at once, straight into the window, when it is on the screen.
void Image::Invalidate() {
    const auto& image = As<ImageNative>(*this);
    HWND window = image.Handle;
    if (window == nullptr) {
        return;
    }
    if (IsWindowVisible(window) == FALSE) {
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    if (HDC dc = GetDC(window)) {
        image.Present(window, dc);
        ReleaseDC(window, dc);
    }
}

} // namespace platform
