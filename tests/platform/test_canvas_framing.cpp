// Every polygon framed in black: the fill and the outline sample one pixel grid, so the fill
// never shows outside the outline and leaves no pixel inside it unfilled.
#include "platform/raster/Canvas.h"
#include "support/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using platform::CanvasPoint;
using platform::Colour;

constexpr Colour kBackground = 0xC0C0C0; // the dialog's button face, behind the preview
constexpr Colour kBrush = 0x0000FF;      // red

// z of (b - a) x (c - a)
std::int64_t Cross(CanvasPoint a, CanvasPoint b, CanvasPoint c) {
    return (std::int64_t{b.X} - a.X) * (std::int64_t{c.Y} - a.Y) -
           (std::int64_t{b.Y} - a.Y) * (std::int64_t{c.X} - a.X);
}

// The convex hull of the points (Andrew's monotone chain), collinear points dropped, in one
// winding; reversed, the other.
std::vector<CanvasPoint> Hull(std::vector<CanvasPoint> points, bool reverse) {
    std::sort(points.begin(), points.end(),
              [](CanvasPoint a, CanvasPoint b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
    std::vector<CanvasPoint> hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0) {
            --k;
        }
        hull[k++] = points[i];
    }
    hull.resize(k > 1 ? k - 1 : k);
    if (reverse) {
        std::reverse(hull.begin(), hull.end());
    }
    return hull;
}

std::vector<CanvasPoint> RandomPoints(std::mt19937& random, int count, int span) {
    std::uniform_int_distribution<int> coordinate(0, span);
    std::vector<CanvasPoint> points(static_cast<std::size_t>(count));
    for (CanvasPoint& p : points) {
        p = {coordinate(random), coordinate(random)};
    }
    return points;
}

void ExpectFramed(const std::vector<CanvasPoint>& corners, bool holesToo) {
    const framing::Faults faults = framing::DrawAndCheck(corners, kBackground, kBrush);
    EXPECT_EQ(faults.FillOutside, 0) << framing::Describe(corners) << ": " << faults.First;
    if (holesToo) {
        EXPECT_EQ(faults.HolesInside, 0) << framing::Describe(corners) << ": " << faults.First;
    }
}

TEST(PolygonFraming, RandomConvexPolygonsShowNoFillOutsideAndNoHoleInside) {
    // Hulls of four random points (quadrilaterals and triangles), in both windings, small and
    // large, so that short, long, steep and shallow edges all meet at corners.
    std::mt19937 random(20261225);
    struct Run {
        int Span;
        int Count;
    };
    for (const Run run : {Run{6, 3000}, Run{20, 3000}, Run{90, 2000}, Run{400, 100}}) {
        for (int i = 0; i < run.Count; ++i) {
            const std::vector<CanvasPoint> points = RandomPoints(random, 4, run.Span);
            for (bool reverse : {false, true}) {
                const std::vector<CanvasPoint> hull = Hull(points, reverse);
                if (hull.size() >= 3) {
                    ExpectFramed(hull, true);
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(PolygonFraming, ConcaveAndCrossedPolygonsShowNoFillOutside) {
    // In a thin notch the digital outline can close off pixels outside the true polygon, so
    // here only the fill's side holds.
    std::mt19937 random(7);
    for (int corners : {4, 5, 8}) {
        for (int i = 0; i < 3000 && !HasFailure(); ++i) {
            ExpectFramed(RandomPoints(random, corners, 60), false);
        }
    }
}

TEST(PolygonFraming, ThePreviewFaceThatShowedFillOutsideAndHolesInside) {
    // A red face of the dialog's preview at speeds 0, 1, 0 after five ticks, where red stuck out
    // of the frame at (32, 34) and (30, 55) and grey showed inside it at (74, 38) and (72, 59).
    const CanvasPoint face[] = {{33, 29}, {29, 71}, {71, 75}, {75, 33}};
    platform::Canvas canvas(105, 105);
    canvas.SetBrushColour(kBackground);
    canvas.FillRect(0, 0, 105, 105);
    canvas.SetBrushColour(kBrush);
    canvas.Polygon(face, 4);
    EXPECT_EQ(canvas.Pixel(32, 34), kBackground);
    EXPECT_EQ(canvas.Pixel(30, 55), kBackground);
    EXPECT_EQ(canvas.Pixel(74, 38), kBrush);
    EXPECT_EQ(canvas.Pixel(72, 59), kBrush);
    const framing::Faults faults = framing::CheckFramed(canvas, kBackground, kBrush);
    EXPECT_EQ(faults.FillOutside + faults.HolesInside, 0) << faults.First;
}

TEST(PolygonFraming, SmallFacesThatShowedFillOutsideAndHolesInside) {
    const std::vector<std::vector<CanvasPoint>> faces = {
        {{2, 2}, {12, 3}, {11, 13}, {1, 12}}, // a square a little turned
        {{1, 1}, {2, 1}, {6, 5}, {3, 6}},     // a hole at (5, 6)
        {{0, 0}, {40, 1}, {0, 2}},            // a sliver
    };
    for (const std::vector<CanvasPoint>& face : faces) {
        ExpectFramed(face, true);
    }
}

} // namespace
