#pragma once
// The view the cube is drawn with, and the drawing of one facelet.

#include "cube/Geometry.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"

#include <cstdint>

namespace display {

using cube::Point3;
using cube::ScreenPoint;

extern Point3 EyePoint;          // (0, 0, -256), set by InitSaverModel
extern double ProjScale;         // 1.0, set by InitSaverModel
extern ScreenPoint CubeCentre;   // centre of the image the cube is drawn into
extern ScreenPoint ScreenCentre; // centre of the saver window's client area

// Round(n / 2.0) of each side, ties to even.
ScreenPoint CentreOf(std::int16_t width, std::int16_t height);
// The centre of the canvas's size, each side taken as a 16-bit integer.
ScreenPoint CentreOf(const platform::Canvas& canvas);

// Projects the facelet's corners, and fills it in its shade when it faces the viewer by more
// than threshold.
void DrawFacelet(cube::Facelet& facelet, platform::Canvas& canvas, std::int16_t threshold);
void FillQuad(cube::Facelet facelet, platform::Colour colour, platform::Canvas& canvas);

} // namespace display
