/*
 * Checks the way from a cube point to a coloured pixel: perspective projection with its rounding
 * and range limits, the colour ramp, the facing value of a facelet, and the drawing that culls and
 * shades it. The projection functions take eye, scale and centre as arguments, so their tests need
 * no set-up. DrawFacelet takes none of these, so the drawing tests rely on globals in display,
 * which the fixture sets again before each test along with the ramp. The full-frame test builds
 * the geometry, colours the faces and fills the draw list, in that order, before it draws.
 */
#include "cube/Projection.h"
#include "display/Facelet.h"

#include "cube/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Numbers.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using cube::ColourRamp;
using cube::Facelet;
using cube::Point3;
using cube::ScreenPoint;
using platform::Canvas;
using platform::Colour;

// NaN fails every ordered comparison, so a range test that only asks whether a value lies outside
// its limits would let it through. The cases that use it below catch such a test.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The saver's projection parameters, as the saver window sets them up.
class ProjectionTest : public ::testing::Test {
protected:
    // These are globals, so a value left by another test would shift every pixel checked below.
    // With this eye the divisor for a point is its Z + 256, and CentreOf(241, 233) gives (120,
    // 116), the centre that the pixel figures in the drawing tests start from. The ramp must exist
    // before DrawFacelet looks up a shade.
    void SetUp() override {
        display::EyePoint = {0.0, 0.0, -256.0};
        display::ProjScale = 1.0;
        display::CubeCentre = display::CentreOf(241, 233);
        cube::BuildColourRamp();
    }
};

// Each side is halved and a remaining .5 goes to the even neighbour: 241 / 2 = 120.5 gives 120,
// but 243 / 2 = 121.5 gives 122. Negative sizes follow the same rule, so -3 / 2 = -1.5 gives -2.
// At the 16-bit limit 32767 / 2 = 16383.5 gives 16384.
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

// The expected point includes the centre. It is a 16-bit screen point, so a case whose result
// needs more bits belongs in the tests of wrapping or of invalid results instead.
struct ProjectionCase {
    Point3 point;
    Point3 eye;
    long double scale;
    ScreenPoint centre;
    ScreenPoint expected;
};

TEST(ProjectPoint, MapsThroughThePerspectiveFormula) {
    const Point3 cubeEye{0, 0, -256};
    const Point3 origin{0, 0, 0};
    // First row: D = -32 + 256 = 224 and 512 * 32 / 224 = 73.14, so X = 120 - 73.14 = 46.86 gives
    // 47 and Y = 116 + 73.14 = 189.14 gives 189. Last row: D = 20 - 40 = -20 and 512 * (20 - 5) /
    // -20 = -384, so a point on the far side of the eye is mirrored but still valid.
    const ProjectionCase cases[] = {
        {{-32, 32, -32}, cubeEye, 1.0L, {120, 116}, {47, 189}},
        {{100, -50, 200}, origin, 1.0L, {320, 240}, {576, 112}},
        {{0, 0, 0}, cubeEye, 1.0L, {120, 116}, {120, 116}},
        {{32, -32, 32}, cubeEye, 1.0L, {120, 116}, {177, 59}},
        // 512 * 1 / 1024 = 0.5 and 1.5, 2.5, 3.5: ties go to the even neighbour.
        {{1, 3, 1024}, origin, 1.0L, {0, 0}, {0, 2}},
        {{5, 7, 1024}, origin, 1.0L, {0, 0}, {2, 4}},
        {{1, 1, 1024}, origin, 1.0L, {3, -4}, {4, -4}},
        // The scale multiplies the point, not the eye.
        {{10, 10, 10}, {5, 5, 40}, 2.0L, {0, 0}, {-384, -384}},
    };
    for (const ProjectionCase& c : cases) {
        const ScreenPoint p = cube::ProjectPoint(c.point, c.eye, c.scale, c.centre);
        EXPECT_EQ(p.X, c.expected.X) << c.point.X << " " << c.point.Y << " " << c.point.Z;
        EXPECT_EQ(p.Y, c.expected.Y) << c.point.X << " " << c.point.Y << " " << c.point.Z;
        // While the result fits in 16 bits the wide and the narrow projection must give the same
        // numbers.
        const cube::RoundedPoint rounded =
            cube::ProjectPointRounded(c.point, c.eye, c.scale, c.centre);
        EXPECT_TRUE(rounded.Valid);
        EXPECT_EQ(rounded.X, c.expected.X);
        EXPECT_EQ(rounded.Y, c.expected.Y);
    }
}

TEST(ProjectPoint, KeepsTheLowSixteenBits) {
    // With the eye at the origin and Z = 512 the projection is the point itself.
    struct Case {
        double x, y;
        std::int64_t roundedX, roundedY;
        ScreenPoint expected;
    };
    // The narrow result is the wide one modulo 65536, read as a signed 16-bit number: 70000 -
    // 65536 = 4464, -40000 + 65536 = 25536, and 32768 becomes -32768. 2147483647 ends in sixteen
    // one bits and so gives -1.
    const Case cases[] = {
        {70000, -40000, 70000, -40000, {4464, 25536}},
        {32768, -32768, 32768, -32768, {-32768, -32768}},
        {65536, -65535, 65536, -65535, {0, 1}},
        {2147483647.0, -2147483648.0, 2147483647, -2147483648LL, {-1, 0}},
    };
    for (const Case& c : cases) {
        const Point3 point{c.x, c.y, 512};
        const cube::RoundedPoint rounded =
            cube::ProjectPointRounded(point, {0, 0, 0}, 1.0L, {0, 0});
        // Overflowing 16 bits does not make a projection invalid; only the 32-bit range and a
        // finite quotient count for that.
        EXPECT_TRUE(rounded.Valid);
        EXPECT_EQ(rounded.X, c.roundedX);
        EXPECT_EQ(rounded.Y, c.roundedY);
        const ScreenPoint p = cube::ProjectPoint(point, {0, 0, 0}, 1.0L, {0, 0});
        EXPECT_EQ(p.X, c.expected.X) << c.x;
        EXPECT_EQ(p.Y, c.expected.Y) << c.y;
    }
}

// Every case is projected about the centre (3, 4).
TEST(ProjectPointRounded, ReportsInvalidProjections) {
    struct Case {
        Point3 point;
        Point3 eye;
        long double scale;
    };
    // The range applies to the sum with the centre, not to the quotient alone. 2147483644 would
    // fit by itself, but 2147483644 + 4 = 2147483648 does not.
    const Case cases[] = {
        {{1, 1, 0}, {0, 0, 0}, 1.0L},               // D = 0
        {{5, 5, -256}, {0, 0, -256}, 1.0L},         // D = 0 with the cube's eye
        {{5, 5, 7}, {0, 0, 0}, 0.0L},               // D = 0 by a zero scale
        {{1, 1, 1e-300}, {0, 0, 0}, 1.0L},          // quotient far beyond 32 bits
        {{-1e12, 0, 512}, {0, 0, 0}, 1.0L},         // X beyond 32 bits
        {{0, 2147483644.0, 512}, {0, 0, 0}, 1.0L},  // Y = 2^31 with the centre, one past the range
        {{-2147483652.0, 0, 512}, {0, 0, 0}, 1.0L}, // X = -2^31 - 1
        {{2147483644.5, 0, 512}, {0, 0, 0}, 1.0L},  // X = 2^31 - 0.5, ties to even: 2^31
        {{kNaN, 0, 512}, {0, 0, 0}, 1.0L},
        {{0, 0, kNaN}, {0, 0, 0}, 1.0L},
        {{kInf, 0, 512}, {0, 0, 0}, 1.0L},
        {{0, 1, 512}, {0, kInf, 0}, 1.0L},
        {{0, 0, 1}, {0, 0, 0}, std::numeric_limits<long double>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        const cube::RoundedPoint rounded =
            cube::ProjectPointRounded(c.point, c.eye, c.scale, {3, 4});
        EXPECT_FALSE(rounded.Valid) << c.point.X << " " << c.point.Y << " " << c.point.Z;
        // The narrow projection gives the low bits of the old indefinite integer.
        const ScreenPoint p = cube::ProjectPoint(c.point, c.eye, c.scale, {3, 4});
        // The centre (3, 4) makes this check tell something: an invalid projection gives 0 for
        // both coordinates and not the centre, as a quotient taken for zero would.
        EXPECT_EQ(p.X, 0);
        EXPECT_EQ(p.Y, 0);
    }
}

TEST(ProjectPointRounded, AcceptsTheEndsOfThe32BitRange) {
    // The range is tested after rounding: 2147483647.4 lies above the largest 32-bit integer but
    // rounds down to it, so it is accepted.
    const cube::RoundedPoint top =
        cube::ProjectPointRounded({2147483647.4, -2147483648.0, 512}, {0, 0, 0}, 1.0L, {0, 0});
    EXPECT_TRUE(top.Valid);
    EXPECT_EQ(top.X, 2147483647);
    EXPECT_EQ(top.Y, -2147483648LL);
}

// The double path where it decides, and the extended one where it does not, give the extended
// result: half-pixel ties and near-ties, the eye's depth, behind it, beyond 16 and 32 bits, not
// finite.
TEST(ProjectPointRounded, AgreesWithTheExactProjection) {
    // With the eye at Z = -256 a point at Z = 0 is doubled, so 0.25 lands on 120.5, an exact tie
    // that rounds to 120. The next double above 0.25 lies just past the tie and must give 121;
    // arithmetic that loses that last bit would give 120.
    const std::vector<Point3> points{{0.25, 0.25, 0.0},
                                     {1.0, std::nextafter(0.25, 1.0), 0.0},
                                     {std::nextafter(0.25, 1.0), 1.0, 0.0},
                                     {1.0, 1.0, -256.0},
                                     {3.0, 4.0, -300.0},
                                     {1e6, 1.0, -255.9},
                                     {kNaN, 1.0, 5.0},
                                     {1.0, kInf, 5.0},
                                     {1e300, 0.0, 1e-300},
                                     {-64.5, 0.0, 0.0},
                                     {std::nextafter(0.5, 1.0), -0.5, 0.0},
                                     {5e8, 5e8, -255.0},
                                     {-32.0, 32.0, -32.0},
                                     {1.0, 3.0, 768.0}};
    // The second eye turns the points at Z = 0 into divisions by zero, so the same list also
    // covers invalid results at ordinary coordinates.
    for (const Point3 eye : {Point3{0, 0, -256}, Point3{0, 0, 0}}) {
        for (const Point3& p : points) {
            const cube::RoundedPoint a = cube::ProjectPointRounded(p, eye, 1.0L, {120, 116});
            const cube::RoundedPoint b = cube::ProjectPointExact(p, eye, 1.0L, {120, 116});
            // X and Y are compared for invalid results too, so both paths must agree on what they
            // return then.
            EXPECT_EQ(a.Valid, b.Valid) << p.X << " " << p.Y << " " << p.Z;
            EXPECT_EQ(a.X, b.X) << p.X << " " << p.Y << " " << p.Z;
            EXPECT_EQ(a.Y, b.Y) << p.X << " " << p.Y << " " << p.Z;
        }
    }
}

TEST(ColourRamp, HoldsSixRampsOf255) {
    cube::BuildColourRamp();
    struct Case {
        int index;
        Colour colour;
    };
    // Entry 0 is black and ramp r fills entries 255 * r + 1 to 255 * r + 255. Each ramp thus ends
    // at full brightness right before the next starts at 1: entry 255 is 0x0000FF and entry 256 is
    // 0x000100. Entries past 1530 are black.
    const Case cases[] = {{0, 0x000000},    {1, 0x000001},    {255, 0x0000FF},  {256, 0x000100},
                          {510, 0x00FF00},  {511, 0x010000},  {765, 0xFF0000},  {766, 0x000101},
                          {1020, 0x00FFFF}, {1021, 0x010101}, {1275, 0xFFFFFF}, {1276, 0x010001},
                          {1530, 0xFF00FF}, {1531, 0x000000}, {1536, 0x000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColourRamp[c.index], c.colour) << c.index;
    }
    // Within a ramp every step brightens each lit channel by one.
    for (int r = 0; r < 6; ++r) {
        // The first entry of a ramp has 1 in each lit channel. Multiplying it by n up to 255
        // cannot carry into the next channel, as 0x000101 * 255 = 0x00FFFF shows.
        const Colour unit = ColourRamp[255 * r + 1];
        for (int n = 1; n <= 255; ++n) {
            // An assertion, so that a misplaced ramp stops at its first wrong entry instead of
            // reporting up to 1530 of them.
            ASSERT_EQ(ColourRamp[255 * r + n], unit * static_cast<Colour>(n)) << r << " " << n;
        }
    }
}

// A 20-wide rectangle in the plane Z = z whose corners wind towards the viewer, with a facing
// value of 40 * halfHeight (negative halfHeight: facing away).
Facelet RectangleFacelet(double halfHeight, std::int16_t colourBase, double z = -192) {
    // The facing value equals the signed area here: 20 * 2 * halfHeight, so 10 gives 400. At Z =
    // -192 the divisor is 64 and a half-width of 10 projects to 512 * 10 / 64 = 80 pixels.
    Facelet facelet{};
    facelet.Corners = {
        {{-10, halfHeight, z}, {10, halfHeight, z}, {10, -halfHeight, z}, {-10, -halfHeight, z}}};
    facelet.ColourBase = colourBase;
    return facelet;
}

TEST(FacingValue, IsFourHundredTimesTheCosineOfTheTurn) {
    for (const double degrees : {0.0, 30.0, 60.0, 82.8, 90.0, 135.0, 180.0, 270.0}) {
        const double a = degrees * std::numbers::pi / 180;
        // Face 0's centre facelet, turned about the vertical axis.
        Facelet facelet{};
        // The flat facelet is 20 by 20, hence the factor 400. The corner order decides the sign,
        // so swapping two corners here would break the test.
        const std::array<Point3, 4> flat{
            {{-10, 10, -32}, {10, 10, -32}, {10, -10, -32}, {-10, -10, -32}}};
        for (int k = 0; k < 4; ++k) {
            const Point3& p = flat[k];
            facelet.Corners[k] = {p.X * std::cos(a) + p.Z * std::sin(a), p.Y,
                                  -p.X * std::sin(a) + p.Z * std::cos(a)};
        }
        cube::FacingValue(facelet);
        // The tolerance absorbs the rounding of sine and cosine; at 90 degrees the computed cosine
        // is not exactly 0.
        EXPECT_NEAR(facelet.Facing, 400 * std::cos(a), 1e-9) << degrees;
    }
}

TEST_F(ProjectionTest, CanonicalFaceZeroFacesTheViewerSquarely) {
    cube::BuildCubeGeometry();
    for (int f = 0; f < 6; ++f) {
        for (Facelet& facelet : cube::Faces[f].Facelets) {
            cube::FacingValue(facelet);
            if (f == 0) {
                // Exact equality holds because no turn has been applied. The side faces are seen
                // edge-on and the back face from behind, so the others stay at or below 0.
                EXPECT_EQ(facelet.Facing, 400.0);
            } else {
                EXPECT_LE(facelet.Facing, 0.0) << "face " << f;
            }
        }
    }
}

TEST_F(ProjectionTest, ShadeFollowsTheFacingValue) {
    // A grey that differs from black and from each expected shade, so a facelet drawn in black can
    // be told from one not drawn.
    constexpr Colour kUntouched = 0x808080;
    struct Case {
        double halfHeight; // facing value / 40
        std::int16_t colourBase;
        std::int16_t threshold;
        bool drawn;
        Colour colour;
    };
    // The expected shades fit index = Round(0.64 * |Facing| + colourBase). For 50.78125 the
    // product is 32.5, so base -1 gives 31.5 and entry 32, while base 254 gives 286.5 and entry
    // 286. Culling compares the signed value, which must exceed the threshold: -400 passes only
    // because that row's threshold is -401.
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
        // The left edge projects to 120 - 80 = 40, where a drawn facelet has its black outline;
        // column 60 lies inside the fill.
        EXPECT_EQ(canvas.Pixel(40, 116), c.drawn ? platform::kBlack : kUntouched);
    }
}

TEST_F(ProjectionTest, CulledFaceletStillGetsFreshScreenCornersAndFacing) {
    cube::BuildCubeGeometry();
    cube::SetFaceColours();
    Facelet& facelet = cube::Faces[3].Facelets[4]; // the back face's centre
    // Stale values that the real results cannot equal, so the checks below fail if culling returns
    // before both fields are refreshed.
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
    // Nothing at all may be drawn, outline included, so the whole canvas must still be black.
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
    // The list holds pointers into cube::Faces, so drawing through it also updates the facing
    // values that the end of this test reads from the faces.
    for (Facelet* facelet : cube::DrawList) {
        display::DrawFacelet(*facelet, canvas, 50);
    }
    // Face 0 at Z = -32, 224 units from the eye: the bands -32..-12, -10..10, 12..32 land on
    // these pixel columns (about centre 120) and rows (about 116).
    constexpr std::array<std::array<int, 2>, 3> columns{{{47, 93}, {97, 143}, {147, 193}}};
    // Outer edges lie 512 * 32 / 224 = 73.14 pixels from the centre, giving rows 116 - 73.14 =
    // 42.86, so 43, and 189. The inner edges at 12 and 10 units lie 27.43 and 22.86 pixels away
    // and give 89, 93, 139 and 143.
    constexpr std::array<std::array<int, 2>, 3> rows{{{43, 89}, {93, 139}, {143, 189}}};
    int red = 0;
    for (int y = 0; y < 233; ++y) {
        for (int x = 0; x < 241; ++x) {
            bool interior = false;
            for (const auto& col : columns) {
                for (const auto& row : rows) {
                    // The comparisons are strict because the listed columns and rows carry the
                    // black outline; the red fill starts one pixel inside.
                    interior = interior || (x > col[0] && x < col[1] && y > row[0] && y < row[1]);
                }
            }
            ASSERT_EQ(canvas.Pixel(x, y), interior ? 0x0000FFu : platform::kBlack)
                << x << ", " << y;
            red += interior ? 1 : 0;
        }
    }
    // Each square runs from one pixel after its first edge to one before its last, such as columns
    // 48 to 92, which is 45 pixels. The count also guards the tables themselves: overlapping or
    // shrunken bands would change it.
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
