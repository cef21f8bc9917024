#include "FormWidget.h"

#include "MessageLoop.h"
#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/win32/Dpi.h"
#include "platform/raster/PixelPosition.h"
#include "platform/rtl/Colour.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace platform {

namespace {

constexpr wchar_t kClassName[] = L"OrlixssForm";
// How often a hosted form looks at its host: whether it is still there, and its size.
constexpr int kHostCheckMs = 100;

void RegisterFormClass(WNDPROC procedure) {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // One device context of its own: a frame's presentation keeps its drawing modes and takes
    // nothing from the system's cache. The old window class took double clicks.
    windowClass.style = CS_OWNDC | CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = ApplicationIcon(false);
    windowClass.hIconSm = ApplicationIcon(true);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // No background brush: the scene covers every pixel.
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
}

RECT PrimaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info) == FALSE) {
        return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return info.rcMonitor;
}

} // namespace

FormWidget::FormWidget(Form& form) : form_(form) {
    BITMAPINFOHEADER& header = bitmap_.bmiHeader;
    header.biSize = sizeof header;
    header.biPlanes = 1;
    // The canvas's words, 0xFFRRGGBB, lie in memory as a 32-bit DIB's blue, green, red.
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    RegisterFormClass(&WindowProc);
    native_.Handle = Create(nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT);
    hostWatch_.SetInterval(kHostCheckMs);
    hostWatch_.OnTimer = [this] { FollowHost(); };
}

FormWidget::~FormWidget() {
    host_ = nullptr;
    if (native_.Handle != nullptr) {
        SetWindowLongPtrW(native_.Handle, GWLP_USERDATA, 0);
        DestroyWindow(native_.Handle);
    }
}

HWND FormWidget::Create(HWND parent, DWORD style, int width, int height) {
    const int x = parent != nullptr ? 0 : CW_USEDEFAULT;
    const int y = parent != nullptr ? 0 : CW_USEDEFAULT;
    // The saver's own window is no task to switch to: not in the taskbar nor in Alt+Tab.
    const DWORD exStyle = parent != nullptr ? 0 : WS_EX_TOOLWINDOW;
    HWND window = CreateWindowExW(exStyle, kClassName, L"", style, x, y, width, height, parent,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return nullptr; // no desktop: the form goes on without a window
    }
    // Messages reach the form from here on; those of the window's making went by.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return window;
}

LRESULT CALLBACK FormWidget::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* widget = reinterpret_cast<FormWidget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (widget == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return widget->Receive(window, message, wParam, lParam);
}

LRESULT FormWidget::Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the scene covers every pixel
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // Rather than WM_SHOWWINDOW, which comes before the window shows and not at all for
        // SetWindowPos: here it shows, and the new size has been handled.
        const UINT flags = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        if (host_ == nullptr && (flags & SWP_SHOWWINDOW) != 0) {
            WindowShown(window);
        } else if (host_ == nullptr && (flags & SWP_HIDEWINDOW) != 0) {
            RunHandler([this] { form_.OnHide(); });
        }
        return result;
    }
    case WM_SIZE: {
        // A hidden form's size is the form's own (SetClientSize); a hosted one follows its host.
        if (host_ == nullptr && wParam != SIZE_MINIMIZED && IsWindowVisible(window) != FALSE) {
            FitWindow(window);
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // To another monitor's DPI: the full screen stays as it is, another window takes the
        // system's size for it; each frame pixel then takes that DPI's blocks.
        if (host_ == nullptr) {
            if (!CoversPrimary()) {
                const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(window, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            FitWindow(window);
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            RunHandler([this] { form_.OnActivate(); });
        }
        break;
    case WM_MOUSEMOVE:
        RunHandler([this] { form_.OnMouseMove(); });
        return 0;
    case WM_CLOSE:
        form_.RunCloseHandler();
        ShowWindow(window, SW_HIDE);
        WindowClosed(form_);
        return 0;
    case WM_SYSCOMMAND:
        // The saver showing is not to be started again.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE && CoversPrimary()) {
            return 0;
        }
        break;
    case WM_DESTROY:
        // A hosted window goes with its host.
        if (host_ != nullptr && window == native_.Handle) {
            native_.Handle = nullptr;
            HostGone();
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool FormWidget::Shown() const {
    return host_ == nullptr && native_.Handle != nullptr && IsWindowVisible(native_.Handle);
}

void FormWidget::Resize(int width, int height) {
    if (host_ != nullptr || native_.Handle == nullptr) {
        return;
    }
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(native_.Handle, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(native_.Handle, GWL_EXSTYLE));
    // Each frame pixel whole x whole device pixels, as the window shows it.
    const int whole = WholeScaleAt(WindowDpi(native_.Handle));
    RECT frame{0, 0, std::max(width, 0) * whole, std::max(height, 0) * whole};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SetWindowPos(native_.Handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWidget::SetStyle(BorderStyle border, FormStyle style) {
    if (host_ != nullptr || native_.Handle == nullptr) {
        return;
    }
    const LONG_PTR visible = GetWindowLongPtrW(native_.Handle, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(native_.Handle, GWL_STYLE,
                      visible | (border == BorderStyle::None ? WS_POPUP : WS_OVERLAPPEDWINDOW));
    SetWindowPos(native_.Handle, style == FormStyle::StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0,
                 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The client keeps its size inside the new frame.
    Resize(form_.ClientWidth(), form_.ClientHeight());
}

bool FormWidget::Showing() const {
    if (native_.Handle == nullptr) {
        return false;
    }
    return host_ != nullptr ||
           (IsWindowVisible(native_.Handle) != FALSE && IsIconic(native_.Handle) == FALSE);
}

const Scaling* FormWidget::PresentScaling() const {
    return Unscaled(scaling_) ? nullptr : &scaling_;
}

void FormWidget::FitWindow(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    scaling_ = BlockScaling(client.right, client.bottom, WholeScaleAt(WindowDpi(window)));
    const bool resized =
        scaling_.FrameWidth != form_.ClientWidth() || scaling_.FrameHeight != form_.ClientHeight();
    form_.ResizeWindow(scaling_.FrameWidth, scaling_.FrameHeight);
    if (resized) {
        RunHandler([this] { form_.OnResize(); });
    }
}

void FormWidget::Present() {
    if (!Showing()) {
        return; // the next show repaints the whole window
    }
    HDC dc = GetDC(native_.Handle);
    PutChanges(dc, PresentScaling());
    GdiFlush();
    ReleaseDC(native_.Handle, dc);
}

void FormWidget::PutFill(HDC dc, int left, int top, int right, int bottom, Colour colour,
                         const Scaling* scaling) {
    if (left >= right || top >= bottom) {
        return;
    }
    RECT rect{left, top, right, bottom};
    if (scaling != nullptr) {
        std::tie(rect.left, rect.right) =
            WindowSpan(left, right, scaling->FrameWidth, scaling->WindowWidth);
        std::tie(rect.top, rect.bottom) =
            WindowSpan(top, bottom, scaling->FrameHeight, scaling->WindowHeight);
    }
    // The stock brush of the context's own colour: no brush made per fill.
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void FormWidget::PutPixel(HDC dc, int x, int y, Colour colour, const Scaling* scaling) {
    if (scaling == nullptr) {
        SetPixelV(dc, x, y, colour); // Colour is the system's 0x00BBGGRR already
    } else {
        PutFill(dc, x, y, x + 1, y + 1, colour, scaling);
    }
}

void FormWidget::PutScene(HDC dc, Form::Area wanted, const Scaling* scaling) {
    const Form::SceneArea scene = form_.ClipScene(wanted);
    const Form::Area& area = scene.Whole;
    const Form::Area& part = scene.Copied;
    if (area.Empty()) {
        return;
    }
    const Colour fill = form_.fill_;
    if (part.Empty()) {
        PutFill(dc, area.Left, area.Top, area.Right, area.Bottom, fill, scaling);
    } else {
        // The image first, then the fill around it: on a large window the cube shows first.
        PutCopied(dc, part, scaling);
        PutFill(dc, area.Left, area.Top, area.Right, part.Top, fill, scaling);
        PutFill(dc, area.Left, part.Bottom, area.Right, area.Bottom, fill, scaling);
        PutFill(dc, area.Left, part.Top, part.Left, part.Bottom, fill, scaling);
        PutFill(dc, part.Right, part.Top, area.Right, part.Bottom, fill, scaling);
    }
    form_.pixels_.ForEach([&](std::uint32_t at, Colour colour) {
        if (area.Contains(PackedX(at), PackedY(at))) {
            PutPixel(dc, PackedX(at), PackedY(at), colour, scaling);
        }
    });
}

void FormWidget::PutCopied(HDC dc, const Form::Area& part, const Scaling* scaling) {
    const Form::CopyRecord& c = form_.lastCopy_;
    const Canvas& source = *c.Source;
    if (source.Bits() == nullptr) {
        return;
    }
    // The part in source coordinates, kept within the source.
    const int shiftX = c.SrcLeft - c.DestLeft;
    const int shiftY = c.SrcTop - c.DestTop;
    const int srcLeft = std::max(part.Left + shiftX, 0);
    const int srcTop = std::max(part.Top + shiftY, 0);
    const int srcRight = std::min(part.Right + shiftX, source.Width());
    const int srcBottom = std::min(part.Bottom + shiftY, source.Height());
    if (srcLeft >= srcRight || srcTop >= srcBottom) {
        return;
    }
    const int width = srcRight - srcLeft;
    const int height = srcBottom - srcTop;
    // The part's rows alone, as a top-down image of the source's row length: the first row
    // is the image's top, whichever way the system counts source rows.
    bitmap_.bmiHeader.biWidth = static_cast<LONG>(source.Stride());
    bitmap_.bmiHeader.biHeight = -height;
    const std::uint32_t* rows =
        source.Bits() + static_cast<std::ptrdiff_t>(srcTop) * source.Stride();
    const int destLeft = srcLeft - shiftX;
    const int destTop = srcTop - shiftY;
    if (scaling == nullptr) {
        SetDIBitsToDevice(dc, destLeft, destTop, static_cast<DWORD>(width),
                          static_cast<DWORD>(height), srcLeft, 0, 0, static_cast<UINT>(height),
                          rows, &bitmap_, DIB_RGB_COLORS);
        return;
    }
    // Scaled here rather than by the system's stretch, whose choice of source pixels for a
    // part of the frame differs from the whole frame's by a pixel now and then.
    const auto [left, right] =
        WindowSpan(destLeft, destLeft + width, scaling->FrameWidth, scaling->WindowWidth);
    const auto [top, bottom] =
        WindowSpan(destTop, destTop + height, scaling->FrameHeight, scaling->WindowHeight);
    if (left >= right || top >= bottom) {
        return;
    }
    const int shownWidth = right - left;
    const int shownHeight = bottom - top;
    const std::size_t needed = static_cast<std::size_t>(shownWidth) * shownHeight;
    if (scaled_.size() < needed) {
        scaled_.resize(needed); // grows to the largest part once, then stays
    }
    for (int y = 0; y < shownHeight; ++y) {
        const std::int64_t frameY =
            FramePixel(top + y, scaling->FrameHeight, scaling->WindowHeight);
        const std::uint32_t* line = source.Bits() + (frameY + shiftY) * source.Stride() + shiftX;
        std::uint32_t* out = scaled_.data() + static_cast<std::ptrdiff_t>(y) * shownWidth;
        for (int x = 0; x < shownWidth; ++x) {
            out[x] = line[FramePixel(left + x, scaling->FrameWidth, scaling->WindowWidth)];
        }
    }
    bitmap_.bmiHeader.biWidth = shownWidth;
    bitmap_.bmiHeader.biHeight = -shownHeight;
    SetDIBitsToDevice(dc, left, top, static_cast<DWORD>(shownWidth),
                      static_cast<DWORD>(shownHeight), 0, 0, 0, static_cast<UINT>(shownHeight),
                      scaled_.data(), &bitmap_, DIB_RGB_COLORS);
}

void FormWidget::PutChanges(HDC dc, const Scaling* scaling) {
    if (form_.fillChanged_ || form_.AllChanged()) {
        PutScene(dc, {0, 0, form_.ClientWidth(), form_.ClientHeight()}, scaling);
        return;
    }
    // Where an earlier image lay, then the image's changed parts, then the pixels.
    for (const Form::Area& r : form_.filledRects_) {
        PutScene(dc, r, scaling);
    }
    for (const Form::Area& r : form_.copiedRects_) {
        PutCopied(dc, r, scaling);
    }
    const std::size_t count = form_.changedPixelCount_;
    const std::uint32_t* pixels = form_.changedPixels_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const int x = PackedX(pixels[i]);
        const int y = PackedY(pixels[i]);
        PutPixel(dc, x, y, form_.WindowPixel(x, y), scaling);
    }
}

void FormWidget::Paint(HWND window) {
    // The window system exposing the window is the old paint message; our own presentation
    // never comes this way.
    RunHandler([this] { form_.OnPaint(); });
    form_.Present();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) {
        return;
    }
    Form::Area area{paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right,
                    paint.rcPaint.bottom};
    const Scaling* scaling = PresentScaling();
    if (scaling != nullptr) {
        // The frame's pixels that the exposed window pixels show (none of an empty window).
        const Scaling& s = *scaling;
        const bool shows = s.WindowWidth > 0 && s.WindowHeight > 0;
        const auto [left, right] =
            shows ? FrameSpan(area.Left, area.Right, s.FrameWidth, s.WindowWidth) : std::pair{0, 0};
        const auto [top, bottom] =
            shows ? FrameSpan(area.Top, area.Bottom, s.FrameHeight, s.WindowHeight)
                  : std::pair{0, 0};
        area = {left, top, right, bottom};
    }
    PutScene(dc, area, scaling);
    EndPaint(window, &paint);
}

void FormWidget::WindowShown(HWND window) {
    form_.closed_ = false;
    // The size the system gave the window, where that is not the one asked for.
    if (IsIconic(window) == FALSE) {
        FitWindow(window);
    }
    RunHandler([this] { form_.OnShow(); });
}

bool FormWidget::Host(std::uintptr_t window, std::string* why) {
    const auto host = reinterpret_cast<HWND>(window);
    const auto fail = [why](const char* reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    };
    if (window == 0 || IsWindow(host) == FALSE) {
        return fail("no such window");
    }
    RECT client{};
    GetClientRect(host, &client);
    // A child at the host's size; the window made for the form's own showing goes.
    host_ = host;
    HWND child = Create(host, WS_CHILD | WS_VISIBLE, client.right, client.bottom);
    if (child == nullptr) {
        host_ = nullptr;
        return fail("cannot make a window in it");
    }
    if (native_.Handle != nullptr) {
        SetWindowLongPtrW(native_.Handle, GWLP_USERDATA, 0);
        DestroyWindow(native_.Handle);
    }
    native_.Handle = child;
    // The host belongs to another program, which tells us nothing: we look. Not with a timer
    // of the child's, which goes unannounced with the host when the host's process ends.
    hostWatch_.SetEnabled(true);
    hostWidth_ = -1;
    FollowHost();
    return true;
}

void FormWidget::FollowHost() {
    if (host_ == nullptr) {
        return;
    }
    // Ours goes with it, announced or not.
    if (IsWindow(host_) == FALSE || IsWindow(native_.Handle) == FALSE) {
        HostGone();
        return;
    }
    RECT client{};
    GetClientRect(host_, &client);
    // Its monitor's DPI, which may change; asked of our own window, whose pixels are the
    // device's whatever the host's program makes of them.
    const int whole = WholeScaleAt(WindowDpi(native_.Handle));
    if (client.right == hostWidth_ && client.bottom == hostHeight_ && whole == hostWhole_) {
        return;
    }
    hostWidth_ = client.right;
    hostHeight_ = client.bottom;
    hostWhole_ = whole;
    SetWindowPos(native_.Handle, nullptr, 0, 0, hostWidth_, hostHeight_,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    form_.FollowHostSize(hostWidth_, hostHeight_, whole);
    scaling_ = form_.HostScaling(hostWidth_, hostHeight_, whole);
    // The whole window shows the frame anew, at its new scale.
    InvalidateRect(native_.Handle, nullptr, FALSE);
}

void FormWidget::HostGone() {
    if (host_ == nullptr) {
        return;
    }
    host_ = nullptr;
    hostWatch_.SetEnabled(false);
    if (native_.Handle != nullptr) {
        HWND child = std::exchange(native_.Handle, nullptr);
        SetWindowLongPtrW(child, GWLP_USERDATA, 0);
        DestroyWindow(child);
    }
    form_.RunCloseHandler();
    if (hostGone_) {
        hostGone_();
    }
}

bool FormWidget::CoversPrimary() const {
    if (native_.Handle == nullptr) {
        return false;
    }
    RECT window{};
    GetWindowRect(native_.Handle, &window);
    const RECT primary = PrimaryMonitor();
    return (GetWindowLongPtrW(native_.Handle, GWL_STYLE) & WS_CAPTION) == 0 &&
           EqualRect(&window, &primary) != FALSE;
}

void FormWidget::ShowMaximized() {
    if (host_ != nullptr || native_.Handle == nullptr || maximizing_) {
        return;
    }
    maximizing_ = true; // the activation it brings asks for it again
    const RECT primary = PrimaryMonitor();
    const LONG_PTR visible = GetWindowLongPtrW(native_.Handle, GWL_STYLE) & WS_VISIBLE;
    SetWindowLongPtrW(native_.Handle, GWL_STYLE, visible | WS_POPUP);
    SetWindowPos(native_.Handle, HWND_TOPMOST, primary.left, primary.top,
                 primary.right - primary.left, primary.bottom - primary.top,
                 SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    SetForegroundWindow(native_.Handle);
    maximizing_ = false;
}

void FormWidget::Maximize() {
    // Only a shown window has a state to change: a late activation of a closed one must not
    // bring it back.
    if (Shown() && !CoversPrimary()) {
        ShowMaximized();
    }
}

} // namespace platform
