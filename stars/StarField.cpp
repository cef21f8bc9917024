#include "stars/StarField.h"

#include "cube/RotationWide.h"
#include "display/Projection.h"
#include "display/ProjectionWide.h"
#include "platform/Numbers.h"
#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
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

namespace {

// One star's motion: the depth stepped and wrapped, then the turn about the viewing axis.
inline __attribute__((always_inline)) void MoveStar(cube::Point3& location, int stepWhole,
                                                    std::int16_t count, bool turns,
                                                    const cube::PreparedRotation& rotation) {
    // A whole depth (the field's own: the turn about X by 0 keeps it) moves in integers:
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
            location.Z = MoveDepth(z0, stepWhole, count);
        }
    } else {
        location.Z = MoveDepth(z0, stepWhole, count);
    }
    if (turns) {
        cube::ApplyRotation(location, rotation);
    }
}

#if defined(__x86_64__)

// For each set of four 64-bit entries to keep (bit k for entry k), the 32-bit lanes that
// move the kept ones to the front, in order.
constexpr std::array<std::array<std::int32_t, 8>, 16> MakeKeep() {
    std::array<std::array<std::int32_t, 8>, 16> table{};
    for (unsigned mask = 0; mask < 16; ++mask) {
        int at = 0;
        for (int k = 0; k < 4; ++k) {
            if (((mask >> k) & 1) != 0) {
                table[mask][2 * at] = 2 * k;
                table[mask][2 * at + 1] = 2 * k + 1;
                ++at;
            }
        }
    }
    return table;
}
alignas(32) constexpr std::array<std::array<std::int32_t, 8>, 16> kKeep = MakeKeep();

// Stars first..last - 1 moved four at a time: whole depths below 2^52 step and wrap in
// doubles, every sum exact as in the integers; the turn by the same IEEE operations as
// ApplyRotation, lane by lane. Four stars with any other depth go the plain way, as do the
// last few.
__attribute__((target("avx2,popcnt"))) void MoveStarsWide(Star* stars, std::int16_t count,
                                                          int stepWhole, bool turns,
                                                          const cube::PreparedRotation& r) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256d step = _mm256_set1_pd(stepWhole);
    const __m256d size = _mm256_set1_pd(count);
    const __m256d oneDepth = _mm256_set1_pd(1.0);
    int i = 0;
    for (; i + 3 < count; i += 4) {
        Star* s = stars + i;
        const __m256d z0 =
            _mm256_set_pd(s[3].Location.Z, s[2].Location.Z, s[1].Location.Z, s[0].Location.Z);
        const __m256d whole = _mm256_and_pd(
            _mm256_cmp_pd(_mm256_and_pd(z0, magnitude), _mm256_set1_pd(0x1p52), _CMP_LT_OQ),
            _mm256_cmp_pd(_mm256_round_pd(z0, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), z0,
                          _CMP_EQ_OQ));
        if (__builtin_expect(_mm256_movemask_pd(whole) != 0xF, 0)) {
            for (int k = 0; k < 4; ++k) {
                MoveStar(s[k].Location, stepWhole, count, turns, r);
            }
            continue;
        }
        const __m256d stepped = _mm256_add_pd(z0, step);
        const __m256d below = _mm256_cmp_pd(stepped, oneDepth, _CMP_LT_OQ);
        const __m256d beyond = _mm256_cmp_pd(stepped, size, _CMP_GT_OQ);
        __m256d z =
            _mm256_blendv_pd(_mm256_blendv_pd(stepped, _mm256_sub_pd(stepped, size), beyond),
                             _mm256_add_pd(stepped, size), below);
        alignas(32) double zs[4];
        if (!turns) {
            _mm256_store_pd(zs, z);
            for (int k = 0; k < 4; ++k) {
                s[k].Location.Z = zs[k];
            }
            continue;
        }
        __m256d x =
            _mm256_set_pd(s[3].Location.X, s[2].Location.X, s[1].Location.X, s[0].Location.X);
        __m256d y =
            _mm256_set_pd(s[3].Location.Y, s[2].Location.Y, s[1].Location.Y, s[0].Location.Y);
        cube::RotateWide(x, y, z, r);
        cube::StoreWide(x, y, z, s[0].Location, s[1].Location, s[2].Location, s[3].Location);
    }
    for (; i < count; ++i) {
        MoveStar(stars[i].Location, stepWhole, count, turns, r);
    }
}

#endif

} // namespace

void MoveStarField(Star* stars, std::int16_t count, const MoveSettings& settings) {
    if (settings.Fixed) {
        return;
    }
    const int stepWhole = settings.Backwards ? settings.Speed : -settings.Speed;
    const bool turns = settings.RotationIndex == 1 || settings.RotationIndex == 2;
    const cube::PreparedRotation rotation = cube::PrepareRotation(
        0, static_cast<std::int16_t>(settings.RotationIndex == 1 ? 359 : 1), 0);
#if defined(__x86_64__)
    if (platform::WideArithmetic()) {
        MoveStarsWide(stars, count, stepWhole, turns, rotation);
        return;
    }
#endif
    for (int i = 0; i < count; ++i) {
        MoveStar(stars[i].Location, stepWhole, count, turns, rotation);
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

// One star remembered, (fixed) turned, projected and (fixed) turned back.
inline __attribute__((always_inline)) void
ProjectOneStar(Star& star, bool fixed, const FixedTurns& turns, cube::ScreenPoint sc) {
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
        ProjectOneStar(stars[i], fixed, turns, sc);
    }
}

} // namespace

namespace {

// The window without column 0 and row 0, the star-free square (both ends included) and the
// cube rectangle, each as first value and length; an empty range has length 0.
struct Limits {
    int InnerWidth;
    int InnerHeight;
    int FreeLeft;
    int FreeTop;
    int RectLeft;
    int RectTop;
    int RectWidth;
    int RectHeight;
};

constexpr int kFreeSide = 2 * kStarFreeHalfSize + 1;

// Stars a frame handles together: projected first, then their pixels.
constexpr int kChunk = 128;

Limits LimitsOf(const PlotSettings& s) {
    return {std::max(s.Width - 1, 0),
            std::max(s.Height - 1, 0),
            s.ScreenCentre.X - kStarFreeHalfSize,
            s.ScreenCentre.Y - kStarFreeHalfSize,
            s.CubeRect.Left,
            s.CubeRect.Top,
            std::max(s.CubeRect.Right - s.CubeRect.Left, 0),
            std::max(s.CubeRect.Bottom - s.CubeRect.Top, 0)};
}

// Where one star's pixels go: every entry is stored and the count advances by the decision,
// so the random outcomes cost no mispredicted branch.
struct Queues {
    PixelWrite* Window;
    std::size_t WindowCount;
    PixelWrite* Image;
    std::size_t ImageCount;
};

// The star's new pixel to the window (outside the cube rectangle) or the image (inside), and
// its previous window pixel erased, in that order.
inline __attribute__((always_inline)) void QueueStar(const Star& star, platform::Colour colour,
                                                     const Limits& l, Queues& q) {
    const int px = star.ScreenPos.X;
    const int py = star.ScreenPos.Y;
    const int qx = star.PrevScreenPos.X;
    const int qy = star.PrevScreenPos.Y;
    // lo <= v < lo + n as one unsigned comparison of v - lo with n (n >= 0).
    const bool plotted = (Below(px - 1, l.InnerWidth) & Below(py - 1, l.InnerHeight)) &
                         !(Below(px - l.FreeLeft, kFreeSide) & Below(py - l.FreeTop, kFreeSide));
    const bool inRect = Below(px - l.RectLeft, l.RectWidth) & Below(py - l.RectTop, l.RectHeight);
    q.Window[q.WindowCount] = {star.ScreenPos.X, star.ScreenPos.Y, colour};
    q.WindowCount += static_cast<std::size_t>(plotted & !inRect);
    q.Image[q.ImageCount] = {star.ScreenPos.X, star.ScreenPos.Y, colour};
    q.ImageCount += static_cast<std::size_t>(plotted & inRect);

    const bool erased =
        Below(qx - 1, l.InnerWidth) & Below(qy - 1, l.InnerHeight) &
        !(Below(qx - l.RectLeft, l.RectWidth) & Below(qy - l.RectTop, l.RectHeight)) &
        ((qx != px) | (qy != py));
    q.Window[q.WindowCount] = {star.PrevScreenPos.X, star.PrevScreenPos.Y, platform::kBlack};
    q.WindowCount += static_cast<std::size_t>(erased);
}

#if defined(__x86_64__)

// lo <= v < lo + n, lane by lane, as Below does it: v - lo below n unsigned.
__attribute__((target("avx2,popcnt"), always_inline)) inline __m128i
BelowWide(__m128i v, __m128i lo, __m128i n) {
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    return _mm_cmpgt_epi32(_mm_xor_si128(n, sign), _mm_xor_si128(_mm_sub_epi32(v, lo), sign));
}

inline unsigned LaneBits(__m128i mask) {
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(mask)));
}

// Stores the four 64-bit entries whose bits are set in mask at out, in order, and returns
// how many; out has room for all four.
__attribute__((target("avx2,popcnt"), always_inline)) inline std::size_t
KeepWide(__m256i entries, unsigned mask, PixelWrite* out) {
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kKeep[mask].data()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_permutevar8x32_epi32(entries, lanes));
    return static_cast<std::size_t>(__builtin_popcount(mask));
}

// Stars first..last - 1 (at most kChunk) four at a time, in two passes over chunk-local
// arrays, so that the work of several groups overlaps: first each star's turn (fixed), new
// position, colour and turn back (fixed), by the same IEEE operations as one star's, lane by
// lane (four stars any of which the double path cannot decide, and the last few, the plain
// way); then the plot and erase decisions and the queues, in star order.
__attribute__((target("avx2,popcnt"))) void StarsWide(Star* stars, int first, int last, bool fixed,
                                                      const FixedTurns& turns, cube::ScreenPoint sc,
                                                      double depthScale, double reciprocal,
                                                      const Limits& l, Queues& q) {
    alignas(16) std::uint32_t newBits[kChunk];
    alignas(16) std::uint32_t oldBits[kChunk];
    alignas(16) std::int32_t entries[kChunk];
    const int n = last - first;
    Star* const chunk = stars + first;
    {
        const __m256d signBit = _mm256_set1_pd(-0.0);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d focal = _mm256_set1_pd(static_cast<double>(display::FocalLength));
        const __m256d depthReciprocal = _mm256_set1_pd(reciprocal);
        const __m256d shifter = _mm256_set1_pd(0x1.8p52);
        const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
        const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
        int g = 0;
        for (; g + 3 < n; g += 4) {
            Star* s = chunk + g;
            __m256d x;
            __m256d y;
            __m256d z;
            cube::LoadWide(s[0].Location, s[1].Location, s[2].Location, s[3].Location, x, y, z);
            if (fixed) {
                cube::RotateWide(x, y, z, turns.Turn);
            }
            std::uint32_t old[4];
            for (int k = 0; k < 4; ++k) {
                std::memcpy(&old[k], &s[k].ScreenPos, sizeof old[k]);
            }
            const __m128i oldLanes =
                _mm_setr_epi32(static_cast<int>(old[0]), static_cast<int>(old[1]),
                               static_cast<int>(old[2]), static_cast<int>(old[3]));
            _mm_store_si128(reinterpret_cast<__m128i*>(oldBits + g), oldLanes);

            // ProjectStarQuick
            const __m256d d = _mm256_sub_pd(zero, z);
            const __m256d nonZero = _mm256_cmp_pd(d, zero, _CMP_NEQ_UQ);
            const __m256d projReciprocal =
                _mm256_div_pd(focal, _mm256_blendv_pd(_mm256_set1_pd(1.0), d, nonZero));
            __m256d okX;
            __m256d okY;
            const __m256d nx =
                display::RoundSurelyWide(_mm256_xor_pd(x, signBit), projReciprocal, sc.X, okX);
            const __m256d ny =
                display::RoundSurelyWide(_mm256_xor_pd(y, signBit), projReciprocal, sc.Y, okY);
            const __m256d ok = _mm256_and_pd(nonZero, _mm256_and_pd(okX, okY));
            // Certain values lie below 2^30 in magnitude: the conversion is exact.
            const __m128i px = _mm256_cvttpd_epi32(nx);
            const __m128i py = _mm256_cvttpd_epi32(ny);
            const __m128i fits =
                _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(px, _mm_set1_epi32(INT16_MIN - 1)),
                                            _mm_cmpgt_epi32(_mm_set1_epi32(INT16_MAX + 1), px)),
                              _mm_and_si128(_mm_cmpgt_epi32(py, _mm_set1_epi32(INT16_MIN - 1)),
                                            _mm_cmpgt_epi32(_mm_set1_epi32(INT16_MAX + 1), py)));
            // The low halves of the four 64-bit lanes of the depth test.
            const __m128i ahead = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
                _mm256_castpd_si256(_mm256_cmp_pd(z, zero, _CMP_GE_OQ)), lowHalves));
            const __m128i shown = _mm_and_si128(fits, ahead);
            // (x & 0xFFFF) | (y << 16): the ScreenPoint's bits; kOffScreen where not shown.
            const __m128i packed = _mm_or_si128(
                _mm_and_si128(shown, _mm_or_si128(_mm_and_si128(px, _mm_set1_epi32(0xFFFF)),
                                                  _mm_slli_epi32(py, 16))),
                _mm_andnot_si128(shown, _mm_set1_epi32(-1)));
            _mm_store_si128(reinterpret_cast<__m128i*>(newBits + g), packed);
            if (__builtin_expect(_mm256_movemask_pd(ok) != 0xF, 0)) {
                std::array<cube::Point3, 4> points;
                cube::StoreWide(x, y, z, points[0], points[1], points[2], points[3]);
                for (int k = 0; k < 4; ++k) {
                    const cube::ScreenPoint p = ProjectStarQuick(points[k], sc);
                    std::memcpy(&newBits[g + k], &p, sizeof p);
                }
            }

            if (fixed) {
                for (int k = 0; k < 4; ++k) {
                    entries[g + k] = s[k].ColourIndex;
                }
                for (const cube::PreparedRotation& back : turns.Back) {
                    cube::RotateWide(x, y, z, back);
                }
                cube::StoreWide(x, y, z, s[0].Location, s[1].Location, s[2].Location,
                                s[3].Location);
            } else {
                // FlyingColourIndexInline: the quick quotient where it decides, else the
                // extended one.
                const __m256d cq = _mm256_mul_pd(z, depthReciprocal);
                const __m256d cNearest = _mm256_sub_pd(_mm256_add_pd(cq, shifter), shifter);
                const __m256d cErr =
                    _mm256_mul_pd(_mm256_set1_pd(0x1p-50), _mm256_add_pd(cq, _mm256_set1_pd(1.0)));
                const __m256d cOk = _mm256_and_pd(
                    _mm256_and_pd(
                        _mm256_cmp_pd(cq, zero, _CMP_GE_OQ),
                        _mm256_cmp_pd(cq, _mm256_set1_pd(kBrightestFlyingEntry - 1), _CMP_LT_OQ)),
                    _mm256_cmp_pd(
                        _mm256_sub_pd(_mm256_set1_pd(0.5),
                                      _mm256_and_pd(_mm256_sub_pd(cq, cNearest), magnitude)),
                        _mm256_mul_pd(_mm256_set1_pd(2.0), cErr), _CMP_GT_OQ));
                _mm_store_si128(reinterpret_cast<__m128i*>(entries + g),
                                _mm_sub_epi32(_mm_set1_epi32(kBrightestFlyingEntry),
                                              _mm256_cvttpd_epi32(cNearest)));
                const unsigned decided = static_cast<unsigned>(_mm256_movemask_pd(cOk));
                if (__builtin_expect(decided != 0xF, 0)) {
                    for (int k = 0; k < 4; ++k) {
                        if (((decided >> k) & 1) == 0) {
                            entries[g + k] = FlyingColourIndexExtended(s[k].Location.Z, depthScale);
                        }
                    }
                }
            }

            // Each star's ScreenPos and PrevScreenPos, side by side in its record.
            const __m128i now = _mm_load_si128(reinterpret_cast<const __m128i*>(newBits + g));
            const __m128i positionsLo = _mm_unpacklo_epi32(now, oldLanes);
            const __m128i positionsHi = _mm_unpackhi_epi32(now, oldLanes);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&s[0].ScreenPos), positionsLo);
            _mm_storeh_pd(reinterpret_cast<double*>(&s[1].ScreenPos),
                          _mm_castsi128_pd(positionsLo));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&s[2].ScreenPos), positionsHi);
            _mm_storeh_pd(reinterpret_cast<double*>(&s[3].ScreenPos),
                          _mm_castsi128_pd(positionsHi));
        }
        for (; g < n; ++g) {
            Star& star = chunk[g];
            ProjectOneStar(star, fixed, turns, sc);
            entries[g] = fixed ? star.ColourIndex
                               : FlyingColourIndexInline(star.Location.Z, depthScale, reciprocal);
            std::memcpy(&oldBits[g], &star.PrevScreenPos, sizeof oldBits[g]);
            std::memcpy(&newBits[g], &star.ScreenPos, sizeof newBits[g]);
        }
        for (; g % 4 != 0; ++g) {
            // Lanes past the last star: at (0, 0), in column 0, never plotted nor erased.
            oldBits[g] = newBits[g] = 0;
            entries[g] = 0;
        }
    }

    const __m128i innerWidth = _mm_set1_epi32(l.InnerWidth);
    const __m128i innerHeight = _mm_set1_epi32(l.InnerHeight);
    const __m128i one = _mm_set1_epi32(1);
    const __m128i freeLeft = _mm_set1_epi32(l.FreeLeft);
    const __m128i freeTop = _mm_set1_epi32(l.FreeTop);
    const __m128i freeSide = _mm_set1_epi32(kFreeSide);
    const __m128i rectLeft = _mm_set1_epi32(l.RectLeft);
    const __m128i rectTop = _mm_set1_epi32(l.RectTop);
    const __m128i rectWidth = _mm_set1_epi32(l.RectWidth);
    const __m128i rectHeight = _mm_set1_epi32(l.RectHeight);
    for (int g = 0; g < n; g += 4) {
        const __m128i packed = _mm_load_si128(reinterpret_cast<const __m128i*>(newBits + g));
        const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(oldBits + g));
        const __m128i newX = _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16);
        const __m128i newY = _mm_srai_epi32(packed, 16);
        const __m128i oldX = _mm_srai_epi32(_mm_slli_epi32(old, 16), 16);
        const __m128i oldY = _mm_srai_epi32(old, 16);
        const __m128i plotted = _mm_andnot_si128(
            _mm_and_si128(BelowWide(newX, freeLeft, freeSide), BelowWide(newY, freeTop, freeSide)),
            _mm_and_si128(BelowWide(newX, one, innerWidth), BelowWide(newY, one, innerHeight)));
        const __m128i inRect = _mm_and_si128(BelowWide(newX, rectLeft, rectWidth),
                                             BelowWide(newY, rectTop, rectHeight));
        const __m128i erased = _mm_andnot_si128(
            _mm_or_si128(_mm_and_si128(BelowWide(oldX, rectLeft, rectWidth),
                                       BelowWide(oldY, rectTop, rectHeight)),
                         _mm_cmpeq_epi32(old, packed)),
            _mm_and_si128(BelowWide(oldX, one, innerWidth), BelowWide(oldY, one, innerHeight)));
        const __m128i colour = _mm_setr_epi32(static_cast<int>(RampColour(entries[g])),
                                              static_cast<int>(RampColour(entries[g + 1])),
                                              static_cast<int>(RampColour(entries[g + 2])),
                                              static_cast<int>(RampColour(entries[g + 3])));

        // The writes as PixelWrite bits (x, y, colour): the plots, and the erases in black;
        // in star order, plot before erase, each kept where its decision holds.
        const __m128i plotLo = _mm_unpacklo_epi32(packed, colour); // stars 0, 1
        const __m128i plotHi = _mm_unpackhi_epi32(packed, colour); // stars 2, 3
        const __m128i eraseLo = _mm_unpacklo_epi32(old, _mm_setzero_si128());
        const __m128i eraseHi = _mm_unpackhi_epi32(old, _mm_setzero_si128());
        const __m128i toWindow = _mm_andnot_si128(inRect, plotted);
        q.WindowCount +=
            KeepWide(_mm256_set_m128i(_mm_unpackhi_epi64(plotLo, eraseLo),
                                      _mm_unpacklo_epi64(plotLo, eraseLo)),
                     LaneBits(_mm_unpacklo_epi32(toWindow, erased)), q.Window + q.WindowCount);
        q.WindowCount +=
            KeepWide(_mm256_set_m128i(_mm_unpackhi_epi64(plotHi, eraseHi),
                                      _mm_unpacklo_epi64(plotHi, eraseHi)),
                     LaneBits(_mm_unpackhi_epi32(toWindow, erased)), q.Window + q.WindowCount);
        q.ImageCount += KeepWide(_mm256_set_m128i(plotHi, plotLo),
                                 LaneBits(_mm_and_si128(inRect, plotted)), q.Image + q.ImageCount);
    }
}

#endif

} // namespace

void DrawStarField(Star* stars, std::int16_t count, const PlotSettings& settings,
                   platform::Canvas& image, WindowPixels& window) {
    const cube::ScreenPoint sc = settings.ScreenCentre;
    const bool fixed = settings.Fixed;
    const int toImageX = settings.CubeCentre.X - sc.X;
    const int toImageY = settings.CubeCentre.Y - sc.Y;
    const double depthScale = settings.DepthScale;
    const double reciprocal = DepthReciprocal(depthScale);
    const FixedTurns turns = fixed ? PrepareFixedTurns(settings) : FixedTurns{};
    const Limits limits = LimitsOf(settings);
#if defined(__x86_64__)
    const bool wide = platform::WideArithmetic();
#endif

    // Each star's turn, projection and turn back touch that star alone, and the pixels read
    // nothing they change: a chunk of stars is projected first, then its pixels follow in
    // star order. The window's pixels go out as one batch a chunk, in order; the image's
    // through a list of their own, in order: the two canvases share no pixel.
    // Room for one group's whole stores beyond the last entry the four-wide path keeps.
    PixelWrite batch[2 * kChunk + 4];
    PixelWrite toImage[kChunk + 4];
    for (int first = 0; first < count; first += kChunk) {
        const int last = std::min<int>(count, first + kChunk);
        Queues queues{batch, 0, toImage, 0};
#if defined(__x86_64__)
        if (wide) {
            StarsWide(stars, first, last, fixed, turns, sc, depthScale, reciprocal, limits, queues);
        } else
#endif
        {
            ProjectStars(stars, first, last, fixed, turns, sc);
            for (int i = first; i < last; ++i) {
                const Star& star = stars[i];
                // The flying star's depth: the field's draw leaves its location as it was.
                // Formed for every star, plotted or not: the depth lies in the box, the quick
                // quotient decides.
                const int index =
                    fixed ? star.ColourIndex
                          : FlyingColourIndexInline(star.Location.Z, depthScale, reciprocal);
                QueueStar(star, RampColour(index), limits, queues);
            }
        }
        for (std::size_t k = 0; k < queues.ImageCount; ++k) {
            image.SetPixel(toImage[k].X + toImageX, toImage[k].Y + toImageY, toImage[k].Colour);
        }
        if (queues.WindowCount > 0) {
            window.SetWindowPixels(batch, queues.WindowCount);
        }
    }
}

} // namespace stars
