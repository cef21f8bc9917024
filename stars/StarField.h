#pragma once
// The star records and the saver's field of them, and the arithmetic of the field on plain
// parameters: placement, motion, depth colour and the plot and erase decisions. No Qt; the
// window is reached through WindowPixels.

#include "cube/Rotation.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"
#include "platform/rtl/Rect16.h"

#include <cstddef>
#include <cstdint>

namespace stars {

struct Star {
    cube::Point3 Location;
    cube::ScreenPoint ScreenPos;
    cube::ScreenPoint PrevScreenPos;
    std::int16_t ColourIndex;
};

extern Star* StarArray; // null until CreateStars, and again after FreeStars
extern std::int16_t StarCount;
extern double StarDepthScale; // StarCount / 250 at 6-byte-real precision

inline constexpr int kStarFreeHalfSize = 90; // no star within 90 px of the centre
inline constexpr std::int16_t kBrightestFlyingEntry = 1274;
inline constexpr double kFixedStarCorner = 100.0; // (100, 100, 100): radius 100 * sqrt(3)
inline constexpr std::int16_t kFirstFixedColour = 1019;
inline constexpr int kFixedColourCount = 265; // 1019..1283
inline constexpr cube::ScreenPoint kOffScreen{-1, -1};

inline constexpr std::size_t StarArrayBytes(std::int16_t count) {
    return count > 0 ? static_cast<std::size_t>(count) * sizeof(Star) : 0;
}

// count / 250 at 6-byte-real precision.
double DepthScaleFor(std::int16_t count);

// A flying field needs a client area of at least one pixel each way: with 0 no non-zero
// coordinate exists.
bool FieldFits(bool fixed, int width, int height);

// Places count zero-filled stars, drawing from platform::Random in creation order.
void PlaceStars(Star* stars, std::int16_t count, bool fixed, int width, int height);

struct MoveSettings {
    bool Fixed;
    bool Backwards;
    std::int16_t Speed; // 1..10
    int RotationIndex;  // 1 turns left, 2 right, anything else not at all
};

void MoveStarField(Star* stars, std::int16_t count, const MoveSettings& settings);

using platform::PixelWrite;

// The saver window's own canvas, one pixel at a time.
class WindowPixels {
public:
    virtual void SetWindowPixel(int x, int y, platform::Colour colour) = 0;
    // Writes in the order given; a window may fetch ahead what they touch.
    virtual void SetWindowPixels(const PixelWrite* writes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            SetWindowPixel(writes[i].X, writes[i].Y, writes[i].Colour);
        }
    }

protected:
    ~WindowPixels() = default;
};

struct PlotSettings {
    bool Fixed;
    std::int16_t AngleX;
    std::int16_t AngleY;
    std::int16_t AngleZ;
    cube::ScreenPoint ScreenCentre;
    cube::ScreenPoint CubeCentre;
    platform::Rect16 CubeRect;
    int Width; // client size of the window
    int Height;
    double DepthScale;
};

// One frame of stars: each star remembered, (fixed) turned, projected, plotted, its previous
// window pixel erased and (fixed) turned back, before the next star.
void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window);

// The projection through the origin with scale 1; kOffScreen behind the viewer, at Z = 0 or
// beyond the 16-bit range.
cube::ScreenPoint ProjectStar(const cube::Point3& location, cube::ScreenPoint centre);

// ColourRamp entry of a flying star at depth z: 1274 - Round(z / depthScale), or 0 (black)
// for a quotient outside 0..1274 (no scale yet, a depth outside the box).
int FlyingColourIndex(double z, double depthScale);

} // namespace stars
