#pragma once
// A form of the old library: its window's canvas, presentation of just what changed, and the
// form's events (show, hide, activate, resize, paint, mouse move, close) as overridable
// handlers. The window system's side lives in the backend (FormWidget).
//
// The form keeps no image of the window. It knows the window's content as a scene: one fill
// colour, the image last copied in (read from its source canvas, which holds it until the
// next copy), and the single pixels that differ from those two. Each presentation sends what
// changed, read from the scene; an expose or a new size repaints the scene whole. What a
// form costs follows the pixels it draws, not the window's size.

#include "platform/forms/Window.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/PixelPosition.h"
#include "platform/raster/Scaling.h"
#include "platform/raster/SparsePixels.h"
#include "platform/rtl/Colour.h"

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

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    // Sets the client size as the window system would, without showing the window: the
    // resize handler runs.
    void SetClientSize(int width, int height);

    // A pixel of the window's canvas as the window shows it once presented (black off it).
    Colour WindowPixel(int x, int y) const;
    // The whole window's canvas as an image, for those who save or compare it.
    Canvas WindowImage() const;
    // The same into image, a new (black) canvas of the client's size, whose memory the caller
    // took beforehand.
    void DrawWindowImage(Canvas& image) const;

    // A pixel that already holds the colour is left alone: nothing to present.
    void SetWindowPixel(int x, int y, Colour colour);
    // SetWindowPixel for each write, in order.
    void SetWindowPixels(const PixelWrite* writes, std::size_t count);
    // Plain copy of width x height pixels of source at (srcLeft, srcTop) to (destLeft,
    // destTop) on the window's canvas; the source is to hold them until the next copy. When
    // the same rectangle of the same source was copied last and nothing else wrote into it
    // since, only what the source's clean box and loose pixels held then or hold now is
    // presented: everything else is the clean colour on both sides. A copy to another place
    // or from another source leaves the fill colour where the last one lay.
    void CopyToWindow(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                      int width, int height);
    // The whole client rectangle in one colour.
    void FillWindow(Colour colour);

    // Asks the window system to present what changed since the last call. Never runs the
    // paint handler.
    void Present();

    // Draws into a window another program owns (an X window id, or a Win32 window handle) (a
    // screen-saver daemon's) instead of one of our own: the form takes the window's size and
    // follows it, the show handler runs, and the host-gone handler runs when the window is
    // destroyed. A window smaller than minimum in either direction gets a frame that holds minimum
    // at the window's proportions, shown scaled down; the frame's size is bounded, and a window
    // larger than that shows it scaled up. False when the window cannot be drawn into (and why,
    // when asked).
    bool Host(std::uintptr_t window, int minimumWidth, int minimumHeight,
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

    // A rectangle of the window, right and bottom exclusive.
    struct Area {
        int Left;
        int Top;
        int Right;
        int Bottom;
        bool Empty() const { return Left >= Right || Top >= Bottom; }
        bool Contains(int x, int y) const {
            return x >= Left && x < Right && y >= Top && y < Bottom;
        }
    };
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

    // What the change lists hold at most; beyond it the whole window is presented.
    static constexpr std::size_t kMaxChangedPixels = 16384;
    static constexpr std::size_t kMaxChangedRects = 64;

    void ResizeWindow(int width, int height);
    // An area of the window as a repaint takes it: clipped to the client, and the part of it
    // that the copied image shows (empty when it shows none).
    struct SceneArea {
        Area Whole;
        Area Copied;
    };
    SceneArea ClipScene(Area area) const;
    // The window's part that the last copy took, clipped as the copy was.
    Area CopiedArea() const;
    // The copied image's pixel at a window position inside CopyArea.
    Colour CopiedPixel(int x, int y) const;
    // Records a changed rectangle of the copied image, or one the fill colour took.
    void MarkChangedRect(std::vector<Area>& list, Area area);
    void MarkPixelChanged(int x, int y) {
        changedPixels_[std::min(changedPixelCount_, pixelLimit_)] = PackPixel(x, y);
        ++changedPixelCount_;
        anyDirty_ = true;
    }
    // A whole copy: the window part it takes shows the source from now on.
    void CopyWhole(const CopyRecord& now);
    // Records the source's loose pixels and their colours at this copy.
    void KeepLoosePixels(const std::uint32_t* loose, int count);
    void ForgetChanges();
    // Whether the change lists ran over: the whole window is to be presented.
    bool AllChanged() const { return repaintAll_ || changedPixelCount_ > pixelLimit_; }
    // The bounds of everything changed (empty when nothing did).
    Area ChangedBounds() const;
    // The client takes the frame size a host window of width x height device pixels needs,
    // each frame pixel whole x whole of them where the frame is not held to its bounds.
    void FollowHostSize(int width, int height, int whole = 1);
    // How the client's frame shows in that window.
    Scaling HostScaling(int width, int height, int whole = 1) const;
    // The closing half of a close: the handler once, as the window system reports it.
    void RunCloseHandler();

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    // The scene: the fill colour, the copied image (while copyShown_) and the pixels that
    // differ from both.
    Colour fill_ = kBlack;
    bool copyShown_ = false;
    // The window's part that shows the copied image (empty when none does).
    Area copyArea_{0, 0, 0, 0};
    CopyRecord lastCopy_;
    // The source's loose pixels at the last copy, and their colours then.
    std::array<std::uint32_t, Canvas::kMaxLoosePixels> lastLoose_{};
    std::array<Colour, Canvas::kMaxLoosePixels> lastLooseColours_{};
    SparsePixels pixels_;

    // Changed since the last presentation: the fill of the whole window, rectangles the fill
    // colour took (where an earlier copy lay), rectangles of the copied image, and pixels
    // (PackPixel). Counted past the limit (the last entry then holds the excess), which
    // presents the whole window.
    bool fillChanged_ = false;
    bool repaintAll_ = false;
    std::vector<Area> filledRects_;
    std::vector<Area> copiedRects_;
    std::vector<std::uint32_t> changedPixels_;
    std::size_t changedPixelCount_ = 0;
    std::size_t pixelLimit_ = 0;
    bool anyDirty_ = false;
    bool closed_ = false;
    int hostMinimumWidth_ = 0;
    int hostMinimumHeight_ = 0;

    // The last copy's destination (width 0 before any): a pixel written there, or any other
    // change of the window but a pixel, makes the next copy whole.
    int guardLeft_ = 0;
    int guardTop_ = 0;
    unsigned guardWidth_ = 0;
    unsigned guardHeight_ = 0;
    bool windowWritten_ = false;

    // The window system's side: the window, its presentation, the host window.
    std::unique_ptr<FormWidget> widget_;
};

} // namespace platform
