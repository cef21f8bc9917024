// The perspective projection, its double path against the extended one, the colour ramp and
// the facing value.
#include "cube/Projection.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using cube::ColourRamp;
using cube::Facelet;
using cube::Point3;
using cube::ScreenPoint;
using platform::Colour;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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
        EXPECT_EQ(p.X, 0);
        EXPECT_EQ(p.Y, 0);
    }
}

TEST(ProjectPointRounded, AcceptsTheEndsOfThe32BitRange) {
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
    for (const Point3 eye : {Point3{0, 0, -256}, Point3{0, 0, 0}}) {
        for (const Point3& p : points) {
            const cube::RoundedPoint a = cube::ProjectPointRounded(p, eye, 1.0L, {120, 116});
            const cube::RoundedPoint b = cube::ProjectPointExact(p, eye, 1.0L, {120, 116});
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
    const Case cases[] = {{0, 0x000000},    {1, 0x000001},    {255, 0x0000FF},  {256, 0x000100},
                          {510, 0x00FF00},  {511, 0x010000},  {765, 0xFF0000},  {766, 0x000101},
                          {1020, 0x00FFFF}, {1021, 0x010101}, {1275, 0xFFFFFF}, {1276, 0x010001},
                          {1530, 0xFF00FF}, {1531, 0x000000}, {1536, 0x000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(ColourRamp[c.index], c.colour) << c.index;
    }
    // Within a ramp every step brightens each lit channel by one.
    for (int r = 0; r < 6; ++r) {
        const Colour unit = ColourRamp[255 * r + 1];
        for (int n = 1; n <= 255; ++n) {
            ASSERT_EQ(ColourRamp[255 * r + n], unit * static_cast<Colour>(n)) << r << " " << n;
        }
    }
}

TEST(FacingValue, IsFourHundredTimesTheCosineOfTheTurn) {
    for (const double degrees : {0.0, 30.0, 60.0, 82.8, 90.0, 135.0, 180.0, 270.0}) {
        const double a = degrees * std::numbers::pi / 180;
        // Face 0's centre facelet, turned about the vertical axis.
        Facelet facelet{};
        const std::array<Point3, 4> flat{
            {{-10, 10, -32}, {10, 10, -32}, {10, -10, -32}, {-10, -10, -32}}};
        for (int k = 0; k < 4; ++k) {
            const Point3& p = flat[k];
            facelet.Corners[k] = {p.X * std::cos(a) + p.Z * std::sin(a), p.Y,
                                  -p.X * std::sin(a) + p.Z * std::cos(a)};
        }
        cube::FacingValue(facelet);
        EXPECT_NEAR(facelet.Facing, 400 * std::cos(a), 1e-9) << degrees;
    }
}

} // namespace
