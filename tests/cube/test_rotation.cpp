/*
 * Checks the sine and cosine table, the turning of single points and the stepping of an angle. The
 * table has to be built before a point is turned, so both fixtures build it once for their suite;
 * the tests only read it afterwards. Table values are held to 40 significant bits and to fixed
 * constants where rounding is most delicate, while turned points are compared within a tolerance
 * unless no turn applies. Angles are passed in the order X, Z, Y, which is also the order in which
 * the turns are carried out.
 */
#include "cube/Rotation.h"
#include "platform/rtl/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

using cube::Point3;
using cube::RotatePoint;
using cube::TrigEntry;
using cube::TrigTable;

// Allowance for a few turns of points some tens of units from the origin, where a table error
// below 1e-11 is multiplied by the coordinates.
constexpr double kRounding = 1e-9;

void ExpectNear(const Point3& actual, const Point3& expected, double tolerance) {
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

void ExpectExact(const Point3& actual, const Point3& expected) {
    EXPECT_EQ(actual.X, expected.X);
    EXPECT_EQ(actual.Y, expected.Y);
    EXPECT_EQ(actual.Z, expected.Z);
}

// True when the value needs at most 40 significant bits.
bool Fits40Bits(double value) {
    if (value == 0) {
        return true;
    }
    int exponent = 0;
    // frexp leaves a magnitude from 0.5 up to but not including 1, so scaling by 2^40 brings 40
    // significant bits in front of the point, and any fraction left means that more were needed. 5
    // becomes 0.625 * 2^40, which is whole; 2^40 + 0.5 needs 42 bits and becomes 2^39 + 0.25.
    const double mantissa = std::frexp(value, &exponent);
    const double scaled = std::ldexp(mantissa, 40);
    return scaled == std::trunc(scaled);
}

class RotationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cube::BuildTrigTable(); }
};

TEST_F(RotationTest, TableEntryZeroIsExactAndFullTurnCloses) {
    EXPECT_EQ(TrigTable[0].Sine, 0.0);
    EXPECT_EQ(TrigTable[0].Cosine, 1.0);
    EXPECT_EQ(TrigTable[360].Cosine, 1.0);
    // The radian for 360 degrees is itself rounded, so its sine is a tiny nonzero number. This is
    // why a turn by 360 is compared with a tolerance while a turn by 0 is exact.
    EXPECT_NEAR(TrigTable[360].Sine, 0.0, 1e-11);
}

TEST_F(RotationTest, EveryEntryIsSixByteRealCloseToTheTrueValue) {
    for (int d = 0; d <= 360; ++d) {
        SCOPED_TRACE(d);
        const long double radians = d * std::numbers::pi_v<long double> / 180;
        EXPECT_TRUE(Fits40Bits(TrigTable[d].Sine));
        EXPECT_TRUE(Fits40Bits(TrigTable[d].Cosine));
        // 40-bit radian (error <= 2^-40 * 2^3) plus 40-bit storage of the result.
        EXPECT_NEAR(TrigTable[d].Sine, static_cast<double>(std::sin(radians)), 1e-11);
        EXPECT_NEAR(TrigTable[d].Cosine, static_cast<double>(std::cos(radians)), 1e-11);
        // Rounding to 40 bits must not push a value past 1.
        EXPECT_LE(std::abs(TrigTable[d].Sine), 1.0);
        EXPECT_LE(std::abs(TrigTable[d].Cosine), 1.0);
    }
    EXPECT_EQ(TrigTable[90].Sine, 1.0);
    EXPECT_EQ(TrigTable[270].Sine, -1.0);
    EXPECT_EQ(TrigTable[180].Cosine, -1.0);
}

// The entries whose 40-bit rounding depends on the last bits of the math library's extended
// sine and cosine: every system must hold the same values, or the frames differ.
TEST_F(RotationTest, EntriesNearZeroHoldTheSameValuesOnEverySystem) {
    // With an exact angle each of these would be zero; what remains is the distance of the rounded
    // radian from the true one. At 90 degrees it falls short by about 7.4e-13, and that doubles at
    // 180 and again at 360, where the sine is negative because the angle stops just before the
    // full turn.
    struct Entry {
        int Degrees;
        // A pointer to member, so that one loop can check the sine of some entries and the cosine
        // of others.
        double TrigEntry::*Part;
        double Value;
    };
    for (const Entry& e : {Entry{90, &TrigEntry::Cosine, 0x1.a308d3131ap-41},
                           Entry{180, &TrigEntry::Sine, 0x1.a308d3131ap-40},
                           Entry{270, &TrigEntry::Cosine, -0x1.d234f2729ap-42},
                           Entry{360, &TrigEntry::Sine, -0x1.a308d3131ap-39}}) {
        SCOPED_TRACE(e.Degrees);
        EXPECT_EQ(TrigTable[e.Degrees].*e.Part, e.Value);
    }
}

#if defined(__GLIBC__)
// The fixed values are what the table's own computation gives with the GNU C library.
TEST_F(RotationTest, TheFixedValuesAreTheExtendedComputation) {
    // Entry 0 is left out here because its exact values have their own test.
    for (int d = 1; d <= 360; ++d) {
        SCOPED_TRACE(d);
        const long double radians = cube::DegToRad(d);
        EXPECT_EQ(TrigTable[d].Sine, platform::RoundReal48(std::sin(radians)));
        EXPECT_EQ(TrigTable[d].Cosine, platform::RoundReal48(std::cos(radians)));
    }
}
#endif

TEST_F(RotationTest, DegToRadIsPiOver180AtSixBytePrecision) {
    for (const int degrees : {1, 45, 90, 180, 359, 360}) {
        SCOPED_TRACE(degrees);
        const double radians = cube::DegToRad(degrees);
        EXPECT_TRUE(Fits40Bits(radians));
        const long double exact = degrees * std::numbers::pi_v<long double> / 180;
        // The bound is relative: rounding to 40 bits may shift a value by at most 2^-40 of its own
        // size, so small angles are held to a tighter absolute limit than large ones.
        EXPECT_LE(std::abs(radians - exact), std::ldexp(std::abs(exact), -40));
    }
    EXPECT_EQ(cube::DegToRad(0), 0.0);
}

// Exact marks the cases where no turn is applied, so that the coordinates must come back unchanged
// to the last bit.
struct RotationCase {
    const char* Name;
    std::int16_t AngleX;
    std::int16_t AngleZ;
    std::int16_t AngleY;
    Point3 From;
    Point3 To;
    bool Exact;
};

// Lets the test framework print a case by its name when it fails.
std::ostream& operator<<(std::ostream& out, const RotationCase& c) {
    return out << c.Name;
}

class RotationCases : public ::testing::TestWithParam<RotationCase> {
protected:
    static void SetUpTestSuite() { cube::BuildTrigTable(); }
};

TEST_P(RotationCases, TurnsThePoint) {
    const RotationCase& c = GetParam();
    Point3 point = c.From;
    // The combined cases fix the order of the turns. In xZThenY, (0, 0, 1) goes to (0, -1, 0)
    // about X, to (1, 0, 0) about Z and to (0, 0, -1) about Y. In xThenZ, turning about Z first
    // would end at (-1, 0, 0) instead of (0, 0, 1). Negative Z and Y angles are skipped, not taken
    // as backward turns.
    RotatePoint(point, c.AngleX, c.AngleZ, c.AngleY);
    if (c.Exact) {
        ExpectExact(point, c.To);
    } else {
        ExpectNear(point, c.To, kRounding);
    }
}

// Right-handed: +90 about X takes +Y to +Z, about Z takes +X to +Y, about Y takes +Z to +X.
INSTANTIATE_TEST_SUITE_P(
    Axes, RotationCases,
    ::testing::Values(
        RotationCase{"none", 0, 0, 0, {3.5, -7.25, 11}, {3.5, -7.25, 11}, true},
        RotationCase{"x90", 90, 0, 0, {0, 1, 0}, {0, 0, 1}, false},
        RotationCase{"z90", 0, 90, 0, {1, 0, 0}, {0, 1, 0}, false},
        RotationCase{"y90", 0, 0, 90, {0, 0, 1}, {1, 0, 0}, false},
        RotationCase{"x270", 270, 0, 0, {0, 1, 0}, {0, 0, -1}, false},
        RotationCase{"y180", 0, 0, 180, {5, 2, 7}, {-5, 2, -7}, false},
        RotationCase{"xThenZ", 90, 90, 0, {0, 1, 0}, {0, 0, 1}, false},
        RotationCase{"xThenY", 90, 0, 90, {0, 1, 0}, {1, 0, 0}, false},
        RotationCase{"zThenY", 0, 90, 90, {1, 0, 0}, {0, 1, 0}, false},
        RotationCase{"xZThenY", 90, 90, 90, {0, 0, 1}, {0, 0, -1}, false},
        RotationCase{"fullX", 360, 0, 0, {32, -12, 10}, {32, -12, 10}, false},
        RotationCase{"fullZ", 0, 360, 0, {32, -12, 10}, {32, -12, 10}, false},
        RotationCase{"fullY", 0, 0, 360, {32, -12, 10}, {32, -12, 10}, false},
        RotationCase{"negativeZSkipped", 0, -5, 0, {32, -12, 10}, {32, -12, 10}, true},
        RotationCase{"negativeYSkipped", 0, 0, -5, {32, -12, 10}, {32, -12, 10}, true},
        RotationCase{"bothNegativeSkipped", 0, -90, -1, {1, 2, 3}, {1, 2, 3}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Angles {
    std::int16_t X;
    std::int16_t Z;
    std::int16_t Y;
};

TEST_F(RotationTest, UndoSequenceReturnsThePoint) {
    constexpr Angles kAngles[] = {{0, 0, 0},      {1, 0, 0},       {0, 1, 0},      {0, 0, 1},
                                  {90, 90, 90},   {359, 359, 359}, {17, 203, 311}, {180, 0, 180},
                                  {45, 135, 225}, {358, 1, 0},     {0, 0, 359}};
    constexpr Point3 kPoints[] = {{32, 32, 32}, {-32, 12, -10}, {0, 0, 0}, {22, -22, 32}};
    for (const Angles& a : kAngles) {
        for (const Point3& start : kPoints) {
            SCOPED_TRACE(::testing::Message() << a.X << "," << a.Z << "," << a.Y);
            Point3 point = start;
            RotatePoint(point, a.X, a.Z, a.Y);
            // Undoing X, Z, Y means turning back about Y, then Z, then X. One RotatePoint call
            // works in the opposite order, so the way back is a series of calls whose sequence
            // matters.
            for (const cube::TurnAngles& back : cube::TurnsBack(a.X, a.Z, a.Y)) {
                RotatePoint(point, back.X, back.Z, back.Y);
            }
            ExpectNear(point, start, kRounding);
        }
    }
}

TEST_F(RotationTest, OneDegreeAndItsInverse) {
    Point3 point{7, -19, 25};
    RotatePoint(point, 1, 0, 0);
    EXPECT_GT(std::abs(point.Y + 19), 0.1); // it did move
    // 359 serves as the step back by one degree, since the table is indexed by degrees from 0 to
    // 360.
    RotatePoint(point, 359, 0, 0);
    ExpectNear(point, {7, -19, 25}, kRounding);
}

TEST_F(RotationTest, NinetyOneDegreeStepsMakeAQuarterTurn) {
    Point3 point{32, 0, 0};
    Point3 unit{0, 1, 0};
    for (int step = 0; step < 90; ++step) {
        RotatePoint(point, 0, 1, 0);
        RotatePoint(unit, 0, 1, 0);
    }
    // Ninety steps add up their rounding, and the error grows with the distance from the axis, so
    // the point at radius 32 gets a wider tolerance than the one at radius 1.
    ExpectNear(point, {0, 32, 0}, 1e-8);
    ExpectNear(unit, {-1, 0, 0}, 1e-9);
}

TEST(AdvanceAngle, WrapsDroppingTheOvershoot) {
    struct Case {
        int angle;
        int speed;
        int expected;
    };
    // Passing either end lands on the limit and not on the remainder: 357 + 7 gives 0, not 4, and
    // 2 - 7 gives 359, not 355. Results that stay within 0 to 359, such as 352 + 7, are kept.
    for (const Case& c : std::vector<Case>{{357, 7, 0},
                                           {352, 7, 359},
                                           {0, -7, 359},
                                           {2, -7, 359},
                                           {359, 1, 0},
                                           {0, -1, 359},
                                           {7, -7, 0},
                                           {180, 0, 180},
                                           {350, 10, 0},
                                           {5, -10, 359}}) {
        EXPECT_EQ(cube::AdvanceAngle(static_cast<std::int16_t>(c.angle), c.speed), c.expected)
            << c.angle << " + " << c.speed;
    }
}

} // namespace
