#include "cube/Projection.h"
#include "display/Facelet.h"

#include "cube/Geometry.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Numbers.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using cube::ColourRamp;
using cube::Facelet;
using cube::Point3;
using cube::ScreenPoint;
using platform::Canvas;
using platform::Colour;

// The saver's projection parameters, as the saver window sets them up.
class ProjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        display::EyePoint = {0.0, 0.0, -256.0};
        display::ProjScale = 1.0;
        display::CubeCentre = display::CentreOf(241, 233);
        cube::BuildColourRamp();
    }
};

TEST(CentreOf, HalvesAndRoundsTiesToEven) {
    struct Case {
        std::int16_t width, height;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {241, 233, {120, 116}},          {105, 105, {52, 52}}, {243, 1, {122, 0}},
        {640, 480, {320, 240}},          {0, 3, {0, 2}},       {-241, -3, {-120, -2}},
        {32767, -32768, {16384, -16384}}};
    for (const Case& c : cases) {
        const ScreenPoint centre = display::CentreOf(c.width, c.height);
        EXPECT_EQ(centre.X, c.expected.X) << c.width;
        EXPECT_EQ(centre.Y, c.expected.Y) << c.height;
    }
}

// A canvas's sides are taken as 16-bit integers, as the saver's sizes always were.
TEST(CentreOf, OfACanvasHalvesItsSidesAsSixteenBits) {
    struct Case {
        int width, height;
        ScreenPoint expected;
    };
    const Case cases[] = {{241, 233, {120, 116}}, {0, 0, {0, 0}}, {32769, 2, {-16384, 1}}};
    for (const Case& c : cases) {
        const platform::Canvas canvas(c.width, c.height);
        const ScreenPoint centre = display::CentreOf(canvas);
        EXPECT_EQ(centre.X, c.expected.X) << c.width;
        EXPECT_EQ(centre.Y, c.expected.Y) << c.height;
    }
}

// A 20-wide rectangle in the plane Z = z whose corners wind towards the viewer, with a facing
// value of 40 * halfHeight (negative halfHeight: facing away).
Facelet RectangleFacelet(double halfHeight, std::int16_t colourBase, double z = -192) {
    Facelet facelet{};
    facelet.Corners = {
        {{-10, halfHeight, z}, {10, halfHeight, z}, {10, -halfHeight, z}, {-10, -halfHeight, z}}};
    facelet.ColourBase = colourBase;
    return facelet;
}

TEST_F(ProjectionTest, CanonicalFaceZeroFacesTheViewerSquarely) {
    cube::BuildCubeGeometry();
    for (int f = 0; f < 6; ++f) {
        for (Facelet& facelet : cube::Faces[f].Facelets) {
            cube::FacingValue(facelet);
            if (f == 0) {
                EXPECT_EQ(facelet.Facing, 400.0);
            } else {
                EXPECT_LE(facelet.Facing, 0.0) << "face " << f;
            }
        }
    }
}

TEST_F(ProjectionTest, ShadeFollowsTheFacingValue) {
    constexpr Colour kUntouched = 0x808080;
    struct Case {
        double halfHeight; // facing value / 40
        std::int16_t colourBase;
        std::int16_t threshold;
        bool drawn;
        Colour colour;
    };
    const Case cases[] = {
        {10, -1, 50, true, 0x0000FF},               // squarely: full red
        {10, 1274, 50, true, 0xFF00FF},             // squarely: full magenta
        {50.78125 / 40, -1, 50, true, 32},          // Round(31.5) = 32
        {50.78125 / 40, 254, 50, true, 31 * 0x100}, // Round(286.5) = 286: intensity 31
        {50.0 / 40, -1, 50, false, 0},              // at the threshold: culled
        {50.0001 / 40, -1, 50, true, 31},           // just above: intensity 31
        {15.0 / 40, -1, 15, false, 0},
        {15.0001 / 40, -1, 15, true, 9},  // the preview's dimmest
        {-10, -1, 50, false, 0},          // facing away
        {-10, 509, -401, true, 0xFF0000}, // shaded by |Facing|
        {12.5, 1274, 50, true, 0x000000}, // index 1594, held at the ramp's end
        {10, -32768, 50, true, 0x000000}, // index below 0, held at 0
    };
    for (const Case& c : cases) {
        Canvas canvas(241, 233);
        canvas.SetBrushColour(kUntouched);
        canvas.FillRect(0, 0, 241, 233);
        Facelet facelet = RectangleFacelet(c.halfHeight, c.colourBase);
        display::DrawFacelet(facelet, canvas, c.threshold);
        // The rectangle is 160 pixels wide about the centre, at least 20 high.
        EXPECT_EQ(canvas.Pixel(120, 116), c.drawn ? c.colour : kUntouched)
            << "facing " << facelet.Facing << " base " << c.colourBase;
        EXPECT_EQ(canvas.Pixel(60, 116), c.drawn ? c.colour : kUntouched);
        EXPECT_EQ(canvas.Pixel(40, 116), c.drawn ? platform::kBlack : kUntouched);
    }
}

TEST_F(ProjectionTest, CulledFaceletStillGetsFreshScreenCornersAndFacing) {
    cube::BuildCubeGeometry();
    cube::SetFaceColours();
    Facelet& facelet = cube::Faces[3].Facelets[4]; // the back face's centre
    facelet.Facing = 12345;
    facelet.CornerScreen = {};
    Canvas canvas(241, 233);
    display::DrawFacelet(facelet, canvas, 50);
    EXPECT_EQ(facelet.Facing, -400.0);
    // The back face at Z = 32 lies 288 units from the eye: 512 * 10 / 288 = 17.78 pixels.
    const std::array<ScreenPoint, 4> expected{{{102, 98}, {138, 98}, {138, 134}, {102, 134}}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(facelet.CornerScreen[k].X, expected[k].X) << k;
        EXPECT_EQ(facelet.CornerScreen[k].Y, expected[k].Y) << k;
    }
    for (int y = 0; y < 233; ++y) {
        for (int x = 0; x < 241; ++x) {
            ASSERT_EQ(canvas.Pixel(x, y), platform::kBlack);
        }
    }
}

TEST_F(ProjectionTest, CanonicalFrameShowsOnlyTheRedFace) {
    cube::BuildCubeGeometry();
    cube::SetFaceColours();
    cube::FillDrawList();
    Canvas canvas(241, 233);
    for (Facelet* facelet : cube::DrawList) {
        display::DrawFacelet(*facelet, canvas, 50);
    }
    // Face 0 at Z = -32, 224 units from the eye: the bands -32..-12, -10..10, 12..32 land on
    // these pixel columns (about centre 120) and rows (about 116).
    constexpr std::array<std::array<int, 2>, 3> columns{{{47, 93}, {97, 143}, {147, 193}}};
    constexpr std::array<std::array<int, 2>, 3> rows{{{43, 89}, {93, 139}, {143, 189}}};
    int red = 0;
    for (int y = 0; y < 233; ++y) {
        for (int x = 0; x < 241; ++x) {
            bool interior = false;
            for (const auto& col : columns) {
                for (const auto& row : rows) {
                    interior = interior || (x > col[0] && x < col[1] && y > row[0] && y < row[1]);
                }
            }
            ASSERT_EQ(canvas.Pixel(x, y), interior ? 0x0000FFu : platform::kBlack)
                << x << ", " << y;
            red += interior ? 1 : 0;
        }
    }
    EXPECT_EQ(red, 9 * 45 * 45);
    for (int f = 0; f < 6; ++f) {
        for (const Facelet& facelet : cube::Faces[f].Facelets) {
            if (f == 0) {
                EXPECT_EQ(facelet.Facing, 400.0);
            } else {
                EXPECT_LE(facelet.Facing, 0.0) << "face " << f;
            }
        }
    }
}

} // namespace
