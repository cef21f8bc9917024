#pragma once
// Perspective projection, facing value, colour ramp and the drawing of one facelet.

#include "cube/Geometry.h"
#include "platform/Canvas.h"
#include "platform/Colour.h"

#include <array>
#include <cstdint>

namespace display {

using cube::Point3;
using cube::ScreenPoint;

extern Point3 EyePoint;       // (0, 0, -256), set by InitSaverModel
extern double ProjScale;      // 1.0, set by InitSaverModel
extern ScreenPoint CubeCentre; // centre of the image the cube is drawn into
extern ScreenPoint ScreenCentre; // centre of the saver window's client area
extern std::array<platform::Colour, 1537> ColourRamp;

inline constexpr float FocalLength = 512.0f;
inline constexpr float ShadeStep = 1.5625f;

ScreenPoint CentreOf(std::int16_t width, std::int16_t height);

// The projection before narrowing: each coordinate rounded (ties to even) to a 64-bit
// integer. Valid is false when the divisor is zero or a quotient is not finite or lies
// beyond the 32-bit range, so callers can test the full values before narrowing.
struct WidePoint {
    std::int64_t X;
    std::int64_t Y;
    bool Valid;
};
WidePoint ProjectPointWide(Point3 point, Point3 eye, long double scale, ScreenPoint centre);

// The low 16 bits of the rounded 32-bit coordinates.
ScreenPoint ProjectPoint(Point3 point, Point3 eye, long double scale, ScreenPoint centre);

void FacingValue(cube::Facelet& facelet);
void BuildColourRamp();
void DrawFacelet(cube::Facelet& facelet, platform::Canvas& canvas, std::int16_t threshold);
void FillQuad(cube::Facelet facelet, platform::Colour colour, platform::Canvas& canvas);

} // namespace display
