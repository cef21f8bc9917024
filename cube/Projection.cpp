#include "cube/Projection.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace cube {

using platform::Extended;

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
    // needs no switch of the x87 rounding mode.
    result = static_cast<std::int64_t>(static_cast<double>(rounded));
    return true;
}

} // namespace

RoundedPoint ProjectPointExact(Point3 point, Point3 eye, long double scale, ScreenPoint centre) {
    const Extended d = Extended{eye.Z} - scale * Extended{point.Z};
    RoundedPoint result{0, 0, false};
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

void FacingValue(Facelet& facelet) {
    const Point3& c0 = facelet.Corners[0];
    const Point3& c1 = facelet.Corners[1];
    const Point3& c2 = facelet.Corners[2];
    // 400 cos(theta) for a 20 x 20 facelet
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

std::size_t ShadeIndex(const Facelet& facelet) {
    // Round the sum, not the quotient: ties go to the even index.
    const Extended shade = std::fabs(Extended{facelet.Facing}) / Extended{ShadeStep} +
                           static_cast<Extended>(facelet.ColourBase);
    // A facelet of the cube stays within 0..1530; other geometry is held inside the ramp.
    int index = kRampLast;
    if (shade < kRampLast) {
        index = shade > 0 ? platform::RoundEven(shade) : 0;
    }
    return static_cast<std::size_t>(index);
}

} // namespace cube
