// The saver's tick: turn phase and move cycle, the spin angles and their wrap, the undo.

#include "cube/Projection.h"
#include "cube/Turns.h"
#include "display/Facelet.h"
#include "test_main_fixture.h"

#include <cmath>
#include <vector>

namespace {

using saver_test::SaverTest;

class LoopTest : public SaverTest {};

TEST_F(LoopTest, PhaseAndMoveFollowTheQuarterTurnCycle) {
    struct Case {
        int ticks;
        int phase;
        int move;
    };
    const std::vector<Case> cases{{1, 1, 0},    {89, 89, 0},  {90, 90, 1},
                                  {91, 1, 1},   {180, 90, 2}, {450, 90, 5},
                                  {539, 89, 5}, {540, 90, 0}, {541, 1, 0}};
    int done = 0;
    for (const Case& c : cases) {
        Tick(c.ticks - done);
        done = c.ticks;
        EXPECT_EQ(display::TurnPhase, c.phase) << "after tick " << c.ticks;
        EXPECT_EQ(display::MoveIndex, c.move) << "after tick " << c.ticks;
    }
}

TEST_F(LoopTest, SpeedSevenRunsUpAndWrapsToZero) {
    SetSpeeds(7, 0, -7);
    std::vector<int> x;
    std::vector<int> z;
    for (int i = 0; i < 53; ++i) {
        Tick();
        x.push_back(display::CubeAngles.X);
        z.push_back(display::CubeAngles.Z);
    }
    // 7, 14, ..., 357, 0, 7
    EXPECT_EQ(x[0], 7);
    EXPECT_EQ(x[50], 357);
    EXPECT_EQ(x[51], 0);
    EXPECT_EQ(x[52], 7);
    // 359, 352, ..., 2, 359
    EXPECT_EQ(z[0], 359);
    EXPECT_EQ(z[1], 352);
    EXPECT_EQ(z[51], 2);
    EXPECT_EQ(z[52], 359);
    EXPECT_EQ(display::CubeAngles.Y, 0);
}

// Each tick spins the cube to its angles and back: the corners it leaves must be those of the
// layer turns alone, also on the ticks where an angle is 0 and the undo turns by 360.
TEST_F(LoopTest, SpinIsUndoneEveryTickIncludingAtZero) {
    std::vector<cube::Point3> still;
    SetSpeeds(0, 0, 0);
    Tick(3);
    for (const cube::CubeFace& face : cube::Faces) {
        for (const cube::Facelet& facelet : face.Facelets) {
            still.insert(still.end(), facelet.Corners.begin(), facelet.Corners.end());
        }
    }

    display::InitSaverModel();
    display::CubeAngles = {358, 359, 357};
    SetSpeeds(1, 1, 3);
    Tick(3);
    EXPECT_EQ(display::CubeAngles.X, 1); // 359, then 0 (undone with 360), then 1
    EXPECT_EQ(display::CubeAngles.Y, 2);
    EXPECT_EQ(display::CubeAngles.Z, 6); // 357 + 3 wraps to 0, then 3, 6
    std::size_t i = 0;
    double worst = 0;
    for (const cube::CubeFace& face : cube::Faces) {
        for (const cube::Facelet& facelet : face.Facelets) {
            for (const cube::Point3& p : facelet.Corners) {
                worst = std::max({worst, std::abs(p.X - still[i].X), std::abs(p.Y - still[i].Y),
                                  std::abs(p.Z - still[i].Z)});
                ++i;
            }
        }
    }
    EXPECT_LT(worst, 1e-6);
}

TEST_F(LoopTest, ZeroSpeedsStillTurnTheLayers) {
    SetSpeeds(0, 0, 0);
    Tick(45);
    EXPECT_EQ(display::CubeAngles.X, 0);
    EXPECT_EQ(display::CubeAngles.Y, 0);
    EXPECT_EQ(display::CubeAngles.Z, 0);
    // Face 0's layer has turned 45 degrees about Z: its facelet 0 corner 0 (-32, 32, -32).
    const cube::Point3 corner = cube::Faces[0].Facelets[0].Corners[0];
    const double angle = 45.0 * M_PI / 180.0;
    EXPECT_NEAR(corner.X, -32 * std::cos(angle) - 32 * std::sin(angle), 1e-6);
    EXPECT_NEAR(corner.Y, -32 * std::sin(angle) + 32 * std::cos(angle), 1e-6);
    EXPECT_NEAR(corner.Z, -32, 1e-6);
    // A facelet outside that layer has not moved, but for the undo's rounding.
    EXPECT_NEAR(cube::Faces[3].Facelets[4].Corners[0].X, -10, 1e-6);
}

TEST_F(LoopTest, QuarterTurnEndsOnCanonicalGeometryWithPermutedColours) {
    SetSpeeds(3, -2, 5);
    Tick(90);
    EXPECT_EQ(cube::Faces[0].Facelets[0].Corners[0].X, -32);
    EXPECT_EQ(cube::Faces[0].Facelets[0].Corners[0].Y, 32);
    EXPECT_EQ(cube::Faces[0].Facelets[0].Corners[0].Z, -32);
    // The first quarter turn (face 0) moves face 5's colour onto face 1's bottom row.
    for (int i : {6, 7, 8}) {
        EXPECT_EQ(cube::Faces[1].Facelets[i].ColourBase, 1274);
    }
}

TEST_F(LoopTest, TimerAsksForOneMillisecondAtTheOldGranularity) {
    EXPECT_FALSE(display::Form1->Timer1->Enabled());
    EXPECT_EQ(display::Form1->Timer1->TickInterval(), 55);
}

TEST_F(LoopTest, CreationSetsTheSharedTables) {
    EXPECT_EQ(display::CubeCentre.X, 120);
    EXPECT_EQ(display::CubeCentre.Y, 116);
    EXPECT_EQ(display::EyePoint.Z, -256.0);
    EXPECT_EQ(display::ProjScale, 1.0);
    EXPECT_EQ(cube::ColourRamp[255], 0x0000FFu);
    EXPECT_EQ(cube::TrigTable[0].Cosine, 1.0);
    EXPECT_EQ(display::StartCursorPos.X, 100); // the fixed cursor of the fixture
    EXPECT_EQ(display::TurnPhase, 0);
    EXPECT_EQ(display::MoveIndex, 0);
}

} // namespace
