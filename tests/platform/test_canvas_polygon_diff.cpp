// The polygon fill against a plain reference: pixel (x, y) is filled when an odd number of edges
// cross row y at or left of x. Seeded random polygons of
// every kind (convex, concave, self-intersecting, degenerate, partly or wholly off the canvas),
// on canvases down to 1 x 1, each compared pixel by pixel.
#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::Colour;

constexpr Colour kBackground = 0x123456;
constexpr Colour kBrush = 0xABCDEF;

// Even-odd test of the point (x, y): an edge counts for the rows from its upper corner down to,
// but not including, its lower one, and when it crosses that row at or left of x. So a point on
// a left or top edge is inside, one on a right or bottom edge outside.
bool Inside(const std::vector<CanvasPoint>& polygon, int x, int y) {
    bool inside = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        CanvasPoint a = polygon[i];
        CanvasPoint b = polygon[(i + 1) % polygon.size()];
        if (a.Y > b.Y) {
            std::swap(a, b);
        }
        if (!(a.Y <= y && y < b.Y)) {
            continue;
        }
        const std::int64_t dx = std::int64_t{b.X} - a.X;
        const std::int64_t dy = std::int64_t{b.Y} - a.Y;
        // Crossing at or left of x: x_c <= x, times dy > 0.
        if (std::int64_t{a.X} * dy + (std::int64_t{y} - a.Y) * dx <= std::int64_t{x} * dy) {
            inside = !inside;
        }
    }
    return inside;
}

std::string Describe(const std::vector<CanvasPoint>& polygon, int width, int height) {
    std::ostringstream text;
    text << width << " x " << height << " canvas, corners";
    for (const CanvasPoint& p : polygon) {
        text << " (" << p.X << ", " << p.Y << ")";
    }
    return text.str();
}

// Fills the polygon on a fresh canvas and compares every pixel with the reference.
void ExpectSameAsReference(const std::vector<CanvasPoint>& polygon, int width, int height) {
    Canvas canvas(width, height);
    canvas.SetBrushColour(kBackground);
    canvas.FillRect(0, 0, width, height);
    canvas.SetBrushColour(kBrush);
    canvas.FillPolygon(polygon.data(), static_cast<int>(polygon.size()));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour expected = Inside(polygon, x, y) ? kBrush : kBackground;
            if (canvas.Pixel(x, y) != expected) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of "
                              << Describe(polygon, width, height);
                return;
            }
        }
    }
}

class Shapes {
public:
    explicit Shapes(unsigned seed) : random_(seed) {}
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    // Corners around and beyond a width x height canvas, with a margin of spread pixels.
    CanvasPoint Around(int width, int height, int spread) {
        return {Between(-spread, width + spread), Between(-spread, height + spread)};
    }

    // A convex quad: four angles around a centre, in order, at random radii.
    std::vector<CanvasPoint> ConvexQuad(int width, int height) {
        const double cx = Between(-width / 2, width + width / 2);
        const double cy = Between(-height / 2, height + height / 2);
        std::vector<double> angles(4);
        for (double& a : angles) {
            a = std::uniform_real_distribution<double>(0, 6.283185307179586)(random_);
        }
        std::sort(angles.begin(), angles.end());
        const double radius = Between(1, 2 * std::max(width, height));
        std::vector<CanvasPoint> quad;
        for (double a : angles) {
            quad.push_back({static_cast<int>(std::lround(cx + radius * std::cos(a))),
                            static_cast<int>(std::lround(cy + radius * std::sin(a)))});
        }
        if (Between(0, 1) == 1) {
            std::reverse(quad.begin(), quad.end());
        }
        return quad;
    }

    // Any polygon of count corners: concave and self-intersecting ones come up often.
    std::vector<CanvasPoint> Any(int count, int width, int height, int spread) {
        std::vector<CanvasPoint> polygon;
        for (int i = 0; i < count; ++i) {
            polygon.push_back(Around(width, height, spread));
        }
        return polygon;
    }

    // Degenerate: repeated corners, shared rows or columns, collinear corners.
    std::vector<CanvasPoint> Degenerate(int width, int height) {
        std::vector<CanvasPoint> polygon = Any(4, width, height, 3);
        switch (Between(0, 4)) {
        case 0:
            polygon[2] = polygon[0]; // a repeated corner
            break;
        case 1:
            polygon[1].Y = polygon[0].Y; // a horizontal edge, or two
            polygon[3].Y = polygon[2].Y;
            break;
        case 2:
            for (CanvasPoint& p : polygon) { // all on one vertical line
                p.X = polygon[0].X;
            }
            break;
        case 3: { // collinear corners on a line through corner 0
            const int dx = Between(-3, 3);
            const int dy = Between(-3, 3);
            for (int i = 1; i < 4; ++i) {
                const int t = Between(-4, 4);
                polygon[static_cast<std::size_t>(i)] = {polygon[0].X + t * dx,
                                                        polygon[0].Y + t * dy};
            }
            break;
        }
        default:
            polygon.resize(static_cast<std::size_t>(Between(3, 4)), polygon[0]); // one point
            polygon[1] = polygon[0];
            break;
        }
        return polygon;
    }

private:
    std::mt19937 random_;
};

TEST(CanvasPolygonDifferential, RandomPolygonsMatchTheEvenOddReference) {
    Shapes shapes(20240601);
    for (int round = 0; round < 6000; ++round) {
        const bool tiny = round % 3 == 0;
        const int width = tiny ? shapes.Between(1, 9) : shapes.Between(10, 70);
        const int height = tiny ? shapes.Between(1, 9) : shapes.Between(10, 70);
        std::vector<CanvasPoint> polygon;
        switch (round % 6) {
        case 0:
        case 1:
            polygon = shapes.ConvexQuad(width, height);
            break;
        case 2:
            polygon = shapes.Any(4, width, height, std::max(width, height) / 2 + 1);
            break;
        case 3:
            polygon = shapes.Degenerate(width, height);
            break;
        case 4:
            polygon = shapes.Any(shapes.Between(3, Canvas::kMaxPolygonCorners), width, height,
                                 std::max(width, height));
            break;
        default: // far outside on some sides: long edges clipped to the canvas
            polygon = shapes.Any(4, width, height, 40 * std::max(width, height));
            break;
        }
        ExpectSameAsReference(polygon, width, height);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(CanvasPolygonDifferential, HandPickedShapesMatchTheEvenOddReference) {
    const std::vector<std::vector<CanvasPoint>> cases = {
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, // bow tie
        {{0, 0}, {10, 0}, {0, 10}, {10, 10}}, // bow tie on its side
        {{5, 0}, {10, 10}, {5, 4}, {0, 10}},  // arrow head, concave
        {{0, 5}, {10, 0}, {4, 5}, {10, 10}},  // concave, pointing left
        {{0, 0}, {10, 5}, {0, 10}, {10, 5}},  // the two chains on top of each other
        {{2, 1}, {9, 3}, {7, 9}, {1, 6}},     // the usual facelet
        {{3, -5}, {12, 4}, {3, 13}, {-6, 4}}, // a diamond past every side
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},     // one pixel
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},     // nothing
        {{-100000, 3}, {100000, 4}, {100000, 6}, {-100000, 5}}, // a long thin band
        {{5, 0}, {6, 0}, {10, 10}, {0, 10}},                    // a flat top
        {{0, 0}, {8, 2}, {0, 4}, {8, 6}, {0, 8}, {8, 10}},      // a zigzag of several crossings
    };
    for (const auto& polygon : cases) {
        for (const auto& [width, height] : {std::pair{12, 12}, std::pair{3, 7}, std::pair{1, 1}}) {
            ExpectSameAsReference(polygon, width, height);
        }
    }
}

} // namespace
