#pragma once
// Perspective projection, facing value and the colour ramp that shades a facelet.

#include "cube/Geometry.h"
#include "platform/rtl/Colour.h"
#include "platform/rtl/Numbers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cube {

extern std::array<platform::Colour, 1537> ColourRamp;

inline constexpr float FocalLength = 512.0f;
inline constexpr float ShadeStep = 1.5625f;

// The projection before narrowing: each coordinate rounded (ties to even) to a 64-bit
// integer. Valid is false when the divisor is zero or a quotient is not finite or lies
// beyond the 32-bit range, so callers can test the full values before narrowing.
struct RoundedPoint {
    std::int64_t X;
    std::int64_t Y;
    bool Valid;
};

// The full computation in extended precision.
RoundedPoint ProjectPointExact(Point3 point, Point3 eye, long double scale, ScreenPoint centre);

namespace detail {

// The nearest integer to x (ties to even) when every value within err of x rounds to it,
// else NaN. Below 2^51 in magnitude the sum with 1.5 * 2^52 keeps no fraction bits, and
// x - nearest is exact.
inline double RoundIfSure(double x, double err) {
    constexpr double kShifter = 0x1.8p52;
    const double nearest = (x + kShifter) - kShifter;
    if (!(0.5 - std::fabs(x - nearest) > 2 * err)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return nearest;
}

// The double value of a * (512 / d) + c when it rounds, with certainty, to the same integer
// as the extended one, else NaN. Both lie within err of the exact value (d, the reciprocal,
// the product and the sum each rounded once, relative error 2^-53 each in double, 2^-64 in
// extended), so when the double value is more than twice err away from every half-integer
// both round to the nearest integer of the exact value.
inline double RoundSurely(double a, double reciprocal, double c) {
    const double q = a * reciprocal;
    const double x = q + c;
    constexpr double kLimit = 1073741824.0; // 2^30: far inside the 32-bit range
    if (!(std::fabs(x) < kLimit) || !(std::fabs(q) < kLimit)) {
        return std::numeric_limits<double>::quiet_NaN(); // also for NaN and infinities
    }
    constexpr double kRelative = 0x1p-48; // 32 times the sum of the double rounding errors
    return RoundIfSure(x, kRelative * (std::fabs(q) + std::fabs(c) + 1.0));
}

} // namespace detail

// ProjectPointExact's result, in double where the outcome is certain.
inline RoundedPoint ProjectPointRounded(Point3 point, Point3 eye, long double scale,
                                        ScreenPoint centre) {
    // The usual case, eye on the Z axis and scale 1. 0 - 1 * v is exactly -v in both
    // precisions; d = eye.Z - Z is rounded once (exact when it underflows) and is zero in
    // exactly the same cases.
    if (scale == 1.0L && eye.X == 0.0 && eye.Y == 0.0 && eye.Z != point.Z) {
        const double reciprocal = static_cast<double>(FocalLength) / (eye.Z - point.Z);
        const double x = detail::RoundSurely(-point.X, reciprocal, centre.X);
        const double y = detail::RoundSurely(-point.Y, reciprocal, centre.Y);
        if (!std::isnan(x) && !std::isnan(y)) {
            return {static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), true};
        }
    }
    return ProjectPointExact(point, eye, scale, centre);
}

// The low 16 bits of the rounded 32-bit coordinates. An invalid projection gives (0, 0), the
// low bits of the old indefinite integer.
inline ScreenPoint ProjectPoint(Point3 point, Point3 eye, long double scale, ScreenPoint centre) {
    const RoundedPoint rounded = ProjectPointRounded(point, eye, scale, centre);
    return {platform::Low16(rounded.X), platform::Low16(rounded.Y)};
}

// z of (c2 - c0) x (c1 - c0) into facelet.Facing: > 0 faces the viewer.
void FacingValue(Facelet& facelet);
void BuildColourRamp();
// The ColourRamp entry of a facelet whose facing value is set.
std::size_t ShadeIndex(const Facelet& facelet);

} // namespace cube
