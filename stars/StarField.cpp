#include "stars/StarField.h"

#include "cube/Projection.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"

#include <array>
#include <cmath>
#include <limits>

namespace stars {

Star* StarArray = nullptr;
std::int16_t StarCount = 0;
double StarDepthScale = 0.0;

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
    const auto back = cube::TurnsBack(s.AngleX, s.AngleY, s.AngleZ);
    const auto prepare = [](const cube::TurnAngles& t) {
        return cube::PrepareRotation(t.X, t.Z, t.Y);
    };
    return {cube::PrepareRotation(s.AngleX, s.AngleY, s.AngleZ),
            {prepare(back[0]), prepare(back[1]), prepare(back[2])}};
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

// The extended-precision decision of FlyingColourIndex.
int FlyingColourIndexExtended(double z, double depthScale) {
    const platform::Extended quotient =
        static_cast<platform::Extended>(z) / static_cast<platform::Extended>(depthScale);
    if (!(quotient >= 0 && quotient <= kBrightestFlyingEntry)) {
        return 0; // no depth in the box: entry 0 is black
    }
    // rint of a value in 0..1274 is a whole number that a double holds exactly: the same
    // integer as RoundEven64, without a library call.
    return kBrightestFlyingEntry - static_cast<int>(static_cast<double>(std::rint(quotient)));
}

// 1 / depthScale for the quick quotient, or NaN where the reciprocal is not a normal double
// (no scale, a tiny or huge one): then every depth goes to the extended division.
double DepthReciprocal(double depthScale) {
    const double reciprocal = 1.0 / depthScale;
    return std::isnormal(reciprocal) ? reciprocal : std::numeric_limits<double>::quiet_NaN();
}

int FlyingColourIndexWith(double z, double depthScale, double reciprocal) {
    // z * (1 / depthScale), two roundings (2^-52 relative, plus 2^-1075 for a subnormal
    // product), and the extended quotient (2^-64) both lie within err of the exact one; away
    // from the half-integers and the ends of the ramp both round to the same entry, and the
    // extended division is not needed.
    const double q = z * reciprocal;
    if (q >= 0.0 && q < kBrightestFlyingEntry - 1) {
        const double nearest = cube::detail::RoundIfSure(q, 0x1p-50 * (q + 1.0));
        if (!std::isnan(nearest)) {
            return kBrightestFlyingEntry - static_cast<int>(nearest);
        }
    }
    return FlyingColourIndexExtended(z, depthScale);
}

// The colour of a ramp entry; an entry outside the ramp is black.
platform::Colour RampColour(int index) {
    return static_cast<unsigned>(index) < cube::ColourRamp.size()
               ? cube::ColourRamp[static_cast<std::size_t>(index)]
               : platform::kBlack;
}

// Inside the client area without column 0 and row 0.
bool InField(cube::ScreenPoint p, int width, int height) {
    return p.X > 0 && p.X < width && p.Y > 0 && p.Y < height;
}

// Inside the client area without column 0 and row 0, and outside the star-free square.
bool IsPlotted(cube::ScreenPoint p, int width, int height, cube::ScreenPoint centre) {
    return InField(p, width, height) &&
           (p.X > centre.X + kStarFreeHalfSize || p.X < centre.X - kStarFreeHalfSize ||
            p.Y > centre.Y + kStarFreeHalfSize || p.Y < centre.Y - kStarFreeHalfSize);
}

// The window's pixel writes of a frame, handed over in batches, in order.
class WindowBatch {
public:
    explicit WindowBatch(WindowPixels& window) : window_(window) {}

    void Add(cube::ScreenPoint p, platform::Colour colour) {
        if (count_ == writes_.size()) {
            Flush();
        }
        writes_[count_++] = {p.X, p.Y, colour};
    }

    void Flush() {
        if (count_ > 0) {
            window_.SetWindowPixels(writes_.data(), count_);
        }
        count_ = 0;
    }

private:
    WindowPixels& window_;
    std::array<PixelWrite, 512> writes_;
    std::size_t count_ = 0;
};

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
    const int step = settings.Backwards ? settings.Speed : -settings.Speed;
    const bool turns = settings.RotationIndex == 1 || settings.RotationIndex == 2;
    const cube::PreparedRotation rotation = cube::PrepareRotation(
        0, static_cast<std::int16_t>(settings.RotationIndex == 1 ? 359 : 1), 0);
    for (int i = 0; i < count; ++i) {
        cube::Point3& location = stars[i].Location;
        location.Z = MoveDepth(location.Z, step, count);
        if (turns) {
            cube::ApplyRotation(location, rotation);
        }
    }
}

cube::ScreenPoint ProjectStar(const cube::Point3& location, cube::ScreenPoint centre) {
    if (!(location.Z >= 0)) {
        return kOffScreen;
    }
    const cube::RoundedPoint p = cube::ProjectPointRounded(location, kStarEye, kStarScale, centre);
    if (!p.Valid || !Fits16(p.X) || !Fits16(p.Y)) {
        return kOffScreen;
    }
    return {static_cast<std::int16_t>(p.X), static_cast<std::int16_t>(p.Y)};
}

int FlyingColourIndex(double z, double depthScale) {
    return FlyingColourIndexWith(z, depthScale, DepthReciprocal(depthScale));
}

void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window) {
    const cube::ScreenPoint sc = settings.ScreenCentre;
    const platform::Rect16& rect = settings.CubeRect;
    const int toImageX = settings.CubeCentre.X - sc.X;
    const int toImageY = settings.CubeCentre.Y - sc.Y;
    const double reciprocal = DepthReciprocal(settings.DepthScale);
    const FixedTurns turns = settings.Fixed ? PrepareFixedTurns(settings) : FixedTurns{};
    // The window's pixels go out in batches, in star order; the image shares no pixel with
    // the window, so its pixels go straight in.
    WindowBatch batch(window);
    for (int i = 0; i < count; ++i) {
        Star& star = stars[i];
        star.PrevScreenPos = star.ScreenPos;
        if (settings.Fixed) {
            cube::ApplyRotation(star.Location, turns.Turn);
        }
        const cube::ScreenPoint p = ProjectStar(star.Location, sc);
        star.ScreenPos = p;
        if (settings.Fixed) {
            for (const cube::PreparedRotation& back : turns.Back) {
                cube::ApplyRotation(star.Location, back);
            }
        }
        if (IsPlotted(p, settings.Width, settings.Height, sc)) {
            // A flying star's depth: the draw leaves its location as it was.
            const platform::Colour colour =
                RampColour(settings.Fixed ? star.ColourIndex
                                          : FlyingColourIndexWith(star.Location.Z,
                                                                  settings.DepthScale, reciprocal));
            if (platform::InRect(rect, p.X, p.Y)) {
                image.SetPixel(p.X + toImageX, p.Y + toImageY, colour);
            } else {
                batch.Add(p, colour);
            }
        }
        const cube::ScreenPoint q = star.PrevScreenPos;
        const bool moved = q.X != p.X || q.Y != p.Y;
        if (moved && InField(q, settings.Width, settings.Height) &&
            !platform::InRect(rect, q.X, q.Y)) {
            batch.Add(q, platform::kBlack);
        }
    }
    batch.Flush();
}

} // namespace stars
