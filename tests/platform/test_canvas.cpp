/*
 * Checks the raster canvas and its Qt image views pixel by pixel. Tests paint a shape on a small
 * canvas, often one prepared with a background that neither brush nor pen uses, and read the
 * pixels back. The expected result comes from a rule worked out separately in the test, such as
 * rectangle bounds or distance from the true line, or from the same shape drawn unclipped on a
 * larger canvas. Coordinates reach the limits of int, so the arithmetic behind clipping is
 * exercised along with the painting.
 */
#include "platform/forms/qt/CanvasImage.h"
#include "platform/raster/Canvas.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::Colour;
using platform::kBlack;

// The three channels differ from one another, so a swap of red and blue changes the value.
constexpr Colour kBackground = 0x123456;
constexpr Colour kBrush = 0x0000FF;

// A canvas filled with a colour that neither the brush nor the pen uses.
Canvas MakeCanvas(int width, int height, Colour background = kBackground) {
    Canvas canvas(width, height);
    canvas.SetBrushColour(background);
    canvas.FillRect(0, 0, width, height);
    // Set after the fill, so the caller gets a canvas ready to paint in kBrush. The pen is left
    // alone, and the tests rely on its outlines being black.
    canvas.SetBrushColour(kBrush);
    return canvas;
}

// Goes through Pixel for each position, so it counts what a caller would read; an empty canvas
// gives 0.
int CountColour(const Canvas& canvas, Colour colour) {
    int count = 0;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            count += canvas.Pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// Pixels of a small canvas must equal the same window of a large canvas on which the shape
// was drawn shifted by (offset, offset): clipping changes nothing inside the canvas.
void ExpectSameWindow(const Canvas& small, const Canvas& large, int offset) {
    // The large canvas must reach at least offset plus the small one's size: the callers use 200 +
    // 20 within 420. A failed ASSERT leaves only this helper, so the calling test goes on with its
    // next shape.
    for (int y = 0; y < small.Height(); ++y) {
        for (int x = 0; x < small.Width(); ++x) {
            ASSERT_EQ(small.Pixel(x, y), large.Pixel(x + offset, y + offset))
                << "at " << x << ", " << y;
        }
    }
}

TEST(Canvas, ColoursSwapRedAndBlueAndIgnoreTheTopByte) {
    // The old colour's top byte carries flags, never a channel; an image pixel's is opaque.
    struct Case {
        platform::Colour colour;
        std::uint32_t argb;
    };
    // For 0x02123456 the top byte 02 is dropped, the low byte 56 becomes the red channel and 12
    // the blue one, which gives 0xFF563412.
    for (const Case& c :
         {Case{0x000000, 0xFF000000u}, Case{0x0000FF, 0xFFFF0000u}, Case{0x00FF00, 0xFF00FF00u},
          Case{0xFF0000, 0xFF0000FFu}, Case{0x123456, 0xFF563412u}, Case{0x02123456, 0xFF563412u},
          Case{0xFFFFFFFF, 0xFFFFFFFFu}}) {
        EXPECT_EQ(platform::ToArgb(c.colour), c.argb) << std::hex << c.colour;
        EXPECT_EQ(platform::FromArgb(c.argb), c.colour & 0xFFFFFFu) << std::hex << c.argb;
        // The same image pixel with its alpha cleared must give the same colour, so alpha plays no
        // part on the way back.
        EXPECT_EQ(platform::FromArgb(c.argb & 0xFFFFFFu), c.colour & 0xFFFFFFu);
    }
    static_assert(platform::ToArgb(0x0000FF) == 0xFFFF0000u); // usable in constants
}

TEST(Canvas, NewAndResizedCanvasesAreBlack) {
    Canvas canvas(5, 4);
    EXPECT_EQ(canvas.Width(), 5);
    EXPECT_EQ(canvas.Height(), 4);
    EXPECT_EQ(CountColour(canvas, kBlack), 20);
    // The canvas is made white first; otherwise black after the resize would not show that the old
    // pixels were discarded.
    canvas.SetBrushColour(0xFFFFFF);
    canvas.FillRect(0, 0, 5, 4);
    canvas.Resize(3, 7);
    EXPECT_EQ(canvas.Width(), 3);
    EXPECT_EQ(canvas.Height(), 7);
    EXPECT_EQ(CountColour(canvas, kBlack), 21);
}

// One dimension of zero or less empties the whole canvas: a size of -3 by 5 reports a height of 0,
// not 5.
TEST(Canvas, EmptyCanvasIgnoresEveryOperation) {
    for (const auto& size : {std::pair{0, 0}, std::pair{-3, 5}, std::pair{4, 0}}) {
        Canvas canvas(size.first, size.second);
        EXPECT_EQ(canvas.Width(), 0);
        EXPECT_EQ(canvas.Height(), 0);
        canvas.FillRect(-10, -10, 10, 10);
        canvas.SetPixel(0, 0, 0xFFFFFF);
        EXPECT_EQ(canvas.Pixel(0, 0), kBlack);
        const CanvasPoint quad[] = {{0, 0}, {5, 0}, {5, 5}, {0, 5}};
        canvas.Polygon(quad, 4);
        Canvas source(4, 4);
        canvas.CopyRect(0, 0, source, 0, 0, 4, 4);
        // Copying from an empty canvas must leave the destination as it was, all 16 pixels black.
        source.CopyRect(0, 0, canvas, 0, 0, 4, 4);
        EXPECT_EQ(CountColour(source, kBlack), 16);
    }
}

TEST(Canvas, PixelsRoundTripAndStayInside) {
    Canvas canvas(4, 3);
    canvas.SetPixel(0, 0, 0x0000FF);
    canvas.SetPixel(3, 2, 0xABCDEF);
    canvas.SetPixel(1, 1, 0x010203);
    // Just past each of the four edges, then the extremes of int. Reading there gives black, even
    // straight after a write of white.
    for (const auto& outside : {std::pair{-1, 0}, std::pair{4, 0}, std::pair{0, -1},
                                std::pair{0, 3}, std::pair{INT_MIN, INT_MAX}}) {
        canvas.SetPixel(outside.first, outside.second, 0xFFFFFF);
        EXPECT_EQ(canvas.Pixel(outside.first, outside.second), kBlack);
    }
    EXPECT_EQ(canvas.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(canvas.Pixel(3, 2), 0xABCDEFu);
    EXPECT_EQ(canvas.Pixel(1, 1), 0x010203u);
    // 12 pixels less the 3 that were set. A write past the right edge that landed in the next row
    // would lower this count.
    EXPECT_EQ(CountColour(canvas, kBlack), 9);
    // The image holds the colour in Qt's layout: red in the low byte becomes 0xFFFF0000.
    EXPECT_EQ(platform::ImageOf(canvas).pixel(0, 0), 0xFFFF0000u);
}

TEST(Canvas, FillRectIsClippedToTheCanvas) {
    struct Case {
        int left, top, right, bottom;
        int filled;
    };
    // Left and top are included, right and bottom are not: {1, 1, 3, 4} covers 2 by 3 pixels, so
    // 6. Equal or reversed edges fill nothing; a reversed pair is not swapped.
    const Case cases[] = {
        {1, 1, 3, 4, 6},     {-5, -5, 2, 2, 4},
        {4, 4, 100, 100, 4}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 36},
        {3, 3, 3, 5, 0},     {4, 1, 2, 5, 0},
        {6, 0, 9, 6, 0},     {-9, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas(6, 6);
        canvas.SetBrushColour(0x00FF00);
        canvas.FillRect(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(CountColour(canvas, 0x00FF00), c.filled)
            << c.left << " " << c.top << " " << c.right << " " << c.bottom;
        // The count alone would accept a rectangle of the right size in the wrong place, so each
        // pixel is also compared with the bounds.
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                EXPECT_EQ(canvas.Pixel(x, y) == 0x00FF00, inside) << x << ", " << y;
            }
        }
    }
}

// Source pixel (x, y) holds a colour that names its position.
Colour Tag(int x, int y) {
    // The 0x010000 keeps even position (0, 0) apart from black. Tag(3, 2) is 0x010203; positions
    // stay distinct while x and y are below 256.
    return static_cast<Colour>(0x010000 + 0x100 * y + x);
}

TEST(Canvas, CopyRectIsClippedOnBothSides) {
    struct Case {
        int destLeft, destTop, srcLeft, srcTop, width, height;
    };
    // Clipping one side must move the other with it: for {-2, -1, 0, 0, 4, 4} the destination's
    // (0, 0) receives source pixel (2, 1), and for {0, 0, -2, -3, 4, 5} source pixel (0, 0) lands
    // on (2, 3). Sizes of zero or less copy nothing.
    const Case cases[] = {
        {0, 0, 0, 0, 5, 5},        {1, 2, 0, 0, 3, 2},       {-2, -1, 0, 0, 4, 4},
        {0, 0, -2, -3, 4, 5},      {3, 3, 2, 2, 10, 10},     {0, 0, 4, 4, 3, 3},
        {5, 0, 0, 0, 2, 2},        {0, 0, 5, 0, 2, 2},       {2, 2, 1, 1, 0, 3},
        {1, 1, 1, 1, -4, 2},       {INT_MIN, 0, 0, 0, 3, 3}, {0, 0, INT_MAX, INT_MAX, INT_MAX, 3},
        {-3, 0, 2, 0, INT_MAX, 1},
    };
    Canvas source(5, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.SetPixel(x, y, Tag(x, y));
        }
    }
    for (const Case& c : cases) {
        Canvas dest(5, 5);
        dest.CopyRect(c.destLeft, c.destTop, source, c.srcLeft, c.srcTop, c.width, c.height);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Worked out in 64 bits, since subtracting a destination of INT_MIN or adding to a
                // source of INT_MAX would overflow int.
                const long long i = static_cast<long long>(x) - c.destLeft;
                const long long j = static_cast<long long>(y) - c.destTop;
                const long long sx = c.srcLeft + i;
                const long long sy = c.srcTop + j;
                const bool copied = i >= 0 && i < c.width && j >= 0 && j < c.height && sx >= 0 &&
                                    sx < 5 && sy >= 0 && sy < 5;
                const Colour expected =
                    copied ? Tag(static_cast<int>(sx), static_cast<int>(sy)) : kBlack;
                EXPECT_EQ(dest.Pixel(x, y), expected)
                    << "case " << (&c - cases) << " at " << x << ", " << y;
            }
        }
    }
}

// The shifts point in different directions because no single copying order suits them all: moving
// down row by row from the top would overwrite source rows before they were read, and moving up
// has the same trouble from the bottom.
TEST(Canvas, CopyRectWithinOneCanvasHandlesOverlap) {
    for (const auto& shift : {std::pair{1, 1}, std::pair{-1, -1}, std::pair{2, -1},
                              std::pair{-2, 1}, std::pair{0, 2}, std::pair{0, -2}}) {
        Canvas canvas(6, 6);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                canvas.SetPixel(x, y, Tag(x, y));
            }
        }
        // The block covers 1 to 4 on both axes, so a shift of 2 either way pushes part of it off
        // the canvas, to -1 or 6.
        canvas.CopyRect(1 + shift.first, 1 + shift.second, canvas, 1, 1, 4, 4);
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const int x = 1 + shift.first + i;
                const int y = 1 + shift.second + j;
                if (canvas.Contains(x, y)) {
                    // The expected tag is that of the original position, so a pixel read after it
                    // had been overwritten shows up as a wrong tag.
                    EXPECT_EQ(canvas.Pixel(x, y), Tag(1 + i, 1 + j)) << x << ", " << y;
                }
            }
        }
    }
}

TEST(Canvas, PolygonFillsTheSquareAndFramesItInBlack) {
    Canvas canvas = MakeCanvas(16, 16);
    const CanvasPoint square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    canvas.Polygon(square, 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Inclusive at 12 on both axes: the outline is drawn on the corner coordinates
            // themselves, although a fill alone stops before its right and bottom edges. The box
            // is 11 by 11 pixels, with 40 on the frame and 81 inside.
            const bool inBox = x >= 2 && x <= 12 && y >= 2 && y <= 12;
            const bool onFrame = inBox && (x == 2 || x == 12 || y == 2 || y == 12);
            const Colour expected = onFrame ? kBlack : inBox ? kBrush : kBackground;
            ASSERT_EQ(canvas.Pixel(x, y), expected) << x << ", " << y;
        }
    }
}

TEST(Canvas, FillPolygonTakesThePixelsWhosePointsLieInsideTopAndLeftEdgesIncluded) {
    // A right triangle: the point (x, y) is inside when x + y < 8; on the top edge (y == 0) and
    // the left one (x == 0) it counts as inside, on the hypotenuse (x + y == 8), a right and
    // bottom edge, as outside.
    Canvas canvas = MakeCanvas(10, 10);
    const CanvasPoint triangle[] = {{0, 0}, {8, 0}, {0, 8}};
    canvas.FillPolygon(triangle, 3);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // So (3, 4), with a sum of 7, is filled, and (4, 4), exactly on the hypotenuse, is
            // not.
            const bool inside = x + y < 8;
            EXPECT_EQ(canvas.Pixel(x, y), inside ? kBrush : kBackground) << x << ", " << y;
        }
    }
}

TEST(Canvas, FillPolygonUsesTheEvenOddRule) {
    // A pentagram traced through its points: the inner pentagon is crossed twice and stays
    // empty, the five points are filled.
    Canvas canvas = MakeCanvas(41, 41);
    // Each edge skips one point of the star, which makes the outline cross itself and wind twice
    // around the middle.
    const CanvasPoint star[] = {{20, 0}, {32, 40}, {0, 14}, {40, 14}, {8, 40}};
    canvas.FillPolygon(star, 5);
    // A nonzero winding rule would fill this pixel; it tells the two rules apart.
    EXPECT_EQ(canvas.Pixel(20, 22), kBackground); // centre of the inner pentagon
    EXPECT_EQ(canvas.Pixel(20, 5), kBrush);       // top point
    EXPECT_EQ(canvas.Pixel(4, 15), kBrush);       // left point
    EXPECT_EQ(canvas.Pixel(36, 15), kBrush);      // right point
}

TEST(Canvas, PolygonOutlineHitsEveryCornerPixel) {
    // Quads where a steep edge meets a shallow one; QPainter's own pen leaves (30, 34) of the
    // first one unpainted.
    const std::vector<std::vector<CanvasPoint>> quads = {
        {{2, 7}, {24, 10}, {30, 34}, {5, 28}}, {{0, 4}, {26, 11}, {34, 33}, {3, 29}},
        {{11, 5}, {28, 0}, {31, 24}, {2, 29}}, {{6, 1}, {27, 1}, {36, 31}, {10, 34}},
        {{1, 1}, {38, 3}, {37, 5}, {2, 4}},
    };
    // Only the corners are checked here. Each is shared by two edges, so a gap there means that
    // neither edge painted its end.
    for (const auto& quad : quads) {
        Canvas canvas = MakeCanvas(40, 40);
        canvas.Polygon(quad.data(), static_cast<int>(quad.size()));
        for (const CanvasPoint& corner : quad) {
            EXPECT_EQ(canvas.Pixel(corner.X, corner.Y), kBlack) << corner.X << ", " << corner.Y;
        }
    }
}

TEST(Canvas, LinesAreBresenhamWithBothEndsDrawn) {
    struct Case {
        int x0, y0, x1, y1;
    };
    // A single point, both directions along the axes, exact diagonals, and shallow and steep
    // slopes. No true line passes exactly midway between two pixels at a step, so the check does
    // not depend on how ties are rounded.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 9, 1}, {9, 1, 1, 1}, {3, 0, 3, 9},
                          {0, 0, 9, 9}, {9, 0, 0, 9}, {0, 0, 9, 3}, {9, 8, 0, 5},
                          {2, 9, 5, 0}, {7, 0, 6, 9}, {0, 9, 9, 8}, {5, 5, 6, 6}};
    for (const Case& c : cases) {
        Canvas canvas = MakeCanvas(10, 10);
        canvas.DrawLine(c.x0, c.y0, c.x1, c.y1);
        const int ax = std::abs(c.x1 - c.x0);
        const int ay = std::abs(c.y1 - c.y0);
        const int major = std::max(ax, ay);
        // The line from (0, 0) to (9, 3) spans 9 steps along x and therefore paints 10 pixels, one
        // for each step and one for the start.
        EXPECT_EQ(CountColour(canvas, kBlack), major + 1);
        EXPECT_EQ(canvas.Pixel(c.x0, c.y0), kBlack);
        EXPECT_EQ(canvas.Pixel(c.x1, c.y1), kBlack);
        // One pixel per step along the major axis, within half a pixel of the true line.
        const bool xMajor = ax >= ay;
        for (int i = 0; i <= major; ++i) {
            // The single-point case has no length, and dividing by it must be avoided.
            const double t = major == 0 ? 0.0 : static_cast<double>(i) / major;
            // The step's position along the longer axis is a whole number in theory; lround
            // removes the floating-point error before it is used as a pixel index.
            const int m = static_cast<int>(
                std::lround(xMajor ? c.x0 + t * (c.x1 - c.x0) : c.y0 + t * (c.y1 - c.y0)));
            const double trueMinor = xMajor ? c.y0 + t * (c.y1 - c.y0) : c.x0 + t * (c.x1 - c.x0);
            int found = 0;
            // Scans the whole row or column across the longer axis, so a second pixel at the same
            // step is found even far from the line.
            for (int n = 0; n < 10; ++n) {
                if (canvas.Pixel(xMajor ? m : n, xMajor ? n : m) == kBlack) {
                    EXPECT_LE(std::abs(n - trueMinor), 0.5) << "step " << i;
                    ++found;
                }
            }
            EXPECT_EQ(found, 1) << "step " << i;
        }
    }
}

// A clipped line has to keep the stepping of the full one. Restarting the rounding where the line
// enters the canvas could move pixels by one, which the comparison with the large canvas would
// reveal.
TEST(Canvas, ClippedLinesMatchTheUnclippedOnes) {
    struct Case {
        int x0, y0, x1, y1;
    };
    const Case cases[] = {{-150, -20, 170, 60}, {-40, 33, 61, -7}, {5, -120, 9, 140},
                          {130, 119, -110, -3}, {-30, 2, 50, 2},   {3, -90, 3, 90},
                          {-60, -60, 80, 80},   {19, 25, 25, 19},  {-5, 30, 30, -5}};
    // The coordinates run from -150 to 170, so the shifted ones lie between 50 and 370 and nothing
    // is clipped on the large canvas.
    constexpr int offset = 200;
    for (const Case& c : cases) {
        Canvas small = MakeCanvas(20, 20);
        small.DrawLine(c.x0, c.y0, c.x1, c.y1);
        Canvas large = MakeCanvas(420, 420);
        large.DrawLine(c.x0 + offset, c.y0 + offset, c.x1 + offset, c.y1 + offset);
        ExpectSameWindow(small, large, offset);
    }
}

TEST(Canvas, ClippedPolygonsMatchTheUnclippedOnes) {
    const std::vector<std::vector<CanvasPoint>> polygons = {
        {{-50, -30}, {60, -10}, {30, 70}, {-20, 40}},
        {{10, -100}, {150, 10}, {10, 120}, {-130, 10}},
        {{-5, -5}, {25, 3}, {-2, 25}},
        {{15, 15}, {190, 18}, {185, 190}, {18, 185}},
        {{-100, 5}, {100, 6}, {100, 14}, {-100, 13}},
    };
    // The corners run from -130 to 190, which become 70 to 390 and fit wholly on the large canvas.
    constexpr int offset = 200;
    for (const auto& polygon : polygons) {
        Canvas small = MakeCanvas(20, 20);
        small.Polygon(polygon.data(), static_cast<int>(polygon.size()));
        // The original corners stay unshifted because the small canvas uses them; only this copy
        // is moved.
        std::vector<CanvasPoint> shifted = polygon;
        for (CanvasPoint& p : shifted) {
            p.X += offset;
            p.Y += offset;
        }
        Canvas large = MakeCanvas(420, 420);
        large.Polygon(shifted.data(), static_cast<int>(shifted.size()));
        ExpectSameWindow(small, large, offset);
    }
}

TEST(Canvas, FarAndDegeneratePolygonsAreSafe) {
    // Squares and a crossed shape at the limits of int and of 16 bits, a flat one, one wholly
    // outside, one collapsed to a point, one along a diagonal, a crossed quad, and shapes with two
    // or three corners.
    const std::vector<std::vector<CanvasPoint>> polygons = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
        {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}},
        {{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}},
        {{-32768, 5}, {32767, 5}, {32767, 5}, {-32768, 5}},
        {{40000, 40000}, {40010, 40000}, {40010, 40010}, {40000, 40010}},
        {{3, 3}, {3, 3}, {3, 3}, {3, 3}},
        {{1, 1}, {5, 5}, {9, 9}, {2, 2}},
        {{0, 0}, {7, 0}, {0, 7}, {7, 7}},
        {{INT_MIN, 4}, {INT_MAX, 4}},
        {{5, INT_MIN}, {5, INT_MAX}, {6, 0}},
    };
    for (const auto& polygon : polygons) {
        Canvas canvas = MakeCanvas(10, 10);
        canvas.Polygon(polygon.data(), static_cast<int>(polygon.size()));
        const int painted = 100 - CountColour(canvas, kBackground);
        EXPECT_GE(painted, 0);
    }
    Canvas canvas = MakeCanvas(10, 10);
    // A null array, nine corners, and counts of zero and below are all refused without painting.
    // The nine points are all (0, 0), on the canvas, so the full count of 100 background pixels
    // covers that spot too.
    canvas.Polygon(nullptr, 4);
    const CanvasPoint nine[9] = {};
    canvas.Polygon(nine, 9);
    canvas.Polygon(nine, 0);
    canvas.Polygon(nine, -1);
    EXPECT_EQ(CountColour(canvas, kBackground), 100);
}

TEST(Canvas, HugePolygonsCoverTheCanvas) {
    // Corners far outside: the canvas lies wholly inside, no edge crosses it.
    const std::vector<std::vector<CanvasPoint>> polygons = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
        {{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}},
        {{0, -30000}, {30000, 0}, {0, 30000}, {-30000, 0}},
    };
    for (const auto& polygon : polygons) {
        Canvas canvas = MakeCanvas(10, 10);
        canvas.Polygon(polygon.data(), static_cast<int>(polygon.size()));
        // All 100 pixels must have the brush colour, so neither a gap in the fill nor a stray
        // outline pixel is accepted.
        EXPECT_EQ(CountColour(canvas, kBrush), 100);
    }
}

TEST(Canvas, LineAcrossTheWholeIntRangeIsClipped) {
    Canvas canvas = MakeCanvas(10, 10);
    // The two ends are 4294967295 apart, which does not fit in an int, so the length of the line
    // has to be worked out in a wider type.
    canvas.DrawLine(INT_MIN, 4, INT_MAX, 4);
    // Runs from bottom to top, so the clipping is tried against the direction of the axis as well.
    canvas.DrawLine(7, INT_MAX, 7, INT_MIN);
    canvas.DrawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX); // passes just by (0, 0) or (9, 9)
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(canvas.Pixel(i, 4), kBlack);
        EXPECT_EQ(canvas.Pixel(7, i), kBlack);
    }
}

TEST(Canvas, ImageViewsShareThePixelsAndCopiesStaySeparate) {
    Canvas canvas = MakeCanvas(4, 4);
    const QImage view = platform::ImageOf(canvas);
    // A deep copy made before the fill, which must still show the background afterwards, while the
    // view follows the canvas.
    const QImage snapshot = view.copy();
    ASSERT_EQ(view.constBits(), reinterpret_cast<const uchar*>(canvas.Bits())); // no copy
    canvas.SetBrushColour(0xFFFFFF);
    canvas.FillRect(0, 0, 4, 4);
    EXPECT_EQ(platform::FromArgb(snapshot.pixel(0, 0)), kBackground);
    EXPECT_EQ(platform::FromArgb(view.pixel(0, 0)), 0xFFFFFFu);
    // Pixels painted through a writable view are the canvas's, and unknown to it: a fill in
    // the clean colour still covers them.
    {
        // The inner scope ends this view before the canvas is read and filled again. The image
        // value 0xFF123456 reads back from the canvas as 0x563412, with red and blue swapped.
        QImage writable = platform::WritableImageOf(canvas);
        writable.setPixel(1, 2, 0xFF123456u);
    }
    EXPECT_EQ(canvas.Pixel(1, 2), 0x563412u);
    // The brush is still the white of the previous fill, so a canvas that skipped pixels it
    // believed to be white already would leave (1, 2) as it was and the count at 15.
    canvas.FillRect(0, 0, 4, 4);
    EXPECT_EQ(CountColour(canvas, 0xFFFFFF), 16);
    // An empty canvas has no pixels to share, and its image is a null one.
    EXPECT_TRUE(platform::ImageOf(Canvas()).isNull());
}

TEST(Canvas, MovedCanvasKeepsItsPixels) {
    Canvas canvas = MakeCanvas(3, 3);
    Canvas moved(std::move(canvas));
    EXPECT_EQ(moved.Pixel(2, 2), kBackground);
    moved.FillRect(0, 0, 1, 1); // the brush moved with the pixels
    EXPECT_EQ(moved.Pixel(0, 0), kBrush);
    // Starts with a size of its own, so the assignment must replace the size along with the
    // pixels: (1, 1) lies outside a 1 by 1 canvas and would read as black.
    Canvas other(1, 1);
    other = std::move(moved);
    EXPECT_EQ(other.Width(), 3);
    EXPECT_EQ(other.Pixel(1, 1), kBackground);
}

} // namespace
