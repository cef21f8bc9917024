#pragma once
// The Win32 side of a form: the window that is its window, the window system's messages turned
// into the form's handlers, and the presentation of the form's scene through GDI, in a window of
// our own or in a child of a host's.

#include "platform/forms/Form.h"
#include "platform/forms/Timer.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/raster/Scaling.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class FormWidget {
public:
    explicit FormWidget(Form& form);
    ~FormWidget();
    FormWidget(const FormWidget&) = delete;
    FormWidget& operator=(const FormWidget&) = delete;

    NativeWindow& Native() { return native_; }
    // Whether our own window shows (a hosted one is the host's to show).
    bool Shown() const;
    // The client size of our own window; a hosted one keeps its host's.
    void Resize(int width, int height);

    void SetStyle(BorderStyle border, FormStyle style);

    // Presents what the form's change lists hold, where the window shows it.
    void Present();
    bool Host(std::uintptr_t window, std::string* why);
    bool Hosted() const { return host_ != nullptr; }
    void SetHostGoneHandler(std::function<void()> handler) { hostGone_ = std::move(handler); }
    void ShowMaximized();
    void Maximize();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Create(HWND parent, DWORD style, int width, int height);

    // Whether what Present draws shows: a hosted window, or ours shown and not minimised.
    bool Showing() const;
    // How the form's frame shows in the window: null where a frame pixel is a window pixel.
    const Scaling* PresentScaling() const;
    // The frame that fills our own window at its monitor's DPI, the resize handler run when it
    // changes.
    void FitWindow(HWND window);
    // Whether the window covers the primary monitor, borderless.
    bool CoversPrimary() const;

    // The scene's part in area of the frame: its fill, the copied image, its pixels.
    void PutScene(HDC dc, Form::Area wanted, const Scaling* scaling);
    // The copied image's pixels in part, which lies within the copy.
    void PutCopied(HDC dc, const Form::Area& part, const Scaling* scaling);
    // What changed since the last presentation.
    void PutChanges(HDC dc, const Scaling* scaling);
    void PutFill(HDC dc, int left, int top, int right, int bottom, Colour colour,
                 const Scaling* scaling);
    void PutPixel(HDC dc, int x, int y, Colour colour, const Scaling* scaling);
    void Paint(HWND window);

    void WindowShown(HWND window);
    void FollowHost();
    void HostGone();

    Form& form_;
    NativeWindow native_;
    bool maximizing_ = false;
    HWND host_ = nullptr;
    int hostWidth_ = 0;
    int hostHeight_ = 0;
    int hostWhole_ = 0;
    Scaling scaling_{0, 0, 0, 0};
    std::function<void()> hostGone_;
    Timer hostWatch_;
    // The header of a source canvas's rows, as the presentation hands them over.
    BITMAPINFO bitmap_{};
    // A scaled part of the copied image, as the window shows it.
    std::vector<std::uint32_t> scaled_;
};

} // namespace platform
