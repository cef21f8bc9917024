/*
 * Turns one facelet into a filled quadrilateral on a canvas, seen through the shared eye point,
 * scale and centre, which must be set beforehand. DrawFacelet projects the corners, measures the
 * facing, then shades and fills.
 */
#include "display/Facelet.h"

#include "cube/Projection.h"
#include "platform/rtl/Numbers.h"

#include <array>
#include <cstddef>

namespace display {

using platform::Extended;

Point3 EyePoint{};
double ProjScale = 0.0;
ScreenPoint CubeCentre{};
ScreenPoint ScreenCentre{};

ScreenPoint CentreOf(std::int16_t width, std::int16_t height) {
    constexpr float half = 2.0f;
    // A side of 5 gives 2.5 and so 2; a side of 7 gives 3.5 and so 4.
    return {platform::Low16(platform::RoundEven(static_cast<Extended>(width) / half)),
            platform::Low16(platform::RoundEven(static_cast<Extended>(height) / half))};
}

ScreenPoint CentreOf(const platform::Canvas& canvas) {
    return CentreOf(static_cast<std::int16_t>(canvas.Width()),
                    static_cast<std::int16_t>(canvas.Height()));
}

void DrawFacelet(cube::Facelet& facelet, platform::Canvas& canvas, std::int16_t threshold) {
    for (std::size_t i = 0; i < facelet.Corners.size(); ++i) {
        facelet.CornerScreen[i] =
            cube::ProjectPoint(facelet.Corners[i], EyePoint, ProjScale, CubeCentre);
    }
    cube::FacingValue(facelet);
    // A 20 x 20 facelet seen square-on has 400, so threshold 50 drops those tilted beyond about 83
    // degrees. NaN is dropped too.
    if (!(facelet.Facing > threshold)) {
        return;
    }
    FillQuad(facelet, cube::ColourRamp[cube::ShadeIndex(facelet)], canvas);
}

// Reads CornerScreen, so the corners must be projected first.
void FillQuad(cube::Facelet facelet, platform::Colour colour, platform::Canvas& canvas) {
    canvas.SetBrushColour(colour);
    std::array<platform::CanvasPoint, 4> corners;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[i] = {facelet.CornerScreen[i].X, facelet.CornerScreen[i].Y};
    }
    canvas.Polygon(corners.data(), static_cast<int>(corners.size()));
}

} // namespace display
