#include "display/Projection.h"

#include "platform/Numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace display {

using platform::Extended;

Point3 EyePoint{};
double ProjScale = 0.0;
ScreenPoint CubeCentre{};
ScreenPoint ScreenCentre{};
std::array<platform::Colour, 1537> ColourRamp{};

namespace {

// Largest index of the colour ramp.
constexpr int kRampLast = static_cast<int>(std::tuple_size_v<decltype(ColourRamp)>) - 1;

// Round to nearest, ties to even, when the result fits a 32-bit integer.
bool RoundToInt32(Extended value, std::int64_t& result) {
    constexpr Extended lowest = std::numeric_limits<std::int32_t>::min();
    constexpr Extended highest = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(value)) {
        return false;
    }
    // rint, not nearbyint: the same rounding without saving and restoring the FP environment
    const Extended rounded = std::rint(value);
    if (rounded < lowest || rounded > highest) {
        return false;
    }
    // A whole number within 32 bits is exact as a double, and the conversion from a double
    // needs no switch of the x87 rounding mode (two fldcw per conversion, slow on every core).
    result = static_cast<std::int64_t>(static_cast<double>(rounded));
    return true;
}

} // namespace

ScreenPoint CentreOf(std::int16_t width, std::int16_t height) {
    constexpr float half = 2.0f;
    return {platform::Low16(platform::RoundEven(static_cast<Extended>(width) / half)),
            platform::Low16(platform::RoundEven(static_cast<Extended>(height) / half))};
}

namespace {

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
    const double err = kRelative * (std::fabs(q) + std::fabs(c) + 1.0);
    // Round to nearest, ties to even, without a library call: below 2^51 in magnitude the
    // sum with 1.5 * 2^52 keeps no fraction bits.
    constexpr double kShifter = 0x1.8p52;
    const double nearest = (x + kShifter) - kShifter;
    if (!(0.5 - std::fabs(x - nearest) > 2 * err)) { // x - nearest is exact
        return std::numeric_limits<double>::quiet_NaN();
    }
    return nearest;
}

} // namespace

WidePoint ProjectPointWide(Point3 point, Point3 eye, long double scale, ScreenPoint centre) {
    // The usual case, eye on the Z axis and scale 1, in double when the outcome is certain.
    // 0 - 1 * v is exactly -v in both precisions; d = eye.Z - Z is rounded once (exact when
    // it underflows) and is zero in exactly the same cases.
    if (scale == 1.0L && eye.X == 0.0 && eye.Y == 0.0 && eye.Z != point.Z) {
        const double reciprocal = static_cast<double>(FocalLength) / (eye.Z - point.Z);
        const double x = RoundSurely(-point.X, reciprocal, centre.X);
        const double y = RoundSurely(-point.Y, reciprocal, centre.Y);
        if (!std::isnan(x) && !std::isnan(y)) {
            return {static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), true};
        }
    }

    const Extended d = Extended{eye.Z} - scale * Extended{point.Z};
    WidePoint result{0, 0, false};
    if (d == 0) {
        return result;
    }
    const Extended x = Extended{FocalLength} * (Extended{eye.X} - scale * Extended{point.X}) / d +
                       static_cast<Extended>(centre.X);
    const Extended y = Extended{FocalLength} * (Extended{eye.Y} - scale * Extended{point.Y}) / d +
                       static_cast<Extended>(centre.Y);
    result.Valid = RoundToInt32(x, result.X) && RoundToInt32(y, result.Y);
    if (!result.Valid) {
        result.X = 0;
        result.Y = 0;
    }
    return result;
}

ScreenPoint ProjectPoint(Point3 point, Point3 eye, long double scale, ScreenPoint centre) {
    // An invalid projection gives (0, 0), the low bits of the old indefinite integer.
    const WidePoint wide = ProjectPointWide(point, eye, scale, centre);
    return {platform::Low16(wide.X), platform::Low16(wide.Y)};
}

void FacingValue(cube::Facelet& facelet) {
    const Point3& c0 = facelet.Corners[0];
    const Point3& c1 = facelet.Corners[1];
    const Point3& c2 = facelet.Corners[2];
    // z of (c2 - c0) x (c1 - c0): > 0 faces the viewer, 400 cos(theta) for a 20 x 20 facelet
    facelet.Facing = static_cast<double>((Extended{c1.X} - c0.X) * (Extended{c0.Y} - c2.Y) -
                                         (Extended{c1.Y} - c0.Y) * (Extended{c0.X} - c2.X));
}

void BuildColourRamp() {
    // red, green, blue, yellow, white, magenta: colour of intensity n is n times the unit
    constexpr std::array<platform::Colour, 6> units{0x000001, 0x000100, 0x010000,
                                                    0x000101, 0x010101, 0x010001};
    for (std::size_t r = 0; r < units.size(); ++r) {
        for (platform::Colour n = 1; n <= 255; ++n) {
            ColourRamp[255 * r + n] = n * units[r];
        }
    }
}

void DrawFacelet(cube::Facelet& facelet, platform::Canvas& canvas, std::int16_t threshold) {
    for (std::size_t i = 0; i < facelet.Corners.size(); ++i) {
        facelet.CornerScreen[i] = ProjectPoint(facelet.Corners[i], EyePoint, ProjScale, CubeCentre);
    }
    FacingValue(facelet);
    if (!(facelet.Facing > threshold)) {
        return;
    }
    // Round the sum, not the quotient: ties go to the even index.
    const Extended shade = std::fabs(Extended{facelet.Facing}) / Extended{ShadeStep} +
                           static_cast<Extended>(facelet.ColourBase);
    // A facelet of the cube stays within 0..1530; other geometry is held inside the ramp.
    int index = kRampLast;
    if (shade < kRampLast) {
        index = shade > 0 ? platform::RoundEven(shade) : 0;
    }
    FillQuad(facelet, ColourRamp[static_cast<std::size_t>(index)], canvas);
}

void FillQuad(cube::Facelet facelet, platform::Colour colour, platform::Canvas& canvas) {
    canvas.SetBrushColour(colour);
    std::array<platform::CanvasPoint, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[i] = {facelet.CornerScreen[i].X, facelet.CornerScreen[i].Y};
    }
    canvas.Polygon(corners.data(), static_cast<int>(corners.size()));
}

} // namespace display
