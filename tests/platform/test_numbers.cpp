/*
 * Checks three number conversions: rounding to an integer with ties to even, keeping the low 16
 * bits as a signed value, and rounding to 40 significant bits with ties away from zero. The inputs
 * sit at ties, wrap points and one bit either side of them, where a wrong rule or an early
 * conversion to double changes the result. The tests share no state and can run in any order.
 */
#include "platform/rtl/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using platform::Extended;

TEST(RoundEven, TiesGoToTheEvenNeighbour) {
    struct Case {
        Extended value;
        std::int32_t expected;
    };
    // The exact halves tell this rule from the others: away from zero would give 3 for 2.5, and
    // truncation 1 for 1.5.
    const Case cases[] = {{0.5L, 0},      {1.5L, 2},       {2.5L, 2},        {-0.5L, 0},
                          {-1.5L, -2},    {31.5L, 32},     {286.5L, 286},    {46.857L, 47},
                          {-2.4999L, -2}, {2.5000001L, 3}, {-2.5000001L, -3}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::RoundEven(c.value), c.expected) << static_cast<double>(c.value);
    }
}

TEST(RoundEven, RoundsTheExtendedValueNotADoubleOfIt) {
    // 0.5 + 2^-60 is above the tie only in extended precision.
    const Extended justAbove = 0.5L + std::ldexp(1.0L, -60);
    EXPECT_EQ(platform::RoundEven(justAbove), 1);
    // The cast drops the 2^-60, since a double holds 53 bits, and leaves exactly 0.5, a tie that
    // goes to 0.
    EXPECT_EQ(platform::RoundEven(static_cast<double>(justAbove)), 0);
}

TEST(Low16, KeepsTheLowSixteenBitsAsSigned) {
    struct Case {
        std::int64_t value;
        std::int16_t expected;
    };
    // Values wrap modulo 65536: 70000 - 65536 = 4464, and -32769 + 65536 = 32767.
    const Case cases[] = {{0, 0},           {-1, -1},          {32767, 32767}, {32768, -32768},
                          {65535, -1},      {65536, 0},        {70000, 4464},  {-32769, 32767},
                          {0x7FFFFFFF, -1}, {-0x80000000LL, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Low16(c.value), c.expected) << c.value;
    }
}

TEST(RoundReal48, KeepsFortySignificantBits) {
    // 0.8 has no finite binary form; 40 bits round it up, just above the double 0.8.
    const double stored = platform::RoundReal48(200.0L / 250.0L);
    EXPECT_GT(stored, 0.8);
    // Between 0.5 and 1 the 40-bit values lie 2^-40 apart, so rounding to the nearest moves 0.8 by
    // no more than half of that.
    EXPECT_LT(stored - 0.8, std::ldexp(1.0, -40));
    EXPECT_EQ(platform::RoundReal48(500.0L / 250.0L), 2.0);
    // Between 2 and 4 the step is 2^-38.
    EXPECT_NEAR(platform::RoundReal48(999.0L / 250.0L), 3.996, std::ldexp(1.0, -38));
    // Exactly representable values stay as they are.
    for (const double exact :
         {0.0, 1.0, -1.0, 0.25, 1.0 + std::ldexp(1.0, -39), std::ldexp(3.0, 100)}) {
        EXPECT_EQ(platform::RoundReal48(exact), exact) << exact;
    }
}

TEST(RoundReal48, StoredValueHasNoMoreThanFortyBits) {
    for (const Extended value : {200.0L / 250.0L, 999.0L / 250.0L, 1.0L / 3.0L, -2.0L / 7.0L}) {
        const double stored = platform::RoundReal48(value);
        int exponent = 0;
        const double mantissa = std::frexp(stored, &exponent);
        // frexp gives a magnitude from 0.5 up to 1, so scaling by 2^40 leaves a whole number only
        // if no bit lies beyond the fortieth.
        const double scaled = std::ldexp(mantissa, 40);
        EXPECT_EQ(scaled, std::trunc(scaled)) << static_cast<double>(value);
    }
}

TEST(RoundReal48, TiesGoAwayFromZero) {
    // Halfway between 1 and the next 40-bit value 1 + 2^-39; ties to even would give 1.
    const Extended tie = 1.0L + std::ldexp(1.0L, -40);
    EXPECT_EQ(platform::RoundReal48(tie), 1.0 + std::ldexp(1.0, -39));
    EXPECT_EQ(platform::RoundReal48(-tie), -(1.0 + std::ldexp(1.0, -39)));
    // Just below the tie rounds down.
    EXPECT_EQ(platform::RoundReal48(tie - std::ldexp(1.0L, -60)), 1.0);
}

TEST(RoundReal48, PassesNonFiniteValuesThrough) {
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(platform::RoundReal48(std::numeric_limits<Extended>::quiet_NaN())));
    EXPECT_EQ(platform::RoundReal48(std::numeric_limits<Extended>::infinity()),
              std::numeric_limits<double>::infinity());
}

} // namespace
