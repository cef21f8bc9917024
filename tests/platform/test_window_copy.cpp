// CopyToWindow copies only what the source's clean box and loose pixels held last time or hold
// now, when the same rectangle of the same source was copied last and nothing else wrote into
// it. After every step of a long seeded mix of frames, window writes, fills, moves of the
// rectangle and handed-out images, the window must hold what plain full copies on a canvas of
// its own give, where a move leaves the fill colour on the place the image left.
#include "platform/forms/Form.h"
#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <random>
#include <string>
#include <utility>

namespace {

using platform::Canvas;
using platform::CanvasPoint;
using platform::Colour;

constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 260;

std::string FirstDifference(const Canvas& want, const Canvas& got) {
    for (int y = 0; y < want.Height(); ++y) {
        for (int x = 0; x < want.Width(); ++x) {
            if (want.Pixel(x, y) != got.Pixel(x, y)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

class Mix {
public:
    explicit Mix(unsigned seed) : random_(seed) {}
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    Colour AnyColour() { return static_cast<Colour>(Between(0, 0xFFFFFF)); }

private:
    std::mt19937 random_;
};

// A frame on the source as the saver draws one: cleared, then a few quads somewhere (or none).
void DrawFrame(Canvas& source, Colour clean, Mix& mix) {
    source.SetBrushColour(clean);
    source.FillRect(0, 0, source.Width(), source.Height());
    for (int n = mix.Between(0, 4); n > 0; --n) {
        const int x = mix.Between(-30, source.Width() + 10);
        const int y = mix.Between(-30, source.Height() + 10);
        const int s = mix.Between(2, 50);
        const CanvasPoint quad[4] = {
            {x, y}, {x + s, y + mix.Between(0, 9)}, {x + s, y + s}, {x + mix.Between(0, 9), y + s}};
        source.SetBrushColour(mix.AnyColour());
        source.Polygon(quad, 4);
    }
    // Stars: single pixels, now and then more than the canvas keeps apart.
    const int stars = mix.Between(0, 5) == 0 ? mix.Between(200, 400) : mix.Between(0, 60);
    for (int n = 0; n < stars; ++n) {
        source.SetPixel(mix.Between(-2, source.Width() + 1), mix.Between(-2, source.Height() + 1),
                        mix.Between(0, 3) == 0 ? clean : mix.AnyColour());
    }
}

TEST(WindowCopy, PartialCopiesLeaveWhatFullCopiesLeave) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        platform::Form form;
        form.SetClientSize(kWindowWidth, kWindowHeight);
        Canvas reference(kWindowWidth, kWindowHeight);
        Canvas source(241, 233);
        Colour clean = platform::kBlack;
        Colour fill = platform::kBlack;
        Mix mix(seed);
        int destLeft = 30;
        int destTop = 14;
        for (int step = 0; step < 400; ++step) {
            const int op = mix.Between(0, 19);
            if (op == 0) { // a star in the window, inside or outside the rectangle
                const int x = mix.Between(-2, kWindowWidth + 1);
                const int y = mix.Between(-2, kWindowHeight + 1);
                const Colour colour = mix.Between(0, 1) == 0 ? clean : mix.AnyColour();
                form.SetWindowPixel(x, y, colour);
                reference.SetPixel(x, y, colour);
            } else if (op == 1) { // a paint of the whole window
                const Colour colour = mix.Between(0, 1) == 0 ? platform::kBlack : mix.AnyColour();
                form.FillWindow(colour);
                fill = colour;
                reference.SetBrushColour(colour);
                reference.FillRect(0, 0, kWindowWidth, kWindowHeight);
            } else if (op == 2 && step >= 300) { // the source's pixels written behind its back
                // (late: the source is untracked from then on)
                const int x = mix.Between(0, 240);
                const int y = mix.Between(0, 232);
                source.WritableBits()[y * source.Stride() + x] = 0xFF123456u;
            } else if (op == 3) { // another clean colour for a while
                clean = mix.Between(0, 2) == 0 ? mix.AnyColour() : platform::kBlack;
            } else if (op == 4) { // the rectangle moves (a resize of the window)
                reference.SetBrushColour(fill);
                reference.FillRect(destLeft, destTop, destLeft + source.Width(),
                                   destTop + source.Height());
                destLeft = mix.Between(-40, 100);
                destTop = mix.Between(-40, 60);
            } else if (op == 6) { // a frame's batch of star pixels, some off the window
                platform::PixelWrite writes[40];
                const int count = mix.Between(1, 40);
                for (int i = 0; i < count; ++i) {
                    writes[i] = {static_cast<std::int16_t>(mix.Between(-2, kWindowWidth + 1)),
                                 static_cast<std::int16_t>(mix.Between(-2, kWindowHeight + 1)),
                                 mix.Between(0, 1) == 0 ? clean : mix.AnyColour()};
                    reference.SetPixel(writes[i].X, writes[i].Y, writes[i].Colour);
                }
                form.SetWindowPixels(writes, static_cast<std::size_t>(count));
            } else if (op == 5) { // a pixel where the last copy went
                const int x = destLeft + mix.Between(0, source.Width() - 1);
                const int y = destTop + mix.Between(0, source.Height() - 1);
                form.SetWindowPixel(x, y, 0x00FF00);
                reference.SetPixel(x, y, 0x00FF00);
            } else {
                DrawFrame(source, clean, mix);
            }
            // A frame ends with the copy, as every tick's does.
            form.CopyToWindow(destLeft, destTop, source, 0, 0, source.Width(), source.Height());
            reference.CopyRect(destLeft, destTop, source, 0, 0, source.Width(), source.Height());
            ASSERT_EQ(FirstDifference(reference, std::as_const(form).WindowImage()), "")
                << "seed " << seed << " step " << step << " op " << op;
        }
    }
}

} // namespace
