#include "platform/raster/Canvas.h"

#include "platform/raster/PixelPosition.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

// Wide enough for the products of two 33-bit coordinate differences.
__extension__ using Int128 = __int128;

constexpr std::uint32_t kBlackArgb = ToArgb(kBlack);

// floor(n / d) for d > 0, with n - floor(n / d) * d in [0, d).
struct DivMod {
    std::int64_t Quotient;
    std::int64_t Remainder;
};

DivMod FloorDivMod(Int128 n, std::int64_t d) {
    constexpr Int128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr Int128 hi = std::numeric_limits<std::int64_t>::max();
    Int128 q = 0;
    Int128 r = 0;
    if (n >= lo && n <= hi) { // the common case, without the slow 128-bit division
        const auto n64 = static_cast<std::int64_t>(n);
        q = n64 / d;
        r = n64 % d;
    } else {
        q = n / d;
        r = n % d;
    }
    if (r < 0) {
        r += d;
        --q;
    }
    return {static_cast<std::int64_t>(q), static_cast<std::int64_t>(r)};
}

// Four pixels of one value, for 16-byte stores; the alignment of a single pixel.
using Pixels4 = std::uint32_t __attribute__((vector_size(16), aligned(4)));

// Fills count pixels from row with one value: 16-byte stores from a register, each size class
// covered from both ends with overlap, so a branch changes only when the length crosses 4, 8,
// 16 or 32 (spans of neighbouring rows rarely do) and only spans over 32 pixels loop.
inline __attribute__((always_inline)) void FillRow(std::uint32_t* row, std::int64_t count,
                                                   std::uint32_t argb) {
    if (count < 4) {
        if (count > 0) {
            row[0] = argb;
            row[count >> 1] = argb; // 1, 2 or 3 pixels without a loop
            row[count - 1] = argb;
        }
        return;
    }
    const Pixels4 value = {argb, argb, argb, argb};
    std::uint32_t* const end = row + count;
    std::memcpy(row, &value, sizeof(value));
    std::memcpy(end - 4, &value, sizeof(value));
    if (count <= 8) {
        return;
    }
    std::memcpy(row + 4, &value, sizeof(value));
    std::memcpy(end - 8, &value, sizeof(value));
    if (count <= 16) {
        return;
    }
    std::memcpy(row + 8, &value, sizeof(value));
    std::memcpy(row + 12, &value, sizeof(value));
    std::memcpy(end - 16, &value, sizeof(value));
    std::memcpy(end - 12, &value, sizeof(value));
    // Pixels 0..15 and count - 16..count - 1 are set; 64-byte steps fill what lies between.
    for (std::uint32_t* p = row + 16; p < end - 16; p += 16) {
        std::memcpy(p, &value, sizeof(value));
        std::memcpy(p + 4, &value, sizeof(value));
        std::memcpy(p + 8, &value, sizeof(value));
        std::memcpy(p + 12, &value, sizeof(value));
    }
}

// One edge of a polygon, walked down the rows y it crosses, yTop <= y < yBottom. In a row its
// first pixel at or right of the crossing x_c = xTop + (y - yTop) dx / dy is ceil(N / Den) with
// N = dy * xTop + (y - yTop) dx and Den = dy; N grows by dx per row, and Quotient and Remainder
// hold floor(N / Den) and N mod Den.
struct Edge {
    std::int64_t YFirst;
    std::int64_t YEnd; // one past the last row
    std::int64_t Quotient;
    std::int64_t Remainder;
    std::int64_t StepQuotient;
    std::int64_t StepRemainder;
    std::int64_t Den;
};

inline std::int64_t FirstPixel(const Edge& edge) {
    return edge.Quotient + (edge.Remainder > 0 ? 1 : 0);
}

// The next row. The carry is a mask, not a branch: its pattern is as irregular as the slope.
inline void Step(Edge& edge) {
    const std::int64_t over = edge.Remainder + edge.StepRemainder - edge.Den;
    const std::int64_t noCarry = over >> 63; // all ones when over < 0
    edge.Quotient += edge.StepQuotient + 1 + noCarry;
    edge.Remainder = over + (edge.Den & noCarry);
}

inline __attribute__((always_inline)) void FillSpan(std::uint32_t* row, std::int64_t a,
                                                    std::int64_t b, std::int64_t width,
                                                    std::uint32_t argb) {
    const std::int64_t x0 = std::clamp<std::int64_t>(a, 0, width);
    const std::int64_t x1 = std::clamp<std::int64_t>(b, 0, width);
    FillRow(row + x0, x1 - x0, argb);
}

constexpr std::ptrdiff_t kPrefetchRows = 4;

// rows rows from row down, each with the one span between edges a and b, both stepped along.
// Inlined, the copies of the edges stay in registers across the stores.
inline __attribute__((always_inline)) void FillRows(Edge& a, Edge& b, std::uint32_t* row,
                                                    std::ptrdiff_t stride, std::int64_t rows,
                                                    std::int64_t width, std::uint32_t argb) {
    const std::uintptr_t ahead =
        static_cast<std::uintptr_t>(kPrefetchRows * stride) * sizeof(std::uint32_t);
    for (; rows > 0; --rows, row += stride) {
        const std::int64_t xa = FirstPixel(a);
        const std::int64_t xb = FirstPixel(b);
        // The image is often out of the near caches after its copy into the window: ask for
        // both ends of the span a few rows ahead, for writing. The address is formed as an
        // integer and a prefetch never faults, so a row past the image is harmless.
        const std::int64_t left = std::clamp<std::int64_t>(std::min(xa, xb), 0, width);
        const std::int64_t right = std::clamp<std::int64_t>(std::max(xa, xb), 0, width);
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(row + left) + ahead), 1);
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(row + right) + ahead),
            1);
        FillSpan(row, std::min(xa, xb), std::max(xa, xb), width, argb);
        Step(a);
        Step(b);
    }
}

// Pixels for an image of width x height (both > 0), rows packed, or null when there is not
// enough memory.
std::uint32_t* NewPixels(int width, int height) {
    if (static_cast<std::size_t>(width) > SIZE_MAX / 4 / static_cast<std::size_t>(height) ||
        width > (INT_MAX - 31) / 32) { // the largest row the window system's images take
        return nullptr;
    }
    return static_cast<std::uint32_t*>(
        std::malloc(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                    sizeof(std::uint32_t)));
}

} // namespace

Canvas::Canvas() = default;

Canvas::Canvas(int width, int height) : Canvas() {
    Resize(width, height);
}

Canvas::~Canvas() {
    Release();
}

void Canvas::Release() noexcept {
    std::free(bits_);
    bits_ = nullptr;
}

Canvas::Canvas(Canvas&& other) noexcept
    : bits_(other.bits_), stride_(other.stride_), width_(other.width_), height_(other.height_),
      brush_(other.brush_), cleanBox_(other.cleanBox_), loose_(other.loose_),
      looseCount_(other.looseCount_), cleanArgb_(other.cleanArgb_), tracked_(other.tracked_) {
    other.cleanBox_ = kNoBox;
    other.looseCount_ = 0;
    other.tracked_ = true; // fresh pixels, never handed out
    other.bits_ = nullptr;
    other.stride_ = 0;
    other.width_ = 0;
    other.height_ = 0;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
    std::swap(bits_, other.bits_);
    std::swap(stride_, other.stride_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(brush_, other.brush_);
    std::swap(cleanBox_, other.cleanBox_);
    std::swap(loose_, other.loose_);
    std::swap(looseCount_, other.looseCount_);
    std::swap(cleanArgb_, other.cleanArgb_);
    std::swap(tracked_, other.tracked_);
    return *this;
}

void Canvas::Touch(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, width_);
    bottom = std::min<std::int64_t>(bottom, height_);
    if (left >= right || top >= bottom) {
        return;
    }
    cleanBox_.Left = std::min(cleanBox_.Left, static_cast<int>(left));
    cleanBox_.Top = std::min(cleanBox_.Top, static_cast<int>(top));
    cleanBox_.Right = std::max(cleanBox_.Right, static_cast<int>(right));
    cleanBox_.Bottom = std::max(cleanBox_.Bottom, static_cast<int>(bottom));
}

void Canvas::AddLoosePixel(int x, int y) {
    if (looseCount_ < kMaxLoosePixels && width_ <= 0x10000 && height_ <= 0x10000) {
        loose_[static_cast<std::size_t>(looseCount_++)] = PackPixel(x, y);
        return;
    }
    for (int i = 0; i < looseCount_; ++i) {
        const auto packed = loose_[static_cast<std::size_t>(i)];
        const int lx = PackedX(packed);
        const int ly = PackedY(packed);
        Touch(lx, ly, lx + 1, ly + 1);
    }
    looseCount_ = 0;
    Touch(x, y, std::int64_t{x} + 1, std::int64_t{y} + 1);
}

void Canvas::TouchCorners(const CanvasPoint* points, int count) {
    std::int64_t left = points[0].X;
    std::int64_t top = points[0].Y;
    std::int64_t right = points[0].X;
    std::int64_t bottom = points[0].Y;
    for (int i = 1; i < count; ++i) {
        left = std::min<std::int64_t>(left, points[i].X);
        top = std::min<std::int64_t>(top, points[i].Y);
        right = std::max<std::int64_t>(right, points[i].X);
        bottom = std::max<std::int64_t>(bottom, points[i].Y);
    }
    // The outline includes its end pixels: one past the largest corner.
    Touch(left, top, right + 1, bottom + 1);
}

void Canvas::Resize(int width, int height) {
    // Null when out of memory: the canvas is then empty.
    std::uint32_t* const pixels = width > 0 && height > 0 ? NewPixels(width, height) : nullptr;
    Release();
    bits_ = pixels;
    width_ = pixels != nullptr ? width : 0;
    height_ = pixels != nullptr ? height : 0;
    stride_ = width_;
    if (pixels != nullptr) {
        std::fill_n(pixels, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                    kBlackArgb);
    }
    cleanBox_ = kNoBox;
    looseCount_ = 0;
    cleanArgb_ = kBlackArgb;
}

void Canvas::FillRect(int left, int top, int right, int bottom) {
    const int x0 = std::max(left, 0);
    const int x1 = std::min(right, width_);
    const int y0 = std::max(top, 0);
    const int y1 = std::min(bottom, height_);
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const std::uint32_t argb = ToArgb(brush_);
    int fillLeft = x0;
    int fillTop = y0;
    int fillRight = x1;
    int fillBottom = y1;
    if (tracked_ && argb == cleanArgb_) {
        // Outside the box and the loose pixels every pixel holds this value already.
        fillLeft = std::max(x0, cleanBox_.Left);
        fillTop = std::max(y0, cleanBox_.Top);
        fillRight = std::min(x1, cleanBox_.Right);
        fillBottom = std::min(y1, cleanBox_.Bottom);
        if (x0 <= cleanBox_.Left && y0 <= cleanBox_.Top && x1 >= cleanBox_.Right &&
            y1 >= cleanBox_.Bottom) {
            cleanBox_ = kNoBox;
        }
        int kept = 0;
        for (int i = 0; i < looseCount_; ++i) {
            const auto packed = loose_[static_cast<std::size_t>(i)];
            const int x = PackedX(packed);
            const int y = PackedY(packed);
            if (x >= x0 && x < x1 && y >= y0 && y < y1) {
                bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] = argb;
            } else {
                loose_[static_cast<std::size_t>(kept++)] = packed;
            }
        }
        looseCount_ = kept;
    } else if (x0 == 0 && y0 == 0 && x1 == width_ && y1 == height_) {
        cleanArgb_ = argb;
        cleanBox_ = kNoBox;
        looseCount_ = 0;
    } else {
        Touch(x0, y0, x1, y1);
    }
    if (fillLeft >= fillRight) {
        return;
    }
    for (int y = fillTop; y < fillBottom; ++y) {
        FillRow(bits_ + static_cast<std::ptrdiff_t>(y) * stride_ + fillLeft, fillRight - fillLeft,
                argb);
    }
}

void Canvas::CopyRect(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                      int width, int height) {
    if (bits_ == nullptr || source.bits_ == nullptr) {
        return;
    }
    const std::uint32_t* const fromBits = source.bits_;
    const std::ptrdiff_t fromStride = source.stride_;
    std::int64_t dx = destLeft;
    std::int64_t dy = destTop;
    std::int64_t sx = srcLeft;
    std::int64_t sy = srcTop;
    std::int64_t w = width;
    std::int64_t h = height;
    // Trim the leading edges against both canvases, then the trailing ones.
    const auto trim = [](std::int64_t& a, std::int64_t& b, std::int64_t& length) {
        const std::int64_t cut = std::max<std::int64_t>({0, -a, -b});
        a += cut;
        b += cut;
        length -= cut;
    };
    trim(dx, sx, w);
    trim(dy, sy, h);
    w = std::min<std::int64_t>({w, width_ - dx, source.width_ - sx});
    h = std::min<std::int64_t>({h, height_ - dy, source.height_ - sy});
    if (w <= 0 || h <= 0) {
        return;
    }
    Touch(dx, dy, dx + w, dy + h);
    const std::size_t bytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
    if (fromBits == bits_) {
        // Overlapping rows of one canvas: memmove per row, rows in the safe order.
        const bool upwards = dy > sy;
        for (std::int64_t i = 0; i < h; ++i) {
            const std::int64_t row = upwards ? h - 1 - i : i;
            std::memmove(bits_ + (dy + row) * stride_ + dx, bits_ + (sy + row) * stride_ + sx,
                         bytes);
        }
        return;
    }
    for (std::int64_t row = 0; row < h; ++row) {
        std::memcpy(bits_ + (dy + row) * stride_ + dx, fromBits + (sy + row) * fromStride + sx,
                    bytes);
    }
}

void Canvas::Polygon(const CanvasPoint* points, int count) {
    if (points == nullptr || count <= 0 || count > kMaxPolygonCorners) {
        return;
    }
    TouchCorners(points, count);
    FillPolygonOwned(points, count);
    for (int i = 0; i < count; ++i) {
        const CanvasPoint& a = points[i];
        const CanvasPoint& b = points[(i + 1) % count];
        DrawLineOwned(a.X, a.Y, b.X, b.Y);
    }
}

void Canvas::FillPolygon(const CanvasPoint* points, int count) {
    if (points != nullptr && count > 0) {
        TouchCorners(points, count);
    }
    FillPolygonOwned(points, count);
}

void Canvas::FillPolygonOwned(const CanvasPoint* points, int count) {
    if (points == nullptr || count < 3 || count > kMaxPolygonCorners || bits_ == nullptr) {
        return;
    }
    // Pixel (x, y) is filled when the point (x, y) lies inside by the even-odd rule. A row
    // takes the edges with yTop <= y < yBottom, and a span runs from ceil(x_c) of one crossing
    // to ceil(x_c) of the next, end excluded: a point on a top or left edge is inside, one on a
    // bottom or right edge outside.
    std::array<Edge, kMaxPolygonCorners> edges;
    int edgeCount = 0;
    for (int i = 0; i < count; ++i) {
        CanvasPoint top = points[i];
        CanvasPoint bottom = points[(i + 1) % count];
        if (top.Y > bottom.Y) {
            std::swap(top, bottom);
        }
        const std::int64_t yFirst = std::max<std::int64_t>(top.Y, 0);
        const std::int64_t yEnd = std::min<std::int64_t>(bottom.Y, height_);
        if (yFirst >= yEnd) {
            continue; // a horizontal edge, or one above or below the canvas
        }
        const std::int64_t dx = std::int64_t{bottom.X} - top.X;
        const std::int64_t dy = std::int64_t{bottom.Y} - top.Y;
        const Int128 n = Int128{dy} * top.X + Int128{yFirst - top.Y} * dx;
        const DivMod start = FloorDivMod(n, dy);
        const DivMod step = FloorDivMod(Int128{dx}, dy);
        edges[edgeCount++] = {yFirst,         yEnd, start.Quotient, start.Remainder, step.Quotient,
                              step.Remainder, dy};
    }
    if (edgeCount == 0) {
        return;
    }
    const std::uint32_t argb = ToArgb(brush_);
    const std::int64_t width = width_;
    const std::ptrdiff_t stride = stride_;
    // Rows between two consecutive edge ends form a band with a fixed set of active edges.
    std::array<std::int64_t, 2 * kMaxPolygonCorners> ends;
    int endCount = 0;
    for (int e = 0; e < edgeCount; ++e) {
        ends[endCount++] = edges[e].YFirst;
        ends[endCount++] = edges[e].YEnd;
    }
    std::sort(ends.begin(), ends.begin() + endCount);
    std::array<Edge*, kMaxPolygonCorners> active;
    std::array<std::int64_t, kMaxPolygonCorners> crossings;
    for (int band = 0; band + 1 < endCount; ++band) {
        const std::int64_t bandFirst = ends[band];
        const std::int64_t bandEnd = ends[band + 1];
        if (bandFirst >= bandEnd) {
            continue;
        }
        int activeCount = 0;
        for (int e = 0; e < edgeCount; ++e) {
            if (edges[e].YFirst <= bandFirst && bandFirst < edges[e].YEnd) {
                active[activeCount++] = &edges[e];
            }
        }
        if (activeCount == 2) { // the usual band: one span between two edges
            Edge a = *active[0];
            Edge b = *active[1];
            FillRows(a, b, bits_ + bandFirst * stride, stride, bandEnd - bandFirst, width, argb);
            *active[0] = a;
            *active[1] = b;
            continue;
        }
        for (std::int64_t y = bandFirst; y < bandEnd; ++y) {
            for (int e = 0; e < activeCount; ++e) {
                Edge& edge = *active[e];
                const std::int64_t x = FirstPixel(edge);
                // Insertion keeps the crossings sorted.
                int at = e;
                while (at > 0 && crossings[at - 1] > x) {
                    crossings[at] = crossings[at - 1];
                    --at;
                }
                crossings[at] = x;
                Step(edge);
            }
            std::uint32_t* row = bits_ + y * stride;
            for (int c = 0; c + 1 < activeCount; c += 2) {
                FillSpan(row, crossings[c], crossings[c + 1], width, argb);
            }
        }
    }
}

void Canvas::DrawLine(int x0, int y0, int x1, int y1) {
    Touch(std::min(x0, x1), std::min(y0, y1), std::int64_t{std::max(x0, x1)} + 1,
          std::int64_t{std::max(y0, y1)} + 1);
    DrawLineOwned(x0, y0, x1, y1);
}

void Canvas::DrawLineOwned(int x0, int y0, int x1, int y1) {
    if (bits_ == nullptr) {
        return;
    }
    // Bresenham in closed form: at step i along the major axis the minor offset is
    // floor((2 i |dMinor| + |dMajor|) / (2 |dMajor|)), so the walk can start at the first step
    // inside the canvas and stops after at most one canvas width or height of steps.
    const std::int64_t dx = std::int64_t{x1} - x0;
    const std::int64_t dy = std::int64_t{y1} - y0;
    const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    const std::int64_t major0 = xMajor ? x0 : y0;
    const std::int64_t minor0 = xMajor ? y0 : x0;
    const std::int64_t dMajor = xMajor ? dx : dy;
    const std::int64_t dMinor = xMajor ? dy : dx;
    const std::int64_t majorSize = xMajor ? width_ : height_;
    const std::int64_t minorSize = xMajor ? height_ : width_;
    const std::int64_t aMajor = dMajor < 0 ? -dMajor : dMajor;
    const std::int64_t aMinor = dMinor < 0 ? -dMinor : dMinor;
    const std::int64_t sMajor = dMajor < 0 ? -1 : 1;
    const std::int64_t sMinor = dMinor < 0 ? -1 : 1;

    std::int64_t first = 0;
    std::int64_t last = aMajor;
    if (sMajor > 0) {
        first = std::max<std::int64_t>(first, -major0);
        last = std::min<std::int64_t>(last, majorSize - 1 - major0);
    } else {
        first = std::max<std::int64_t>(first, major0 - (majorSize - 1));
        last = std::min<std::int64_t>(last, major0);
    }
    if (first > last || (aMinor == 0 && (minor0 < 0 || minor0 >= minorSize))) {
        return;
    }
    std::int64_t major = major0 + sMajor * first;
    std::int64_t minor = minor0;
    std::int64_t remainder = 0;
    const std::int64_t den = 2 * aMajor;
    if (den > 0 && first == 0) {
        remainder =
            aMajor; // floor(aMajor / 2 aMajor) = 0: no division for a line that starts inside
    } else if (den > 0) {
        const DivMod start = FloorDivMod(Int128{2 * first} * aMinor + aMajor, den);
        minor += sMinor * start.Quotient;
        remainder = start.Remainder;
    }
    const std::ptrdiff_t majorStride = xMajor ? 1 : stride_;
    const std::ptrdiff_t minorStride = xMajor ? stride_ : 1;
    if (Contains(x0, y0) && Contains(x1, y1)) {
        // Both ends inside: so is every step between them, and no step needs a test.
        std::uint32_t* pixel = bits_ + major * majorStride + minor * minorStride;
        const std::ptrdiff_t majorStep = sMajor * majorStride;
        const std::ptrdiff_t minorStep = sMinor * minorStride;
        for (std::int64_t i = first; i <= last; ++i) {
            *pixel = kBlackArgb;
            pixel += majorStep;
            remainder += 2 * aMinor;
            const bool carry = remainder >= den;
            remainder -= carry ? den : 0;
            pixel += carry ? minorStep : 0;
        }
        return;
    }
    for (std::int64_t i = first; i <= last; ++i) {
        if (minor >= 0 && minor < minorSize) {
            bits_[major * majorStride + minor * minorStride] = kBlackArgb;
        } else if ((sMinor > 0) == (minor >= minorSize)) {
            break; // moving away from the canvas
        }
        major += sMajor;
        remainder += 2 * aMinor;
        if (remainder >= den) {
            remainder -= den;
            minor += sMinor;
        }
    }
}

bool Canvas::KnownCleanOutside(int& left, int& top, int& right, int& bottom, Colour& clean,
                               const std::uint32_t*& loose, int& looseCount) const {
    if (!tracked_ || bits_ == nullptr) {
        return false;
    }
    left = cleanBox_.Left;
    top = cleanBox_.Top;
    right = cleanBox_.Right;
    bottom = cleanBox_.Bottom;
    clean = FromArgb(cleanArgb_);
    loose = loose_.data();
    looseCount = looseCount_;
    return true;
}

} // namespace platform
