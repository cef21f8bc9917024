#include "stars/StarField.h"

#include "display/Projection.h"
#include "platform/Numbers.h"
#include "platform/Random.h"

#include <cmath>
#include <limits>

namespace stars {

namespace {

constexpr cube::Point3 kStarEye{0.0, 0.0, 0.0};
constexpr long double kStarScale = 1.0L;

// Random(n) - n / 2 with n / 2 taken as a real, drawn again while it is exactly 0.
double DrawOffset(int n) {
    const platform::Extended half = static_cast<platform::Extended>(n) / 2.0f;
    platform::Extended value = 0;
    do {
        value = static_cast<platform::Extended>(platform::Random(n)) - half;
    } while (value == 0);
    return static_cast<double>(value);
}

bool Fits16(std::int64_t v) {
    return v >= std::numeric_limits<std::int16_t>::min() &&
           v <= std::numeric_limits<std::int16_t>::max();
}

void TurnBack(cube::Point3& location, const PlotSettings& s) {
    cube::RotatePoint(location, 0, 0, static_cast<std::int16_t>(360 - s.AngleZ));
    cube::RotatePoint(location, 0, static_cast<std::int16_t>(360 - s.AngleY), 0);
    cube::RotatePoint(location, static_cast<std::int16_t>(360 - s.AngleX), 0, 0);
}

} // namespace

double DepthScaleFor(std::int16_t count) {
    return platform::RoundReal48(static_cast<platform::Extended>(count) / 250.0f);
}

bool FieldFits(bool fixed, int width, int height) {
    return fixed || (width > 0 && height > 0);
}

void PlaceStars(Star* stars, std::int16_t count, bool fixed, int width, int height) {
    for (int i = 1; i <= count; ++i) {
        Star& star = stars[i - 1];
        if (fixed) {
            star.Location = {kFixedStarCorner, kFixedStarCorner, kFixedStarCorner};
            const auto a1 = static_cast<std::int16_t>(platform::Random(360));
            const auto a2 = static_cast<std::int16_t>(platform::Random(360));
            const auto a3 = static_cast<std::int16_t>(platform::Random(360));
            cube::RotatePoint(star.Location, a1, a2, a3);
            star.ColourIndex =
                static_cast<std::int16_t>(kFirstFixedColour + platform::Random(kFixedColourCount));
        } else {
            star.Location.X = DrawOffset(width);
            star.Location.Y = DrawOffset(height);
            star.Location.Z = i;
        }
    }
}

void MoveStarField(Star* stars, std::int16_t count, const MoveSettings& settings) {
    if (settings.Fixed) {
        return;
    }
    const platform::Extended step = settings.Backwards ? settings.Speed : -settings.Speed;
    for (int i = 0; i < count; ++i) {
        cube::Point3& location = stars[i].Location;
        platform::Extended z = location.Z + step;
        if (z < 1.0f) {
            z += count;
        } else if (z > count) {
            z -= count;
        }
        location.Z = static_cast<double>(z);
        if (settings.RotationIndex == 1) {
            cube::RotatePoint(location, 0, 359, 0);
        } else if (settings.RotationIndex == 2) {
            cube::RotatePoint(location, 0, 1, 0);
        }
    }
}

cube::ScreenPoint ProjectStar(const cube::Point3& location, cube::ScreenPoint centre) {
    if (!(location.Z >= 0)) {
        return kOffScreen;
    }
    const display::WidePoint wide =
        display::ProjectPointWide(location, kStarEye, kStarScale, centre);
    if (!wide.Valid || !Fits16(wide.X) || !Fits16(wide.Y)) {
        return kOffScreen;
    }
    return {static_cast<std::int16_t>(wide.X), static_cast<std::int16_t>(wide.Y)};
}

bool IsPlotted(cube::ScreenPoint p, int width, int height, cube::ScreenPoint centre) {
    if (!(p.X > 0 && p.X < width && p.Y > 0 && p.Y < height)) {
        return false;
    }
    return p.X > centre.X + kStarFreeHalfSize || p.X < centre.X - kStarFreeHalfSize ||
           p.Y > centre.Y + kStarFreeHalfSize || p.Y < centre.Y - kStarFreeHalfSize;
}

bool InRect(const display::Rect16& rect, int x, int y) {
    return rect.Left <= x && x < rect.Right && rect.Top <= y && y < rect.Bottom;
}

int FlyingColourIndex(double z, double depthScale) {
    {
        // The double quotient, rounded once (2^-53), and the extended one (2^-64) both lie
        // within err of the exact one; away from the half-integers and the ends of the ramp
        // both round to the same entry, and the extended division is not needed.
        const double q = z / depthScale;
        if (q >= 0.0 && q < kBrightestFlyingEntry - 1) {
            constexpr double kShifter = 0x1.8p52; // rounds below 2^51 to nearest, ties to even
            const double nearest = (q + kShifter) - kShifter;
            const double err = 0x1p-50 * (q + 1.0);
            if (0.5 - std::fabs(q - nearest) > 2 * err) {
                return kBrightestFlyingEntry - static_cast<int>(nearest);
            }
        }
    }
    const platform::Extended quotient =
        static_cast<platform::Extended>(z) / static_cast<platform::Extended>(depthScale);
    if (!(quotient >= 0 && quotient <= kBrightestFlyingEntry)) {
        return 0; // no depth in the box: entry 0 is black
    }
    // rint of a value in 0..1274 is a whole number that a double holds exactly: the same
    // integer as RoundEven64, without a library call.
    return kBrightestFlyingEntry - static_cast<int>(static_cast<double>(std::rint(quotient)));
}

void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window) {
    const cube::ScreenPoint sc = settings.ScreenCentre;
    for (int i = 0; i < count; ++i) {
        Star& star = stars[i];
        star.PrevScreenPos = star.ScreenPos;
        if (settings.Fixed) {
            cube::RotatePoint(star.Location, settings.AngleX, settings.AngleY, settings.AngleZ);
        }
        star.ScreenPos = ProjectStar(star.Location, sc);

        const cube::ScreenPoint p = star.ScreenPos;
        if (IsPlotted(p, settings.Width, settings.Height, sc)) {
            const int index = settings.Fixed
                                  ? star.ColourIndex
                                  : FlyingColourIndex(star.Location.Z, settings.DepthScale);
            const platform::Colour colour =
                index >= 0 && index < static_cast<int>(display::ColourRamp.size())
                    ? display::ColourRamp[static_cast<std::size_t>(index)]
                    : platform::kBlack;
            if (InRect(settings.CubeRect, p.X, p.Y)) {
                image.SetPixel(p.X - sc.X + settings.CubeCentre.X,
                               p.Y - sc.Y + settings.CubeCentre.Y, colour);
            } else {
                window.SetWindowPixel(p.X, p.Y, colour);
            }
        }

        const cube::ScreenPoint q = star.PrevScreenPos;
        if (q.X > 0 && q.X < settings.Width && q.Y > 0 && q.Y < settings.Height &&
            !InRect(settings.CubeRect, q.X, q.Y) && (q.X != p.X || q.Y != p.Y)) {
            window.SetWindowPixel(q.X, q.Y, platform::kBlack);
        }

        if (settings.Fixed) {
            TurnBack(star.Location, settings);
        }
    }
}

} // namespace stars
