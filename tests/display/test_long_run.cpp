// The saver's tick over a long run, headless: after every quarter turn the geometry is exactly
// canonical again, whatever the spin and the stars did in between, and the colouring comes
// back to its start after 84 full cycles of six moves (504 quarter turns) and at no earlier
// quarter turn.

#include "test_main_fixture.h"

#include "cube/Geometry.h"
#include "stars/StarField.h"

#include <array>
#include <cstdint>

namespace {

// A copy of the corners of all 54 facelets, flattened so that facelet i of face f sits at 9 * f +
// i: face 2, facelet 4 is entry 22.
struct Corners {
    std::array<std::array<cube::Point3, 4>, 54> Points;
};

Corners TakeCorners() {
    Corners corners{};
    for (std::size_t f = 0; f < cube::Faces.size(); ++f) {
        for (std::size_t i = 0; i < 9; ++i) {
            corners.Points[9 * f + i] = cube::Faces[f].Facelets[i].Corners;
        }
    }
    return corners;
}

// Uses the same 9 * f + i order as TakeCorners, and returns a copy, so a snapshot taken at the
// start keeps its values while later ticks permute the faces.
std::array<std::int16_t, 54> TakeColours() {
    std::array<std::int16_t, 54> colours{};
    for (std::size_t f = 0; f < cube::Faces.size(); ++f) {
        for (std::size_t i = 0; i < 9; ++i) {
            colours[9 * f + i] = cube::Faces[f].Facelets[i].ColourBase;
        }
    }
    return colours;
}

// Index of the first corner coordinate that differs, or -1.
int FirstDifference(const Corners& a, const Corners& b) {
    for (std::size_t n = 0; n < a.Points.size(); ++n) {
        for (std::size_t c = 0; c < 4; ++c) {
            const cube::Point3& p = a.Points[n][c];
            const cube::Point3& q = b.Points[n][c];
            // Compared exactly, with no tolerance, so even a rounding error left over from a turn
            // counts as a difference.
            if (p.X != q.X || p.Y != q.Y || p.Z != q.Z) {
                // Dividing by 4 undoes the index: 93 is corner 1 of entry 23, which is face 2,
                // facelet 5.
                return static_cast<int>(4 * n + c);
            }
        }
    }
    return -1;
}

struct LongRun {
    const char* Name;
    bool Fixed;
    int Cycles;
};

class LongRunTest : public saver_test::SaverTest, public ::testing::WithParamInterface<LongRun> {
protected:
    // The test calls FormShow directly, so the matching close and hide handlers are called
    // directly too. This also runs when an ASSERT ends the test early.
    void TearDown() override {
        display::Form1->FormClose();
        display::Form1->FormHide();
    }
};

TEST_P(LongRunTest, EveryQuarterTurnEndsCanonicalAndTheColouringReturnsOnlyAtTheEnd) {
    const LongRun run = GetParam();
    constexpr int kTicksPerQuarterTurn = 90;
    constexpr int kQuarterTurnsPerCycle = 6;
    constexpr int kCyclesToReturn = 84;

    // Both baselines must be taken before the first tick, while the model is as the fixture's
    // SetUp left it.
    const Corners canonical = TakeCorners();
    const std::array<std::int16_t, 54> startColours = TakeColours();

    options::TConfig& config = *options::Config;
    config.StarBox->SetChecked(true);
    config.FixedBox->SetChecked(run.Fixed);
    config.BackBox->SetChecked(false);
    config.StarBar->SetPosition(999);
    config.SpeedBar->SetPosition(10);
    config.RotBox->SetItemIndex(2);
    SetSpeeds(3, -7, 10);
    display::TForm1& form = *display::Form1;
    form.FormShow();
    form.Timer1->SetEnabled(false); // the ticks are the test's to drive
    ASSERT_NE(stars::StarArray, nullptr);
    ASSERT_EQ(stars::StarCount, 999);

    const int quarterTurns = run.Cycles * kQuarterTurnsPerCycle;
    int earlyReturns = 0;
    int firstEarlyReturn = -1;
    for (int q = 1; q <= quarterTurns; ++q) {
        Tick(kTicksPerQuarterTurn);
        // The phase rests at 90 when a turn ends, not at 0, while MoveIndex has already advanced:
        // after turn 6 it is 0 again.
        ASSERT_EQ(display::TurnPhase, kTicksPerQuarterTurn) << "quarter turn " << q;
        ASSERT_EQ(display::MoveIndex, q % kQuarterTurnsPerCycle) << "quarter turn " << q;
        const int difference = FirstDifference(TakeCorners(), canonical);
        ASSERT_EQ(difference, -1) << "corner " << difference << " after quarter turn " << q;
        // The bound leaves out turn 504, where the return is expected. The 14-cycle run stops at
        // turn 84, so there every turn is checked.
        if (q < kCyclesToReturn * kQuarterTurnsPerCycle && TakeColours() == startColours) {
            ++earlyReturns;
            if (firstEarlyReturn < 0) {
                firstEarlyReturn = q;
            }
        }
    }
    // Returns are counted rather than asserted in the loop, so the run goes on and the message can
    // name the first one.
    EXPECT_EQ(earlyReturns, 0) << "the colouring was back after quarter turn " << firstEarlyReturn;
    if (run.Cycles == kCyclesToReturn) {
        EXPECT_EQ(TakeColours(), startColours);
    } else {
        EXPECT_NE(TakeColours(), startColours);
    }
}

// 84 cycles make 504 quarter turns, or 45,360 ticks; 14 cycles make 84, or 7,560 ticks, and must
// end on a different colouring.
INSTANTIATE_TEST_SUITE_P(Stars, LongRunTest,
                         ::testing::Values(LongRun{"Flying999", false, 84},
                                           LongRun{"Fixed999", true, 14}),
                         [](const ::testing::TestParamInfo<LongRun>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
