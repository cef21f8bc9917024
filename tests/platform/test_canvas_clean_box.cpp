// A canvas remembers where it may differ from its fill colour and clears only there. Checked
// against a canvas that cannot take the shortcut (its image was handed out for writing): after
// every operation of a long seeded mix, both must hold the same pixels.
#include "platform/raster/Canvas.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::Colour;

bool SamePixels(const Canvas& a, const Canvas& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            if (a.Pixel(x, y) != b.Pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

class Mix {
public:
    explicit Mix(unsigned seed) : random_(seed) {}
    int Coordinate(int extent) { return Between(-extent / 2, extent + extent / 2); }
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    Colour PickColour() {
        // Mostly black and one other colour, so fills often repeat the clean colour.
        switch (Between(0, 3)) {
        case 0:
        case 1:
            return platform::kBlack;
        case 2:
            return 0x0000FF;
        default:
            return static_cast<Colour>(Between(0, 0xFFFFFF));
        }
    }

private:
    std::mt19937 random_;
};

TEST(CanvasCleanBox, FillsThatSkipCleanPixelsLeaveWhatAFullFillLeaves) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Canvas tracked(61, 47);
        Canvas plain(61, 47);
        (void)plain.WritableBits(); // handed out for writing: every fill writes all its pixels
        Canvas source(20, 20);
        source.SetBrushColour(0x00FF00);
        source.FillRect(5, 5, 15, 15);
        Mix mix(seed);
        for (int step = 0; step < 3000; ++step) {
            const Colour colour = mix.PickColour();
            tracked.SetBrushColour(colour);
            plain.SetBrushColour(colour);
            const int w = tracked.Width();
            const int h = tracked.Height();
            const int op = mix.Between(0, 9);
            if (op <= 2) {
                // Whole fills dominate, as in the saver's frame.
                const bool whole = op != 2;
                const int l = whole ? 0 : mix.Coordinate(w);
                const int t = whole ? 0 : mix.Coordinate(h);
                const int r = whole ? w : mix.Coordinate(w);
                const int b = whole ? h : mix.Coordinate(h);
                tracked.FillRect(l, t, r, b);
                plain.FillRect(l, t, r, b);
            } else if (op <= 4) {
                CanvasPoint quad[4];
                for (CanvasPoint& p : quad) {
                    p = {mix.Coordinate(w), mix.Coordinate(h)};
                }
                tracked.Polygon(quad, 4);
                plain.Polygon(quad, 4);
            } else if (op == 5) {
                const int x0 = mix.Coordinate(w), y0 = mix.Coordinate(h);
                const int x1 = mix.Coordinate(w), y1 = mix.Coordinate(h);
                tracked.DrawLine(x0, y0, x1, y1);
                plain.DrawLine(x0, y0, x1, y1);
            } else if (op == 6) {
                // Single pixels, now and then more than the canvas keeps apart from its box.
                for (int n = mix.Between(0, 9) == 0 ? 300 : 1; n > 0; --n) {
                    const int x = mix.Coordinate(w), y = mix.Coordinate(h);
                    tracked.SetPixel(x, y, colour);
                    plain.SetPixel(x, y, colour);
                }
            } else if (op == 7) {
                const int dx = mix.Coordinate(w), dy = mix.Coordinate(h);
                const int sx = mix.Between(-5, 20), sy = mix.Between(-5, 20);
                const int cw = mix.Between(0, 25), ch = mix.Between(0, 25);
                tracked.CopyRect(dx, dy, source, sx, sy, cw, ch);
                plain.CopyRect(dx, dy, source, sx, sy, cw, ch);
            } else if (op == 8) {
                // A copy of a canvas onto itself, overlapping.
                const int sx = mix.Coordinate(w), sy = mix.Coordinate(h);
                const int dx = sx + mix.Between(-3, 3), dy = sy + mix.Between(-3, 3);
                const int cw = mix.Between(0, 30), ch = mix.Between(0, 30);
                tracked.CopyRect(dx, dy, tracked, sx, sy, cw, ch);
                plain.CopyRect(dx, dy, plain, sx, sy, cw, ch);
            } else if (mix.Between(0, 20) == 0) {
                const int nw = mix.Between(1, 70), nh = mix.Between(1, 60);
                tracked.Resize(nw, nh);
                plain.Resize(nw, nh);
                (void)plain.WritableBits();
            }
            ASSERT_TRUE(SamePixels(tracked, plain)) << "seed " << seed << ", step " << step;
        }
    }
}

} // namespace
