#pragma once
// A bitmap canvas as the old form library offered it: a brush colour, rectangle fill, a filled
// polygon outlined by a solid black one-pixel pen, rectangle copy and single pixels.
// The pixels are a plain buffer of 32-bit words (0xFFRRGGBB), row after row with a stride: the
// window system's side wraps the same memory to present it (platform/forms/qt/CanvasImage.h).

#include "platform/rtl/Colour.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct CanvasPoint {
    int X;
    int Y;
};

// One pixel to set: where, and the colour.
struct PixelWrite {
    std::int16_t X;
    std::int16_t Y;
    platform::Colour Colour;
};

class Canvas {
public:
    Canvas();
    Canvas(int width, int height);
    ~Canvas();
    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // New size; the content becomes black. A size of 0 (or less) gives an empty canvas.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    void SetBrushColour(Colour colour) { brush_ = colour; }

    // Fills left <= x < right, top <= y < bottom with the brush colour, clipped to the canvas.
    void FillRect(int left, int top, int right, int bottom);

    // Polygons have at most this many corners; a longer one is not drawn.
    static constexpr int kMaxPolygonCorners = 8;

    // Fills the polygon with the brush colour, then draws its outline in black (the default
    // one-pixel solid pen), each edge from corner i to corner i + 1. A corner (x, y) is the
    // centre of pixel (x, y), for the fill and the outline alike, so no filled pixel lies outside
    // the outline and none inside it is left out. The edges run 0 -> 1 -> ... -> count - 1 -> 0.
    void Polygon(const CanvasPoint* points, int count);

    // The fill alone (the tests check it apart from the outline): pixel (x, y) when the point
    // (x, y) lies inside by the even-odd rule; a point on a left or top edge is inside, one on a
    // right or bottom edge outside.
    void FillPolygon(const CanvasPoint* points, int count);

    // A one-pixel black line from (x0, y0) to (x1, y1), both end points included: the
    // outline's edge, which the tests check on its own.
    void DrawLine(int x0, int y0, int x1, int y1);

    // Plain copy of width x height pixels of source at (srcLeft, srcTop) to (destLeft,
    // destTop), clipped to both canvases.
    void CopyRect(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                  int width, int height);

    // Single pixels; writes outside the canvas are ignored, reads outside give black.
    void SetPixel(int x, int y, Colour colour) {
        if (Contains(x, y)) {
            bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = ToArgb(colour);
            const bool inBox = (x >= cleanBox_.Left) & (x < cleanBox_.Right) &
                               (y >= cleanBox_.Top) & (y < cleanBox_.Bottom);
            if (!inBox) {
                AddLoosePixel(x, y);
            }
        }
    }
    Colour Pixel(int x, int y) const {
        return Contains(x, y) ? FromArgb(bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x])
                              : kBlack;
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Single pixels set outside the clean box are kept apart, up to this many, as packed
    // positions (PackPixel): scattered stars need not grow the box over the whole image.
    static constexpr int kMaxLoosePixels = 256;

    // Whether every pixel outside left <= x < right, top <= y < bottom and the loose pixels
    // (*loose, looseCount of them) is known to hold clean: true with an empty box
    // (left >= right) when only loose ones may differ. False when the pixels are unknown (they
    // were handed out for writing).
    bool KnownCleanOutside(int& left, int& top, int& right, int& bottom, Colour& clean,
                           const std::uint32_t*& loose, int& looseCount) const;

    // The pixels, for presentation: Height() rows of Width() pixels, row y at
    // Bits() + y * Stride(). Every operation writes in place, so a view of them sees later
    // pixels: copy what must stay. Null for an empty canvas. Resize moves them.
    const std::uint32_t* Bits() const { return bits_; }
    std::ptrdiff_t Stride() const { return stride_; } // in pixels
    // The pixels for writing behind the canvas's back: from then on they are unknown to it,
    // and every fill writes all its pixels.
    std::uint32_t* WritableBits() {
        tracked_ = false;
        return bits_;
    }

private:
    // The fill and the line, the box already grown over them.
    void FillPolygonOwned(const CanvasPoint* points, int count);
    void DrawLineOwned(int x0, int y0, int x1, int y1);

    // The clean box: outside it (and the loose pixels) every pixel is known to hold
    // cleanArgb_, so a fill in that value writes only inside it. Empty as
    // {INT_MAX, INT_MAX, INT_MIN, INT_MIN}.
    struct Box {
        int Left;
        int Top;
        int Right;
        int Bottom;
    };
    static constexpr Box kNoBox{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // Records a single pixel outside the box, or grows the box over all of them when the
    // list is full (or the canvas too large to pack positions).
    void AddLoosePixel(int x, int y);
    // Adds left <= x < right, top <= y < bottom, clipped to the canvas, to the box.
    void Touch(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
    // The bounding box of the pixels a polygon or its outline can reach.
    void TouchCorners(const CanvasPoint* points, int count);

    // Gives the pixels back to the heap.
    void Release() noexcept;

    std::uint32_t* bits_ = nullptr;
    std::ptrdiff_t stride_ = 0; // in pixels
    int width_ = 0;
    int height_ = 0;
    Colour brush_ = 0xFFFFFF; // the old canvas's brush starts white
    Box cleanBox_ = kNoBox;
    std::array<std::uint32_t, kMaxLoosePixels> loose_{};
    int looseCount_ = 0;
    std::uint32_t cleanArgb_ = 0;
    bool tracked_ = true; // false once the pixels were handed out for writing
};

} // namespace platform
