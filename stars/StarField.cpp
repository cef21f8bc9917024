#include "stars/StarField.h"

#include "display/Projection.h"
#include "platform/Numbers.h"
#include "platform/Random.h"

#include <array>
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

// A fixed field's turn by the cube's angles and the three turns back, prepared once a frame.
struct FixedTurns {
    cube::PreparedRotation Turn;
    std::array<cube::PreparedRotation, 3> Back;
};

FixedTurns PrepareFixedTurns(const PlotSettings& s) {
    return {cube::PrepareRotation(s.AngleX, s.AngleY, s.AngleZ),
            {cube::PrepareRotation(0, 0, static_cast<std::int16_t>(360 - s.AngleZ)),
             cube::PrepareRotation(0, static_cast<std::int16_t>(360 - s.AngleY), 0),
             cube::PrepareRotation(static_cast<std::int16_t>(360 - s.AngleX), 0, 0)}};
}

inline __attribute__((always_inline)) cube::ScreenPoint
ProjectStarInline(const cube::Point3& location, cube::ScreenPoint centre) {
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

inline __attribute__((always_inline)) bool IsPlottedInline(cube::ScreenPoint p, int width,
                                                           int height, cube::ScreenPoint centre) {
    // Plain ands of the comparisons: the outcome varies from star to star, a branch per test
    // would mostly be mispredicted.
    const bool inside = (p.X > 0) & (p.X < width) & (p.Y > 0) & (p.Y < height);
    const bool outsideSquare =
        (p.X > centre.X + kStarFreeHalfSize) | (p.X < centre.X - kStarFreeHalfSize) |
        (p.Y > centre.Y + kStarFreeHalfSize) | (p.Y < centre.Y - kStarFreeHalfSize);
    return inside & outsideSquare;
}

inline __attribute__((always_inline)) bool InRectInline(const display::Rect16& rect, int x, int y) {
    return (rect.Left <= x) & (x < rect.Right) & (rect.Top <= y) & (y < rect.Bottom);
}

// ProjectStar with the double fast path's tests folded into one rarely taken branch; where
// the double result is not certain (or the depth is 0) the exact path decides.
inline __attribute__((always_inline)) cube::ScreenPoint
ProjectStarQuick(const cube::Point3& location, cube::ScreenPoint centre) {
    const double z = location.Z;
    const double d = 0.0 - z;
    const bool nonZero = d != 0.0;
    const double reciprocal = static_cast<double>(display::FocalLength) / (nonZero ? d : 1.0);
    constexpr double kLimit = 1073741824.0;
    constexpr double kRelative = 0x1p-48;
    constexpr double kShifter = 0x1.8p52;
    const auto coordinate = [reciprocal](double a, double c, bool& ok) {
        const double q = a * reciprocal;
        const double x = q + c;
        const double err = kRelative * (std::fabs(q) + std::fabs(c) + 1.0);
        const double nearest = (x + kShifter) - kShifter;
        ok = (std::fabs(x) < kLimit) & (std::fabs(q) < kLimit) &
             (0.5 - std::fabs(x - nearest) > 2 * err);
        return nearest;
    };
    bool okX = false;
    bool okY = false;
    const double x = coordinate(-location.X, centre.X, okX);
    const double y = coordinate(-location.Y, centre.Y, okY);
    if (__builtin_expect(!(nonZero & okX & okY), 0)) {
        return ProjectStarInline(location, centre);
    }
    const auto wx = static_cast<std::int64_t>(x);
    const auto wy = static_cast<std::int64_t>(y);
    const bool shown = (z >= 0) & Fits16(wx) & Fits16(wy);
    return shown ? cube::ScreenPoint{static_cast<std::int16_t>(wx), static_cast<std::int16_t>(wy)}
                 : kOffScreen;
}

// z + step, wrapped into 1..count, in extended precision.
double MoveDepth(double z0, platform::Extended step, std::int16_t count) {
    platform::Extended z = z0 + step;
    if (z < 1.0f) {
        z += count;
    } else if (z > count) {
        z -= count;
    }
    return static_cast<double>(z);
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
    const int stepWhole = settings.Backwards ? settings.Speed : -settings.Speed;
    const platform::Extended step = stepWhole;
    const bool turns = settings.RotationIndex == 1 || settings.RotationIndex == 2;
    const cube::PreparedRotation rotation = cube::PrepareRotation(
        0, static_cast<std::int16_t>(settings.RotationIndex == 1 ? 359 : 1), 0);
    for (int i = 0; i < count; ++i) {
        cube::Point3& location = stars[i].Location;
        // A whole depth (the field's own: the turn about Y by 0 keeps it) moves in integers:
        // below 2^52 every sum is exact, in extended as in 64-bit integers.
        const double z0 = location.Z;
        if (std::fabs(z0) < 0x1p52) {
            const auto whole = static_cast<std::int64_t>(z0);
            if (static_cast<double>(whole) == z0) {
                std::int64_t z = whole + stepWhole;
                if (z < 1) {
                    z += count;
                } else if (z > count) {
                    z -= count;
                }
                location.Z = static_cast<double>(z);
            } else {
                location.Z = MoveDepth(z0, step, count);
            }
        } else {
            location.Z = MoveDepth(z0, step, count);
        }
        if (turns) {
            cube::ApplyRotation(location, rotation);
        }
    }
}

cube::ScreenPoint ProjectStar(const cube::Point3& location, cube::ScreenPoint centre) {
    return ProjectStarInline(location, centre);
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

namespace {

// The extended-precision decision of FlyingColourIndex.
__attribute__((noinline)) int FlyingColourIndexExtended(double z, double depthScale) {
    const platform::Extended quotient =
        static_cast<platform::Extended>(z) / static_cast<platform::Extended>(depthScale);
    if (!(quotient >= 0 && quotient <= kBrightestFlyingEntry)) {
        return 0; // no depth in the box: entry 0 is black
    }
    // rint of a value in 0..1274 is a whole number that a double holds exactly: the same
    // integer as RoundEven64, without a library call.
    return kBrightestFlyingEntry - static_cast<int>(static_cast<double>(std::rint(quotient)));
}

inline __attribute__((always_inline)) int FlyingColourIndexInline(double z, double depthScale) {
    // The double quotient, rounded once (2^-53), and the extended one (2^-64) both lie within
    // err of the exact one; away from the half-integers and the ends of the ramp both round to
    // the same entry, and the extended division is not needed.
    const double q = z / depthScale;
    if (q >= 0.0 && q < kBrightestFlyingEntry - 1) {
        constexpr double kShifter = 0x1.8p52; // rounds below 2^51 to nearest, ties to even
        const double nearest = (q + kShifter) - kShifter;
        const double err = 0x1p-50 * (q + 1.0);
        if (0.5 - std::fabs(q - nearest) > 2 * err) {
            return kBrightestFlyingEntry - static_cast<int>(nearest);
        }
    }
    return FlyingColourIndexExtended(z, depthScale);
}

} // namespace

int FlyingColourIndex(double z, double depthScale) {
    return FlyingColourIndexInline(z, depthScale);
}

void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window) {
    const cube::ScreenPoint sc = settings.ScreenCentre;
    const bool fixed = settings.Fixed;
    // Each star's turn, projection and turn back touch that star alone, and the pixels below
    // read nothing they change: the arithmetic runs first for the whole field, free of the
    // plot's branches, and the pixels follow in the same order as star by star.
    if (fixed) {
        const FixedTurns turns = PrepareFixedTurns(settings);
        for (int i = 0; i < count; ++i) {
            Star& star = stars[i];
            star.PrevScreenPos = star.ScreenPos;
            cube::ApplyRotation(star.Location, turns.Turn);
            star.ScreenPos = ProjectStarQuick(star.Location, sc);
            for (const cube::PreparedRotation& back : turns.Back) {
                cube::ApplyRotation(star.Location, back);
            }
        }
    } else {
        for (int i = 0; i < count; ++i) {
            Star& star = stars[i];
            star.PrevScreenPos = star.ScreenPos;
            star.ScreenPos = ProjectStarQuick(star.Location, sc);
        }
    }

    const int width = settings.Width;
    const int height = settings.Height;
    const display::Rect16 cubeRect = settings.CubeRect;
    // The window's pixels go out in batches, in order: they touch nothing the image writes
    // or the decisions read.
    constexpr std::size_t kBatch = 256;
    PixelWrite batch[kBatch];
    std::size_t queued = 0;
    for (int i = 0; i < count; ++i) {
        if (queued > kBatch - 2) {
            window.SetWindowPixels(batch, queued);
            queued = 0;
        }
        const Star& star = stars[i];
        const cube::ScreenPoint p = star.ScreenPos;
        if (IsPlottedInline(p, width, height, sc)) {
            // The flying star's depth: the field's draw leaves its location as it was.
            const int index = fixed ? star.ColourIndex
                                    : FlyingColourIndexInline(star.Location.Z, settings.DepthScale);
            const platform::Colour colour =
                index >= 0 && index < static_cast<int>(display::ColourRamp.size())
                    ? display::ColourRamp[static_cast<std::size_t>(index)]
                    : platform::kBlack;
            if (InRectInline(cubeRect, p.X, p.Y)) {
                image.SetPixel(p.X - sc.X + settings.CubeCentre.X,
                               p.Y - sc.Y + settings.CubeCentre.Y, colour);
            } else {
                batch[queued++] = {p.X, p.Y, colour};
            }
        }

        const cube::ScreenPoint q = star.PrevScreenPos;
        if ((q.X > 0) & (q.X < width) & (q.Y > 0) & (q.Y < height) &
            !InRectInline(cubeRect, q.X, q.Y) & ((q.X != p.X) | (q.Y != p.Y))) {
            batch[queued++] = {q.X, q.Y, platform::kBlack};
        }
    }
    if (queued > 0) {
        window.SetWindowPixels(batch, queued);
    }
}

} // namespace stars
