// The star field's arithmetic on plain parameters: placement, motion, depth colour, and the
// plot and erase decisions on small canvases.
#include "cube/Projection.h"
#include "cube/Rotation.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "stars/StarField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using cube::Point3;
using cube::ScreenPoint;
using stars::Star;

// Checks the star field by calling its placing, moving, projecting and drawing functions directly
// on small arrays of stars, with settings built by hand and no real window. The drawing tests pass
// a recording window and a 241 x 233 image canvas, then read back the log of writes, the pixels
// and the positions stored in the stars. Most expected values are worked out by hand; the last
// tests compare the quick paths with a slower reference. The fixture's tables must exist before
// anything is drawn, and they are shared by the tests of a suite, while the random seed is set
// afresh for each test.
class StarFieldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Built once per suite, not per test. The two parameterised fixtures inherit this
        // function, so their suites build the tables too.
        cube::BuildTrigTable();
        cube::BuildColourRamp();
    }
    // Reseeding before each test keeps the random placements the same whatever order or subset of
    // tests runs.
    void SetUp() override { platform::SetRandomSeed(1234); }

    // Value-initialised stars have ScreenPos (0, 0). Row 0 and column 0 are never plotted, so a
    // first draw finds no old pixel to erase.
    static std::vector<Star> Zeroed(int count) { return std::vector<Star>(count, Star{}); }
};

// Records every window write in order, over a canvas of the client size.
class RecordingWindow final : public stars::WindowPixels {
public:
    struct Write {
        int X;
        int Y;
        platform::Colour Colour;
    };
    RecordingWindow(int width, int height) : canvas(width, height) {}
    // The log keeps the order of writes and the canvas keeps their final result. A pixel that is
    // plotted and later blackened can be told from one never written by reading both.
    void SetWindowPixel(int x, int y, platform::Colour colour) override {
        writes.push_back({x, y, colour});
        canvas.SetPixel(x, y, colour);
    }
    platform::Canvas canvas;
    std::vector<Write> writes;
};

// A flying star at depth 512 projects exactly to the centre plus (dx, dy).
Star StarAt(const ScreenPoint& centre, int x, int y) {
    // The projection is centre + 512 * X / Z, so at depth 512 the factor is 1 and one unit of
    // Location is one pixel.
    Star star{};
    star.Location = {static_cast<double>(x - centre.X), static_cast<double>(y - centre.Y), 512.0};
    return star;
}

// Settings for a flying field with all angles 0. The image centre (120, 116) is the middle of the
// 241 x 233 canvas, and the scale 2.0 is the one that belongs to 500 stars. An all-zero cubeRect
// contains no star, so plots go to the window.
stars::PlotSettings Flying(int width, int height, ScreenPoint centre,
                           platform::Rect16 cubeRect = {0, 0, 0, 0}) {
    return {false, 0, 0, 0, centre, {120, 116}, cubeRect, width, height, 2.0};
}

// --- creation ---

TEST_F(StarFieldTest, FlyingStarsStartAtTheirIndexWithScaleTwo) {
    auto field = Zeroed(500);
    stars::PlaceStars(field.data(), 500, false, 640, 480);
    for (int i = 0; i < 500; ++i) {
        const Star& s = field[i];
        // Depths run from 1 to the count, so no star begins on the viewer's plane at depth 0.
        EXPECT_EQ(s.Location.Z, i + 1);
        EXPECT_NE(s.Location.X, 0.0);
        EXPECT_NE(s.Location.Y, 0.0);
        // Random(640) - 320 gives -320 to 319, so the range is one shorter on the positive side.
        // Zero is left out, as a star on an axis would stay on it while flying.
        EXPECT_GE(s.Location.X, -320.0);
        EXPECT_LE(s.Location.X, 319.0);
        EXPECT_GE(s.Location.Y, -240.0);
        EXPECT_LE(s.Location.Y, 239.0);
        EXPECT_EQ(s.ColourIndex, 0);
        EXPECT_EQ(s.ScreenPos.X, 0);
        EXPECT_EQ(s.PrevScreenPos.Y, 0);
    }
    // 500 / 250 is exact in binary, so plain equality holds here.
    EXPECT_EQ(stars::DepthScaleFor(500), 2.0);
}

TEST_F(StarFieldTest, DepthScaleHasSixByteRealPrecision) {
    const double scale200 = stars::DepthScaleFor(200);
    // 0.8 has no exact binary form. Rounding it to the shorter mantissa of the six-byte real lands
    // slightly above, and the depth colour test relies on that direction for 6 / scale.
    EXPECT_GT(scale200, 0.8);
    EXPECT_LT(scale200, 0.8 + 1e-11);
    EXPECT_EQ(scale200, platform::RoundReal48(200.0L / 250.0L));
    EXPECT_NEAR(stars::DepthScaleFor(999), 3.996, 1e-11);
}

// X takes every value Random(W) - W/2 can give except 0; W = 5 gives half-integers.
TEST_F(StarFieldTest, HorizontalOffsetsCoverTheWidthWithoutZero) {
    // For width 4, Random gives 0 to 3 and the offsets are -2, -1, 0, 1, of which 0 is dropped.
    // For width 5 half the width is 2.5, so the offsets run from -2.5 to 1.5 and none is 0.
    const std::vector<std::tuple<int, std::set<double>>> cases = {
        {5, {-2.5, -1.5, -0.5, 0.5, 1.5}},
        {4, {-2.0, -1.0, 1.0}},
        {2, {-1.0}},
        {1, {-0.5}},
    };
    for (const auto& [width, expected] : cases) {
        auto field = Zeroed(999);
        // 999 draws over at most five values make every possible offset turn up, so the sets can
        // be compared for equality and not just for inclusion.
        stars::PlaceStars(field.data(), 999, false, width, 3);
        std::set<double> seenX;
        std::set<double> seenY;
        for (const Star& s : field) {
            seenX.insert(s.Location.X);
            seenY.insert(s.Location.Y);
        }
        EXPECT_EQ(seenX, expected) << "width " << width;
        EXPECT_EQ(seenY, (std::set<double>{-1.5, -0.5, 0.5})) << "height 3";
    }
}

TEST_F(StarFieldTest, FlyingFieldNeedsAtLeastOnePixel) {
    // Each dimension is tested alone, since one bad side is enough to refuse the field. The
    // smallest accepted window is 1 x 1.
    EXPECT_FALSE(stars::FieldFits(false, 0, 480));
    EXPECT_FALSE(stars::FieldFits(false, 640, 0));
    EXPECT_FALSE(stars::FieldFits(false, -1, 5));
    EXPECT_TRUE(stars::FieldFits(false, 1, 1));
    EXPECT_TRUE(stars::FieldFits(true, 0, 0)); // the sphere needs no window size
}

TEST_F(StarFieldTest, FixedStarsLieOnTheSphereWithTheirOwnColours) {
    auto field = Zeroed(999);
    stars::PlaceStars(field.data(), 999, true, 640, 480);
    // 100 * sqrt(3), about 173.2, is the distance from the centre to a corner of a cube reaching
    // 100 along each axis.
    const double radius = 100.0 * std::sqrt(3.0);
    for (const Star& s : field) {
        const Point3& p = s.Location;
        EXPECT_NEAR(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z), radius, 1e-7);
        // A fixed star gets its colour entry when it is placed, whereas a flying star is left at 0
        // and takes its colour from its depth when drawn.
        EXPECT_GE(s.ColourIndex, 1019);
        EXPECT_LE(s.ColourIndex, 1283);
    }
}

// --- motion ---

struct WrapCase {
    // One step in depth: Speed is subtracted from From, or added when Backwards is set, and To is
    // the depth after any wrap.
    std::int16_t Speed;
    bool Backwards;
    double From;
    double To;
};

class StarWrapTest : public StarFieldTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(StarWrapTest, DepthStepsAndWrapsByTheCount) {
    const WrapCase& c = GetParam();
    // The whole field of 500 is passed because the count sets the wrap distance. The other 499
    // stars stay zeroed and just fill it.
    auto field = Zeroed(500); // the count is also the depth of the box
    Star& star = field[0];
    star.Location = {3.0, 4.0, c.From};
    // Rotation index 0 means no turn, so X and Y must come back exactly equal.
    stars::MoveStarField(field.data(), 500, {false, c.Backwards, c.Speed, 0});
    EXPECT_EQ(star.Location.Z, c.To);
    EXPECT_EQ(star.Location.X, 3.0);
    EXPECT_EQ(star.Location.Y, 4.0);
}

// The cases pin the kept range as 1 to 500 inclusive. Flying forwards, 5 - 10 = -5 becomes 495 and
// 1 - 1 = 0 becomes 500; backwards, 497 + 10 = 507 becomes 7, and 501 becomes 1.
INSTANTIATE_TEST_SUITE_P(Speeds, StarWrapTest,
                         ::testing::Values(WrapCase{10, false, 5, 495}, // -5 wraps
                                           WrapCase{10, false, 11, 1},  // 1 stays
                                           WrapCase{1, false, 1, 500},  // 0 wraps
                                           WrapCase{1, false, 500, 499},
                                           WrapCase{10, true, 497, 7},   // 507 wraps
                                           WrapCase{10, true, 490, 500}, // 500 stays
                                           WrapCase{1, true, 500, 1}),
                         [](const ::testing::TestParamInfo<WrapCase>& info) {
                             // GoogleTest needs names that are unique and made of letters, digits
                             // and underscores, so the depths are cast to int to lose the decimal
                             // point. The first case is named Speed10ForwardsFrom5To495.
                             const WrapCase& c = info.param;
                             return "Speed" + std::to_string(c.Speed) +
                                    (c.Backwards ? "Backwards" : "Forwards") + "From" +
                                    std::to_string(static_cast<int>(c.From)) + "To" +
                                    std::to_string(static_cast<int>(c.To));
                         });

TEST_F(StarFieldTest, RotationIndexTurnsAboutTheViewingAxis) {
    // One step turns by one degree: 100 * cos(1) = 99.985 and 100 * sin(1) = 1.745. Y grows
    // downwards on screen, so a positive Y after the turn is clockwise. Both 0 and -1 leave the
    // star where it is.
    const std::vector<std::tuple<int, double, double>> cases = {
        {2, 99.985, 1.745}, // "Rotate Right": clockwise on screen
        {1, 99.985, -1.745},
        {0, 100.0, 0.0},
        {-1, 100.0, 0.0},
    };
    for (const auto& [index, x, y] : cases) {
        auto field = Zeroed(500);
        Star& star = field[0];
        star.Location = {100.0, 0.0, 250.0};
        stars::MoveStarField(field.data(), 500, {false, false, 5, index});
        // The expected values are rounded to three decimals, so the tolerance covers that
        // rounding.
        EXPECT_NEAR(star.Location.X, x, 5e-4) << "index " << index;
        EXPECT_NEAR(star.Location.Y, y, 5e-4) << "index " << index;
        // The turn comes with the ordinary depth step: 250 - 5 = 245.
        EXPECT_EQ(star.Location.Z, 245.0);
    }
}

TEST_F(StarFieldTest, FixedModeMotionLeavesEveryBitUnchanged) {
    auto field = Zeroed(300);
    stars::PlaceStars(field.data(), 300, true, 640, 480);
    // A non-zero screen position lets the comparison also catch a move that resets it.
    field[7].ScreenPos = {12, 34};
    const auto before = field;
    for (const bool backwards : {false, true}) {
        for (const int rotation : {-1, 0, 1, 2}) {
            stars::MoveStarField(field.data(), 300, {true, backwards, 10, rotation});
        }
    }
    // Comparing bytes is stricter than comparing doubles: it would notice 0.0 turning into -0.0,
    // or a turn and its reverse that leave a rounding error.
    EXPECT_EQ(std::memcmp(field.data(), before.data(), sizeof(Star) * field.size()), 0);
}

// --- projection and depth colour ---

TEST_F(StarFieldTest, ProjectionGivesOffScreenWhereNoPixelExists) {
    // The first case works out as 320 + 512 * 100 / 200 = 576 and 240 - 512 * 50 / 200 = 112. At
    // depth 1, Y = -64 gives 240 - 32768 = -32528, which fits a signed 16-bit value, while -65
    // gives -33040, which does not. NaN compares false with everything, so it has to be caught
    // along with depths of zero and below.
    const ScreenPoint centre{320, 240};
    const std::vector<std::tuple<Point3, ScreenPoint>> cases = {
        {{100, -50, 200}, {576, 112}},
        {{255, 0, 1}, stars::kOffScreen}, // 512 * 255 px off: beyond 16 bits
        {{0, -64, 1}, {320, -32528}},     // just within 16 bits
        {{0, -65, 1}, stars::kOffScreen},
        {{5, 5, 0}, stars::kOffScreen}, // on the viewer's plane
        {{5, 5, -0.0}, stars::kOffScreen},
        {{5, 5, -1}, stars::kOffScreen},     // behind the viewer
        {{1, 1, 1e-300}, stars::kOffScreen}, // quotient overflows
        {{1, 1, std::nan("")}, stars::kOffScreen},
    };
    for (const auto& [point, expected] : cases) {
        const ScreenPoint p = stars::ProjectStar(point, centre);
        EXPECT_EQ(p.X, expected.X) << point.X << " " << point.Y << " " << point.Z;
        EXPECT_EQ(p.Y, expected.Y) << point.X << " " << point.Y << " " << point.Z;
    }
}

TEST_F(StarFieldTest, DepthChoosesTheGreyTiesToEven) {
    // The entry is 1274 minus the rounded Z / scale. With scale 2, depth 1 gives 0.5, rounded to
    // 0; depth 3 gives 1.5, rounded to 2; depth 5 gives 2.5, also rounded to 2. The deepest star
    // has Z equal to the count, so its quotient is 250 and its entry 1024 for any field size.
    const std::vector<std::tuple<std::int16_t, double, int>> cases = {
        {500, 1, 1274},   {500, 3, 1272},   {500, 5, 1272},
        {500, 500, 1024}, {200, 1, 1273},   {200, 6, 1267}, // 6 / scale lies just below 7.5
        {200, 200, 1024}, {999, 999, 1024},
    };
    for (const auto& [count, z, index] : cases) {
        EXPECT_EQ(stars::FlyingColourIndex(z, stars::DepthScaleFor(count)), index)
            << count << " stars, Z " << z;
    }
    // A quotient that is infinite or not a number falls back to entry 0 instead of being converted
    // to an integer.
    EXPECT_EQ(stars::FlyingColourIndex(5, 0.0), 0);
    EXPECT_EQ(stars::FlyingColourIndex(std::nan(""), 2.0), 0);
}

// --- plotting ---

struct PlotCase {
    // X and Y are the window pixel the star should project to; Plotted says whether that pixel may
    // be written.
    int Width;
    int Height;
    ScreenPoint Centre;
    int X;
    int Y;
    bool Plotted;
};

class StarPlotTest : public StarFieldTest, public ::testing::WithParamInterface<PlotCase> {};

TEST_P(StarPlotTest, PlotsOnlyInsideTheWindowAndOutsideTheFreeSquare) {
    const PlotCase& c = GetParam();
    Star star = StarAt(c.Centre, c.X, c.Y);
    RecordingWindow window(c.Width, c.Height);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, Flying(c.Width, c.Height, c.Centre), image, window);
    // The projected position is stored even when the star is not plotted, for example at x = -5 or
    // inside the free square.
    EXPECT_EQ(star.ScreenPos.X, c.X);
    EXPECT_EQ(star.ScreenPos.Y, c.Y);
    // An assertion rather than an expectation, because the lines below index writes[0]. The star's
    // old position (0, 0) must add no erasing write.
    ASSERT_EQ(window.writes.size(), c.Plotted ? 1u : 0u);
    if (c.Plotted) {
        EXPECT_EQ(window.writes[0].X, c.X);
        EXPECT_EQ(window.writes[0].Y, c.Y);
        // Depth 512 over scale 2 is 256, hence entry 1274 - 256 = 1018.
        EXPECT_EQ(window.writes[0].Colour, cube::ColourRamp[1274 - 256]);
    }
}

// A pixel is withheld when it is at most 90 away from the centre both across and down: 410 - 320 =
// 90 is refused and 411 accepted. The window accepts 1 to width - 1 and 1 to height - 1, so row 0
// and column 0 are excluded although they exist.
INSTANTIATE_TEST_SUITE_P(
    Edges, StarPlotTest,
    ::testing::Values(PlotCase{640, 480, {320, 240}, 410, 240, false}, // 90 px off
                      PlotCase{640, 480, {320, 240}, 320, 330, false},
                      PlotCase{640, 480, {320, 240}, 230, 240, false},
                      PlotCase{640, 480, {320, 240}, 320, 150, false},
                      PlotCase{640, 480, {320, 240}, 410, 330, false}, // corner of the square
                      PlotCase{640, 480, {320, 240}, 411, 240, true},
                      PlotCase{640, 480, {320, 240}, 229, 240, true},
                      PlotCase{640, 480, {320, 240}, 320, 331, true},
                      PlotCase{640, 480, {320, 240}, 320, 149, true},
                      PlotCase{300, 300, {150, 150}, 0, 10, false},   // column 0
                      PlotCase{300, 300, {150, 150}, 10, 0, false},   // row 0
                      PlotCase{300, 300, {150, 150}, 300, 10, false}, // x = W
                      PlotCase{300, 300, {150, 150}, 10, 300, false}, // y = H
                      PlotCase{300, 300, {150, 150}, 299, 10, true},
                      PlotCase{300, 300, {150, 150}, 10, 299, true},
                      PlotCase{300, 300, {150, 150}, 1, 1, true},
                      PlotCase{300, 300, {150, 150}, -5, 10, false}),
    [](const ::testing::TestParamInfo<PlotCase>& info) {
        const PlotCase& c = info.param;
        // A minus sign is not allowed in a test name, so -5 is spelt Minus5.
        const auto number = [](int n) {
            return (n < 0 ? "Minus" : "") + std::to_string(n < 0 ? -n : n);
        };
        return std::to_string(c.Width) + "x" + std::to_string(c.Height) + "At" + number(c.X) + "_" +
               number(c.Y);
    });

TEST_F(StarFieldTest, StarThatStaysPutIsPlottedAgainAndNotErased) {
    const ScreenPoint centre{150, 150};
    Star star = StarAt(centre, 20, 30);
    RecordingWindow window(300, 300);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, Flying(300, 300, centre), image, window);
    stars::DrawStarField(&star, 1, Flying(300, 300, centre), image, window);
    ASSERT_EQ(window.writes.size(), 2u);
    // Each frame plots before it erases, so erasing an unchanged position would blacken the pixel
    // just drawn. The old position is therefore skipped when it equals the new one.
    EXPECT_NE(window.writes[1].Colour, platform::kBlack);
    EXPECT_NE(window.canvas.Pixel(20, 30), platform::kBlack);
}

TEST_F(StarFieldTest, FlyingStarTakesTheGreyOfItsDepth) {
    const ScreenPoint centre{150, 150};
    Star star{};
    star.Location = {1.0, 0.0, 5.0}; // 102.4 px right, entry 1274 - Round(2.5)
    RecordingWindow window(300, 300);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, Flying(300, 300, centre), image, window);
    // 1 * 512 / 5 = 102.4 rounds to 102, giving column 252, which is clear of the 90-pixel square.
    // Multiplying by 0x10101 puts the same level into all three colour bytes.
    EXPECT_EQ(window.canvas.Pixel(252, 150), 252u * 0x10101u); // entry 1272
}

TEST_F(StarFieldTest, FirstFrameAllZeroCubeRectSendsEveryStarToTheWindow) {
    const ScreenPoint centre{320, 240};
    Star star = StarAt(centre, 420, 240);
    RecordingWindow window(640, 480);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, Flying(640, 480, centre), image, window);
    ASSERT_EQ(window.writes.size(), 1u);
    EXPECT_NE(window.canvas.Pixel(420, 240), platform::kBlack);
    // (220, 116) is where this star would land if it went to the image: 420 - 320 + 120 across,
    // and the centre row down.
    EXPECT_EQ(image.Pixel(220, 116), platform::kBlack);
}

// More writes than the window takes in one batch: every star's new pixel, then its old one
// erased, star after star, none lost where a batch ends.
TEST_F(StarFieldTest, WindowWritesStayInStarOrderAcrossBatches) {
    const ScreenPoint centre{320, 240};
    std::vector<Star> field;
    for (int i = 0; i < 700; ++i) {
        // A hundred stars to a row and seven rows, two pixels apart, so the row below each star is
        // free. The block ends at (109, 22), far from the free square round the centre.
        field.push_back(StarAt(centre, 10 + i % 100, 10 + 2 * (i / 100)));
    }
    RecordingWindow window(640, 480);
    platform::Canvas image(241, 233);
    const auto settings = Flying(640, 480, centre);
    const auto count = static_cast<std::int16_t>(field.size());
    stars::DrawStarField(field.data(), count, settings, image, window);
    // The first frame has nothing to erase, so there is one write per star; the second has two, a
    // plot and an erase.
    ASSERT_EQ(window.writes.size(), field.size());
    window.writes.clear();
    for (Star& star : field) {
        star.Location.Y += 1.0; // one row down, onto no other star's pixel
    }
    stars::DrawStarField(field.data(), count, settings, image, window);
    ASSERT_EQ(window.writes.size(), 2 * field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const int x = 10 + static_cast<int>(i % 100);
        const int y = 10 + 2 * static_cast<int>(i / 100);
        // Star i owns writes 2i and 2i + 1. A write dropped or swapped where a batch ends would
        // shift or mix up these pairs.
        const RecordingWindow::Write& plot = window.writes[2 * i];
        const RecordingWindow::Write& erase = window.writes[2 * i + 1];
        EXPECT_EQ(plot.X, x) << i;
        EXPECT_EQ(plot.Y, y + 1) << i;
        EXPECT_NE(plot.Colour, platform::kBlack) << i;
        EXPECT_EQ(erase.X, x) << i;
        EXPECT_EQ(erase.Y, y) << i;
        EXPECT_EQ(erase.Colour, platform::kBlack) << i;
    }
}

TEST_F(StarFieldTest, StarMovingIntoAndOutOfTheCubeRect) {
    const ScreenPoint centre{320, 240};
    // The rectangle has the image's size, 441 - 200 = 241 by 357 - 124 = 233, and is centred on
    // (320, 240). Its corner (200, 124) corresponds to image pixel (0, 0).
    const platform::Rect16 cubeRect{200, 124, 441, 357};
    const auto settings = Flying(640, 480, centre, cubeRect);
    RecordingWindow window(640, 480);
    platform::Canvas image(241, 233);

    Star star = StarAt(centre, 500, 240); // outside the rectangle: on the window
    stars::DrawStarField(&star, 1, settings, image, window);
    EXPECT_NE(window.canvas.Pixel(500, 240), platform::kBlack);

    // Just Location is replaced, so the star keeps the screen position of the last frame, which
    // the next draw needs to find the old pixel. At 100 pixels from the centre it is inside the
    // rectangle but outside the free square.
    star.Location = StarAt(centre, 420, 240).Location; // inside: into the image
    stars::DrawStarField(&star, 1, settings, image, window);
    EXPECT_NE(image.Pixel(420 - 320 + 120, 116), platform::kBlack);
    EXPECT_EQ(window.canvas.Pixel(500, 240), platform::kBlack); // old pixel erased
    // The plot into the image does not pass through the window, so the second write is the erase
    // at (500, 240).
    EXPECT_EQ(window.writes.size(), 2u);

    star.Location = StarAt(centre, 450, 300).Location; // out again: nothing to erase
    stars::DrawStarField(&star, 1, settings, image, window);
    // The old position (420, 240) lies inside the rectangle, so the window gets no erase for it.
    ASSERT_EQ(window.writes.size(), 3u);
    EXPECT_EQ(window.writes[2].X, 450);
    EXPECT_NE(window.writes[2].Colour, platform::kBlack);
}

TEST_F(StarFieldTest, LaterStarsEraseBlackensAnEarlierStarsNewPixel) {
    const ScreenPoint centre{150, 150};
    const auto settings = Flying(300, 300, centre);
    std::vector<Star> field = {StarAt(centre, 10, 10), StarAt(centre, 20, 20)};
    RecordingWindow window(300, 300);
    platform::Canvas image(241, 233);
    stars::DrawStarField(field.data(), 2, settings, image, window);

    field[0].Location = StarAt(centre, 20, 20).Location; // onto the second star's pixel
    field[1].Location = StarAt(centre, 30, 30).Location;
    window.writes.clear();
    stars::DrawStarField(field.data(), 2, settings, image, window);
    // Plot and erase alternate star by star. Erasing all old pixels first and then plotting would
    // leave (20, 20) lit and change the picture.
    ASSERT_EQ(window.writes.size(), 4u);
    EXPECT_EQ(window.writes[0].X, 20); // first star plotted at (20, 20)
    EXPECT_EQ(window.writes[1].X, 10); // its old pixel erased
    EXPECT_EQ(window.writes[2].X, 30);
    EXPECT_EQ(window.writes[3].X, 20); // second star's erase blackens (20, 20)
    EXPECT_EQ(window.writes[3].Colour, platform::kBlack);
    EXPECT_EQ(window.canvas.Pixel(20, 20), platform::kBlack);
}

TEST_F(StarFieldTest, FixedStarTurningBehindTheViewerIsErased) {
    const ScreenPoint centre{150, 150};
    Star star{};
    star.Location = {100.0, 0.0, 512.0};
    star.ColourIndex = 1200;
    // The leading true selects fixed mode, in which the colour comes from the star's own
    // ColourIndex and not from depth and scale.
    stars::PlotSettings settings{true, 0, 0, 0, centre, {120, 116}, {0, 0, 0, 0}, 300, 300, 2.0};
    RecordingWindow window(300, 300);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, settings, image, window);
    ASSERT_EQ(window.writes.size(), 1u);
    EXPECT_EQ(window.writes[0].X, 250);
    EXPECT_EQ(window.writes[0].Colour, cube::ColourRamp[1200]);

    settings.AngleX = 180; // half a turn about X puts the star behind the viewer
    stars::DrawStarField(&star, 1, settings, image, window);
    // The half turn takes Z from 512 to -512, so the projection gives the off-screen position (-1,
    // -1). That is not plotted, but the old pixel at 250 must still be erased.
    EXPECT_EQ(star.ScreenPos.X, -1);
    EXPECT_EQ(star.ScreenPos.Y, -1);
    ASSERT_EQ(window.writes.size(), 2u);
    EXPECT_EQ(window.writes[1].X, 250);
    EXPECT_EQ(window.writes[1].Colour, platform::kBlack);
    // Drawing turns the star for the projection and then back again, so Location returns to its
    // start within rounding error.
    EXPECT_NEAR(star.Location.X, 100.0, 1e-6); // turned back
    EXPECT_NEAR(star.Location.Y, 0.0, 1e-6);
    EXPECT_NEAR(star.Location.Z, 512.0, 1e-6);
}

TEST_F(StarFieldTest, FlyingStarBeyondSixteenBitsIsNotPlotted) {
    const ScreenPoint centre{150, 150};
    Star star{};
    star.Location = {255.0, 10.0, 1.0};
    RecordingWindow window(300, 300);
    platform::Canvas image(241, 233);
    stars::DrawStarField(&star, 1, Flying(300, 300, centre), image, window);
    // 255 * 512 = 130560 pixels to the right cannot be held in 16 bits, so the off-screen mark is
    // stored instead of a truncated column.
    EXPECT_EQ(star.ScreenPos.X, -1);
    EXPECT_TRUE(window.writes.empty());
}

// --- quick paths against the extended-precision arithmetic ---

// The depth colour through the reciprocal, against the quotient in extended precision, for
// every whole depth of fields whose scales make exact ties (250, 500) and near-ties.
TEST_F(StarFieldTest, DepthColourMatchesTheExtendedQuotientAtEveryDepth) {
    const auto reference = [](double z, double scale) {
        const long double q = static_cast<long double>(z) / static_cast<long double>(scale);
        // Written as a negated range test so that NaN, which fails both comparisons, also yields
        // 0.
        if (!(q >= 0 && q <= 1274)) {
            return 0;
        }
        // In the default rounding mode rint sends ties to the even neighbour: 2.5 becomes 2 and
        // 3.5 becomes 4.
        return 1274 - static_cast<int>(std::rint(q));
    };
    for (const std::int16_t count : {1, 2, 3, 37, 200, 250, 333, 500, 750, 999, 1000, 5000}) {
        const double scale = stars::DepthScaleFor(count);
        for (int z = -2; z <= count + 2; ++z) {
            // The half depth is an exact tie for 250 stars, whose scale is 1, and the neighbouring
            // double towards zero falls just to one side of it. Running from -2 to count + 2 also
            // covers depths outside the box.
            for (const double depth : {z + 0.0, z + 0.5, std::nextafter(z + 0.5, 0.0)}) {
                ASSERT_EQ(stars::FlyingColourIndex(depth, scale), reference(depth, scale))
                    << "count " << count << " depth " << depth;
            }
        }
    }
    // These scales strain a reciprocal: 1 / 1e-310 overflows a double and 1 / 1e308 falls below
    // the normal range. The quick path must still agree with the quotient.
    for (const double scale : {0.0, -2.0, 1e-310, 1e308, std::nan("")}) {
        for (const double depth : {1.0, 3.0, 1e300}) {
            EXPECT_EQ(stars::FlyingColourIndex(depth, scale), reference(depth, scale)) << scale;
        }
    }
}

// Fields of every size up to 13 with stars the double path cannot decide (depth 0, behind the
// viewer, half-pixel positions, beyond 16 bits): every position as ProjectStar gives it.
TEST_F(StarFieldTest, FieldPositionsMatchTheSingleStarProjection) {
    const ScreenPoint centre{320, 240};
    // Depths chosen for their quotients: 0.5 at 512 and 0.25 at 256 both give exactly half a
    // pixel, 64 at depth 1 gives 32768, one past the 16-bit limit, and 1e-300 over 1e-300 is an
    // ordinary ratio of 1 despite the tiny depth.
    const std::vector<Point3> locations{
        {10, 20, 512},     {0.5, -0.5, 512},   {1, 1, 0},          {3, 4, -1},     {255, 0, 1},
        {-7, 9, 1024},     {1e300, 1, 1e-300}, {5.25, 3, 2048},    {-100, 100, 3}, {64, 0, 1},
        {0.25, 0.75, 256}, {-64.5, 0, 128},    {1e-300, 0, 1e-300}};
    // Each length takes the first n locations, so every location is once the last star of a field,
    // and undecidable stars share a field with ordinary ones.
    for (std::size_t n = 1; n <= locations.size(); ++n) {
        std::vector<Star> field(n, Star{});
        for (std::size_t i = 0; i < n; ++i) {
            field[i].Location = locations[i];
        }
        platform::Canvas image(241, 233);
        RecordingWindow window(640, 480);
        stars::DrawStarField(field.data(), static_cast<std::int16_t>(n), Flying(640, 480, centre),
                             image, window);
        for (std::size_t i = 0; i < n; ++i) {
            // The expected position is computed from the untouched list, not from the stars that
            // were drawn.
            const ScreenPoint expected = stars::ProjectStar(locations[i], centre);
            EXPECT_EQ(field[i].ScreenPos.X, expected.X) << n << " " << i;
            EXPECT_EQ(field[i].ScreenPos.Y, expected.Y) << n << " " << i;
        }
    }
}

} // namespace
