#include "display/Projection.h"

#include "cube/RotationWide.h"
#include "display/ProjectionWide.h"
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

#if defined(__x86_64__)

// ProjectPoint's double path for a facelet's four corners at once, with the eye on the Z axis
// and scale 1. False, with nothing written, when a corner needs the extended path.
__attribute__((target("avx2,popcnt"))) bool ProjectCornersWide(cube::Facelet& facelet, double eyeZ,
                                                               ScreenPoint centre) {
    const std::array<Point3, 4>& c = facelet.Corners;
    __m256d x;
    __m256d y;
    __m256d z;
    cube::LoadWide(c[0], c[1], c[2], c[3], x, y, z);
    const __m256d eye = _mm256_set1_pd(eyeZ);
    const __m256d differ = _mm256_cmp_pd(eye, z, _CMP_NEQ_UQ);
    const __m256d reciprocal =
        _mm256_div_pd(_mm256_set1_pd(static_cast<double>(FocalLength)), _mm256_sub_pd(eye, z));
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d okX;
    __m256d okY;
    const __m256d nx = RoundSurelyWide(_mm256_xor_pd(x, sign), reciprocal, centre.X, okX);
    const __m256d ny = RoundSurelyWide(_mm256_xor_pd(y, sign), reciprocal, centre.Y, okY);
    if (_mm256_movemask_pd(_mm256_and_pd(differ, _mm256_and_pd(okX, okY))) != 0xF) {
        return false;
    }
    // Certain values lie below 2^30 in magnitude: the conversion is exact, and the low 16
    // bits are those of the 64-bit value.
    alignas(16) std::int32_t xs[4];
    alignas(16) std::int32_t ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), _mm256_cvttpd_epi32(nx));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), _mm256_cvttpd_epi32(ny));
    for (std::size_t i = 0; i < facelet.CornerScreen.size(); ++i) {
        facelet.CornerScreen[i] = {platform::Low16(xs[i]), platform::Low16(ys[i])};
    }
    return true;
}

#endif

} // namespace

ScreenPoint CentreOf(std::int16_t width, std::int16_t height) {
    constexpr float half = 2.0f;
    return {platform::Low16(platform::RoundEven(static_cast<Extended>(width) / half)),
            platform::Low16(platform::RoundEven(static_cast<Extended>(height) / half))};
}

WidePoint ProjectPointWideExtended(Point3 point, Point3 eye, long double scale,
                                   ScreenPoint centre) {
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
    bool projected = false;
#if defined(__x86_64__)
    projected = ProjScale == 1.0 && EyePoint.X == 0.0 && EyePoint.Y == 0.0 &&
                platform::WideArithmetic() && ProjectCornersWide(facelet, EyePoint.Z, CubeCentre);
#endif
    for (std::size_t i = 0; !projected && i < facelet.Corners.size(); ++i) {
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
