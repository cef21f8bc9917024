#include "stars/StarField.h"

#include "display/Projection.h"
#include "platform/Numbers.h"
#include "platform/Random.h"

#include <algorithm>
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

// 1 / depthScale for the quick quotient, or NaN where the reciprocal is not a normal double
// (no scale, a tiny or huge one): then every depth goes to the extended division.
double DepthReciprocal(double depthScale) {
    const double reciprocal = 1.0 / depthScale;
    return std::isnormal(reciprocal) ? reciprocal : std::numeric_limits<double>::quiet_NaN();
}

inline __attribute__((always_inline)) int FlyingColourIndexInline(double z, double depthScale,
                                                                  double reciprocal) {
    // z * (1 / depthScale), two roundings (2^-52 relative, plus 2^-1075 for a subnormal
    // product), and the extended quotient (2^-64) both lie within err of the exact one; away
    // from the half-integers and the ends of the ramp both round to the same entry, and the
    // extended division is not needed.
    const double q = z * reciprocal;
    if (q >= 0.0 && q < kBrightestFlyingEntry - 1) {
        constexpr double kShifter = 0x1.8p52; // rounds below 2^51 to nearest, ties to even
        const double nearest = (q + kShifter) - kShifter;
        const double err = 0x1p-50 * (q + 1.0);
        if (__builtin_expect(0.5 - std::fabs(q - nearest) > 2 * err, 1)) {
            return kBrightestFlyingEntry - static_cast<int>(nearest);
        }
    }
    return FlyingColourIndexExtended(z, depthScale);
}

} // namespace

int FlyingColourIndex(double z, double depthScale) {
    return FlyingColourIndexInline(z, depthScale, DepthReciprocal(depthScale));
}

namespace {

// The colour of a ramp entry; an entry outside the ramp is black.
inline __attribute__((always_inline)) platform::Colour RampColour(int index) {
    const bool inRamp = static_cast<unsigned>(index) < display::ColourRamp.size();
    return display::ColourRamp[inRamp ? static_cast<std::size_t>(index) : 0] &
           (inRamp ? ~platform::Colour{0} : platform::Colour{0});
}

} // namespace

namespace {

// Two stars' coordinates side by side: the same IEEE operations as one star's, lane by lane.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

inline __attribute__((always_inline)) Pair Both(double v) {
    return Pair{v, v};
}

inline __attribute__((always_inline)) Pair Abs(Pair v) {
    constexpr long long kMagnitude = 0x7FFFFFFFFFFFFFFFLL;
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(v) & PairMask{kMagnitude, kMagnitude});
}

struct PairPoint {
    Pair X;
    Pair Y;
    Pair Z;
};

inline __attribute__((always_inline)) PairPoint Load(const Star& a, const Star& b) {
    return {Pair{a.Location.X, b.Location.X}, Pair{a.Location.Y, b.Location.Y},
            Pair{a.Location.Z, b.Location.Z}};
}

inline __attribute__((always_inline)) void Store(const PairPoint& p, Star& a, Star& b) {
    a.Location = {p.X[0], p.Y[0], p.Z[0]};
    b.Location = {p.X[1], p.Y[1], p.Z[1]};
}

// cube::ApplyRotation on both lanes.
inline __attribute__((always_inline)) void ApplyRotation(PairPoint& p,
                                                         const cube::PreparedRotation& r) {
    {
        const Pair y = p.Y;
        const Pair z = p.Z;
        p.Y = y * Both(r.X.Cosine) - z * Both(r.X.Sine);
        p.Z = y * Both(r.X.Sine) + z * Both(r.X.Cosine);
    }
    if (r.TurnZ) {
        const Pair x = p.X;
        const Pair y = p.Y;
        p.X = x * Both(r.Z.Cosine) - y * Both(r.Z.Sine);
        p.Y = x * Both(r.Z.Sine) + y * Both(r.Z.Cosine);
    }
    if (r.TurnY) {
        const Pair x = p.X;
        const Pair z = p.Z;
        p.X = x * Both(r.Y.Cosine) + z * Both(r.Y.Sine);
        p.Z = -x * Both(r.Y.Sine) + z * Both(r.Y.Cosine);
    }
}

// ProjectStarQuick on both lanes; a lane the double path cannot decide goes to the exact one.
inline __attribute__((always_inline)) void ProjectPair(const PairPoint& p, cube::ScreenPoint centre,
                                                       cube::ScreenPoint& a, cube::ScreenPoint& b) {
    const Pair z = p.Z;
    const Pair d = Both(0.0) - z;
    const PairMask nonZero = d != Both(0.0);
    const Pair reciprocal =
        Both(static_cast<double>(display::FocalLength)) / (nonZero ? d : Both(1.0));
    constexpr double kLimit = 1073741824.0;
    constexpr double kRelative = 0x1p-48;
    constexpr double kShifter = 0x1.8p52;
    const auto coordinate = [reciprocal](Pair a, double c, PairMask& ok) {
        const Pair q = a * reciprocal;
        const Pair x = q + Both(c);
        const Pair err = Both(kRelative) * (Abs(q) + Both(std::fabs(c)) + Both(1.0));
        const Pair nearest = (x + Both(kShifter)) - Both(kShifter);
        ok = (Abs(x) < Both(kLimit)) & (Abs(q) < Both(kLimit)) &
             (Both(0.5) - Abs(x - nearest) > Both(2.0) * err);
        return nearest;
    };
    PairMask okX;
    PairMask okY;
    const Pair x = coordinate(-p.X, centre.X, okX);
    const Pair y = coordinate(-p.Y, centre.Y, okY);
    const PairMask ok = nonZero & okX & okY;
    const auto lane = [&](int k, cube::ScreenPoint& out) {
        if (__builtin_expect(ok[k] == 0, 0)) {
            out = ProjectStarInline({p.X[k], p.Y[k], p.Z[k]}, centre);
            return;
        }
        const auto wx = static_cast<std::int64_t>(x[k]);
        const auto wy = static_cast<std::int64_t>(y[k]);
        const bool shown = (z[k] >= 0) & Fits16(wx) & Fits16(wy);
        out = shown
                  ? cube::ScreenPoint{static_cast<std::int16_t>(wx), static_cast<std::int16_t>(wy)}
                  : kOffScreen;
    };
    lane(0, a);
    lane(1, b);
}

inline __attribute__((always_inline)) bool Below(int offset, int length) {
    return static_cast<unsigned>(offset) < static_cast<unsigned>(length);
}

// Remember, (fixed) turn, project, (fixed) turn back, for stars first..last - 1.
void ProjectStars(Star* stars, int first, int last, bool fixed, const FixedTurns& turns,
                  cube::ScreenPoint sc) {
    int i = first;
    for (; i + 1 < last; i += 2) {
        Star& a = stars[i];
        Star& b = stars[i + 1];
        a.PrevScreenPos = a.ScreenPos;
        b.PrevScreenPos = b.ScreenPos;
        PairPoint p = Load(a, b);
        if (fixed) {
            ApplyRotation(p, turns.Turn);
            ProjectPair(p, sc, a.ScreenPos, b.ScreenPos);
            for (const cube::PreparedRotation& back : turns.Back) {
                ApplyRotation(p, back);
            }
            Store(p, a, b);
        } else {
            ProjectPair(p, sc, a.ScreenPos, b.ScreenPos);
        }
    }
    if (i < last) {
        Star& star = stars[i];
        star.PrevScreenPos = star.ScreenPos;
        if (fixed) {
            cube::ApplyRotation(star.Location, turns.Turn);
            star.ScreenPos = ProjectStarQuick(star.Location, sc);
            for (const cube::PreparedRotation& back : turns.Back) {
                cube::ApplyRotation(star.Location, back);
            }
        } else {
            star.ScreenPos = ProjectStarQuick(star.Location, sc);
        }
    }
}

} // namespace

void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window) {
    const cube::ScreenPoint sc = settings.ScreenCentre;
    const bool fixed = settings.Fixed;
    const int width = settings.Width;
    const int height = settings.Height;
    const display::Rect16 cubeRect = settings.CubeRect;
    const int toImageX = settings.CubeCentre.X - sc.X;
    const int toImageY = settings.CubeCentre.Y - sc.Y;
    const double depthScale = settings.DepthScale;
    const double reciprocal = DepthReciprocal(depthScale);
    const FixedTurns turns = fixed ? PrepareFixedTurns(settings) : FixedTurns{};

    // Each star's turn, projection and turn back touch that star alone, and the pixels read
    // nothing they change: a chunk of stars is projected first, then its pixels follow in
    // star order. The window's pixels go out as one batch a chunk, in order; the image's
    // through a list of their own, in order: the two canvases share no pixel. Every entry is
    // stored and the count advances by the decision, so the random outcomes cost no
    // mispredicted branch.
    // The window without column 0 and row 0, the star-free square (both ends included) and
    // the cube rectangle as first value and length; an empty range has length 0.
    const int innerWidth = std::max(width - 1, 0);
    const int innerHeight = std::max(height - 1, 0);
    constexpr int kFreeSide = 2 * kStarFreeHalfSize + 1;
    const int freeLeft = sc.X - kStarFreeHalfSize;
    const int freeTop = sc.Y - kStarFreeHalfSize;
    const int rectWidth = std::max(cubeRect.Right - cubeRect.Left, 0);
    const int rectHeight = std::max(cubeRect.Bottom - cubeRect.Top, 0);
    constexpr int kChunk = 128;
    PixelWrite batch[2 * kChunk];
    PixelWrite toImage[kChunk];
    for (int first = 0; first < count; first += kChunk) {
        const int last = std::min<int>(count, first + kChunk);
        ProjectStars(stars, first, last, fixed, turns, sc);
        std::size_t queued = 0;
        std::size_t imaged = 0;
        for (int i = first; i < last; ++i) {
            const Star& star = stars[i];
            const int px = star.ScreenPos.X;
            const int py = star.ScreenPos.Y;
            const int qx = star.PrevScreenPos.X;
            const int qy = star.PrevScreenPos.Y;
            // lo <= v < lo + n as one unsigned comparison of v - lo with n (n >= 0).
            const bool plotted =
                (Below(px - 1, innerWidth) & Below(py - 1, innerHeight)) &
                !(Below(px - freeLeft, kFreeSide) & Below(py - freeTop, kFreeSide));
            const bool inRect =
                Below(px - cubeRect.Left, rectWidth) & Below(py - cubeRect.Top, rectHeight);
            // The flying star's depth: the field's draw leaves its location as it was. Formed
            // for every star, plotted or not: the depth lies in the box, the quick quotient
            // decides.
            const int index =
                fixed ? star.ColourIndex
                      : FlyingColourIndexInline(star.Location.Z, depthScale, reciprocal);
            const platform::Colour colour = RampColour(index);
            batch[queued] = {star.ScreenPos.X, star.ScreenPos.Y, colour};
            queued += static_cast<std::size_t>(plotted & !inRect);
            toImage[imaged] = {star.ScreenPos.X, star.ScreenPos.Y, colour};
            imaged += static_cast<std::size_t>(plotted & inRect);

            const bool erased =
                Below(qx - 1, innerWidth) & Below(qy - 1, innerHeight) &
                !(Below(qx - cubeRect.Left, rectWidth) & Below(qy - cubeRect.Top, rectHeight)) &
                ((qx != px) | (qy != py));
            batch[queued] = {star.PrevScreenPos.X, star.PrevScreenPos.Y, platform::kBlack};
            queued += static_cast<std::size_t>(erased);
        }
        for (std::size_t k = 0; k < imaged; ++k) {
            image.SetPixel(toImage[k].X + toImageX, toImage[k].Y + toImageY, toImage[k].Colour);
        }
        if (queued > 0) {
            window.SetWindowPixels(batch, queued);
        }
    }
}

} // namespace stars
