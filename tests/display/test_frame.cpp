// Frame composition: where the image goes, what a frame holds with stars off, and whether its
// pixels are the facelets the model says are seen.

#include "cube/Projection.h"
#include "display/Facelet.h"
#include "platform/rtl/Numbers.h"
#include "support/Framing.h"
#include "test_main_fixture.h"

#include <cmath>
#include <vector>

namespace {

using saver_test::SaverTest;

class FrameTest : public SaverTest {};

TEST_F(FrameTest, CubeRectIsCentredAndTheImageSize) {
    struct Case {
        int width;
        int height;
        platform::Rect16 rect;
    };
    for (const Case& c : std::vector<Case>{{640, 480, {200, 124, 441, 357}},
                                           {800, 600, {280, 184, 521, 417}},
                                           {1024, 768, {392, 268, 633, 501}},
                                           {1280, 800, {520, 284, 761, 517}},
                                           {241, 233, {0, 0, 241, 233}},
                                           {243, 235, {2, 2, 243, 235}}}) {
        display::Form1->SetClientSize(c.width, c.height);
        display::CopyCubeRect(*display::Form1);
        const platform::Rect16 r = display::CubeRect;
        EXPECT_EQ(r.Left, c.rect.Left) << c.width << "x" << c.height;
        EXPECT_EQ(r.Top, c.rect.Top) << c.width << "x" << c.height;
        EXPECT_EQ(r.Right, c.rect.Right) << c.width << "x" << c.height;
        EXPECT_EQ(r.Bottom, c.rect.Bottom) << c.width << "x" << c.height;
    }
}

TEST(FillCanvas, FillsTheControlsRectangleClippedToTheCanvas) {
    platform::Canvas canvas(10, 8);
    display::FillCanvas(canvas, 0x123456, 4, 3);
    EXPECT_EQ(canvas.Pixel(3, 2), 0x123456u);
    EXPECT_EQ(canvas.Pixel(4, 2), platform::kBlack);
    EXPECT_EQ(canvas.Pixel(3, 3), platform::kBlack);
    display::FillCanvas(canvas, 0xABCDEF, 640, 480);
    EXPECT_EQ(canvas.Pixel(9, 7), 0xABCDEFu);
    EXPECT_EQ(canvas.Pixel(0, 0), 0xABCDEFu);
}

// With stars off the window holds the cube's image at CubeRect and black elsewhere.
TEST_F(FrameTest, StarsOffFrameIsTheCubeOnBlack) {
    display::TForm1& form = *display::Form1;
    form.SetWindowPixel(10, 10, 0xFFFFFF); // the frame must not paint outside
    form.FillWindow(platform::kBlack);
    SetSpeeds(2, 3, 4);
    Tick(7);
    const platform::Rect16 r = display::CubeRect;
    ASSERT_EQ(r.Left, 200);
    int cubePixels = 0;
    const platform::Canvas window = form.WindowImage();
    for (int y = 0; y < window.Height(); ++y) {
        for (int x = 0; x < window.Width(); ++x) {
            const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
            const platform::Colour pixel = window.Pixel(x, y);
            if (inside) {
                ASSERT_EQ(pixel, form.VScrn.Pixel(x - r.Left, y - r.Top)) << x << "," << y;
                cubePixels += pixel != platform::kBlack ? 1 : 0;
            } else {
                ASSERT_EQ(pixel, platform::kBlack) << x << "," << y;
            }
        }
    }
    EXPECT_GT(cubePixels, 5000); // a cube of about 100 px across
    // The image's border stays black: every pose fits.
    for (int x = 0; x < form.VScrn.Width(); ++x) {
        EXPECT_EQ(form.VScrn.Pixel(x, 0), platform::kBlack);
        EXPECT_EQ(form.VScrn.Pixel(x, form.VScrn.Height() - 1), platform::kBlack);
    }
}

TEST_F(FrameTest, FirstFrameShowsFaceZeroInFullRed) {
    Tick();
    const platform::Rect16 r = display::CubeRect;
    // Facelet 4 of face 0 sits at the centre, facing the viewer squarely.
    EXPECT_EQ(display::Form1->WindowPixel(r.Left + 120, r.Top + 116), 0x0000FFu);
}

// Re-spins the model to the frame's pose and checks, for each facelet well turned towards the
// viewer, the window pixel under its projected centroid against its shade in the ramp.
void ExpectFaceletsSeen(int tick) {
    cube::RotateCube(display::CubeAngles.X, display::CubeAngles.Y, display::CubeAngles.Z);
    const platform::Rect16 r = display::CubeRect;
    int checked = 0;
    for (cube::CubeFace& face : cube::Faces) {
        for (cube::Facelet& facelet : face.Facelets) {
            cube::FacingValue(facelet);
            if (facelet.Facing < 200) {
                continue;
            }
            cube::FaceletCentroid(facelet);
            const display::ScreenPoint centre = cube::ProjectPoint(
                facelet.Centroid, display::EyePoint, display::ProjScale, display::CubeCentre);
            const std::int64_t index = platform::RoundEven64(
                std::abs(static_cast<long double>(facelet.Facing)) / cube::ShadeStep +
                facelet.ColourBase);
            const platform::Colour pixel =
                display::Form1->WindowPixel(r.Left + centre.X, r.Top + centre.Y);
            // The re-spin may differ from the frame's pose by rounding: one shade either way.
            const bool matches = pixel == cube::ColourRamp[index] ||
                                 pixel == cube::ColourRamp[index - 1] ||
                                 pixel == cube::ColourRamp[index + 1];
            EXPECT_TRUE(matches) << "tick " << tick << " facelet base " << facelet.ColourBase
                                 << " pixel " << std::hex << pixel << " expected "
                                 << cube::ColourRamp[index];
            ++checked;
        }
    }
    EXPECT_GE(checked, 9) << "tick " << tick;
    cube::UnspinCube(display::CubeAngles.X, display::CubeAngles.Y, display::CubeAngles.Z);
}

TEST_F(FrameTest, PixelsAreTheFaceletsTheModelSees) {
    SetSpeeds(3, 5, -2);
    int done = 0;
    // Ticks at whole quarter turns (a convex cube, colours permuted) and within one.
    for (int tick : {1, 5, 90, 180, 270, 360, 450, 541}) {
        Tick(tick - done);
        done = tick;
        ExpectFaceletsSeen(tick);
    }
}

TEST_F(FrameTest, EveryFaceletDrawnIsFramedWithNoFillOutsideAndNoHoleInside) {
    // The facelets each frame draws, each on its own, at speeds that turn the cube every way.
    struct Speeds {
        int x, y, z;
    };
    for (const Speeds s : {Speeds{0, 1, 0}, Speeds{1, 1, 1}, Speeds{-7, 10, 3}, Speeds{4, 0, -2}}) {
        display::InitSaverModel();
        SetSpeeds(s.x, s.y, s.z);
        for (int tick = 0; tick < 300 && !HasFailure(); ++tick) {
            Tick();
            for (const cube::Facelet* facelet : cube::DrawList) {
                if (!(facelet->Facing > 50)) {
                    continue;
                }
                std::vector<platform::CanvasPoint> corners;
                for (const cube::ScreenPoint& p : facelet->CornerScreen) {
                    corners.push_back({p.X, p.Y});
                }
                const framing::Faults faults = framing::DrawAndCheck(corners, 0x808080, 0x00FF00);
                EXPECT_EQ(faults.FillOutside + faults.HolesInside, 0)
                    << "speeds " << s.x << ", " << s.y << ", " << s.z << ", tick " << tick + 1
                    << ", " << framing::Describe(corners) << ": " << faults.First;
            }
        }
    }
}

} // namespace
