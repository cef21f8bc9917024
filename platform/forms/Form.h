#pragma once
// A form of the old library: a persistent back buffer of the client size that stands for the
// window's canvas, presentation of just what changed, and the form's events (show, hide,
// activate, resize, paint, mouse move, close) as overridable handlers. The window system's
// side lives in the backend (FormWidget).

#include "platform/forms/Window.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/PixelPosition.h"
#include "platform/rtl/Colour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class FormWidget;

// The old border and form styles the program uses.
enum class BorderStyle { Sizeable, None };
enum class FormStyle { Normal, StayOnTop };

class Form : public Window {
public:
    Form();
    ~Form() override;

    NativeWindow& Native() const override;

    void SetStyle(BorderStyle border, FormStyle style);

    int ClientWidth() const { return backBuffer_.Width(); }
    int ClientHeight() const { return backBuffer_.Height(); }

    // Sets the client size as the window system would, without showing the window: the
    // back buffer follows and the resize handler runs.
    void SetClientSize(int width, int height);

    // The window's canvas, written through the functions below, which record what changed.
    const Canvas& WindowCanvas() const { return backBuffer_; }

    // A pixel that already holds the colour is left alone: nothing to write or present.
    __attribute__((always_inline)) void SetWindowPixel(int x, int y, Colour colour) {
        if (!backBuffer_.Contains(x, y) || backBuffer_.Pixel(x, y) == (colour & 0xFFFFFFu)) {
            return;
        }
        backBuffer_.SetPixel(x, y, colour);
        windowWritten_ |= (static_cast<unsigned>(x - guardLeft_) < guardWidth_) &
                          (static_cast<unsigned>(y - guardTop_) < guardHeight_);
        MarkPixelChanged(x, y);
    }
    // SetWindowPixel for each write, in order.
    void SetWindowPixels(const PixelWrite* writes, std::size_t count);
    // Plain copy of width x height pixels of source at (srcLeft, srcTop) to (destLeft,
    // destTop) on the window's canvas. When the same rectangle of the same source was copied
    // last and nothing else wrote into it since, only what the source's clean box and loose
    // pixels held then or hold now is copied (and presented): everything else is the clean
    // colour on both sides.
    void CopyToWindow(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                      int width, int height);
    // The whole client rectangle in one colour.
    void FillWindow(Colour colour);

    // Asks the window system to present what changed since the last call. Never runs the
    // paint handler: the window's content is the back buffer.
    void Present();

    // Draws into a window another program owns (a screen-saver daemon's) instead of one of
    // our own: the form takes the window's size and follows it, the show handler runs, and
    // HostGone is signalled when the window is destroyed. A window smaller than minimum in
    // either direction gets a frame that holds minimum at the window's proportions, shown
    // scaled down; the frame's size is bounded, and a window larger than that shows it scaled
    // up. False when the window cannot be drawn into (and why, when asked).
    bool Host(std::uint32_t window, int minimumWidth, int minimumHeight,
              std::string* why = nullptr);
    bool Hosted() const;
    // Runs when the window a hosted form draws into is destroyed, after the form's close.
    void SetHostGoneHandler(std::function<void()> handler);

    // The old "maximised" state: the screen's geometry, frameless, full screen.
    void ShowMaximized();
    void Maximize();

    // Whether the close handler has run since the form was last shown.
    bool Closed() const { return closed_; }

protected:
    // The form's events; each runs through the default error report.
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnActivate() {}
    virtual void OnResize() {}
    virtual void OnPaint() {}
    virtual void OnMouseMove() {}
    virtual void OnClose() {}

    // The design-time client size: no resize handler runs (the form is not created yet).
    void InitClientSize(int width, int height);

private:
    friend class FormWidget;

    // A changed rectangle, right and bottom exclusive.
    struct ChangedRect {
        int Left;
        int Top;
        int Right;
        int Bottom;
    };

    // What the change lists hold at most; beyond it the whole window is presented.
    static constexpr std::size_t kMaxChangedPixels = 16384;
    static constexpr std::size_t kMaxChangedRects = 64;

    void ResizeBackBuffer(int width, int height);
    // Marks a rectangle of the window's canvas as changed (right and bottom exclusive).
    void MarkChanged(int left, int top, int right, int bottom);
    void MarkChangedRect(int left, int top, int right, int bottom);
    __attribute__((always_inline)) void MarkPixelChanged(int x, int y) {
        changedPixels_[std::min(changedPixelCount_, pixelLimit_)] = PackPixel(x, y);
        ++changedPixelCount_;
        anyDirty_ = true;
    }
    void ForgetChanges();
    // Whether the change lists ran over: the whole window is to be presented.
    bool AllChanged() const { return changedPixelCount_ > pixelLimit_; }
    // The bounds of everything changed (right and bottom exclusive; empty when nothing did).
    ChangedRect ChangedBounds() const;
    // The back buffer takes the frame size a host window of width x height needs.
    void FollowHostSize(int width, int height);
    // The closing half of a close: the handler once, as the window system reports it.
    void RunCloseHandler();

    Canvas backBuffer_;
    // The pixels (PackPixel) and rectangles changed since the last presentation. Counted
    // past the limit (the last entry then holds the excess), which presents the whole window.
    std::vector<std::uint32_t> changedPixels_;
    std::size_t changedPixelCount_ = 0;
    std::size_t pixelLimit_ = 0;
    std::vector<ChangedRect> changedRects_;
    bool anyDirty_ = false;
    bool closed_ = false;
    int hostMinimumWidth_ = 0;
    int hostMinimumHeight_ = 0;
    // The window system's side: the window, its presentation, the host window.
    std::unique_ptr<FormWidget> widget_;
    // The last CopyToWindow: its arguments and the source's clean box (source coordinates)
    // and colour at the time; Valid while the window's copy of it is known to be exact.
    struct CopyRecord {
        const Canvas* Source = nullptr;
        int DestLeft = 0;
        int DestTop = 0;
        int SrcLeft = 0;
        int SrcTop = 0;
        int Width = 0;
        int Height = 0;
        int SourceWidth = 0;
        int SourceHeight = 0;
        int BoxLeft = 0;
        int BoxTop = 0;
        int BoxRight = 0;
        int BoxBottom = 0;
        Colour Clean = 0;
        int LooseCount = 0;
        bool Valid = false;
    };
    CopyRecord lastCopy_;
    // The source's loose pixels at the last copy.
    std::array<std::uint32_t, Canvas::kMaxLoosePixels> lastLoose_{};
    // The last copy's destination (width 0 before any): a pixel written there, or any other
    // change of the window but a pixel, makes the next copy whole.
    int guardLeft_ = 0;
    int guardTop_ = 0;
    unsigned guardWidth_ = 0;
    unsigned guardHeight_ = 0;
    bool windowWritten_ = false;
};

} // namespace platform
