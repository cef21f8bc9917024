/*
 * Checks that turning a layer by geometry and turning it by swapping colours agree. A quarter turn
 * is ninety one-degree steps that move corners, after which the colours are permuted and the
 * corners put back at rest, so rounding does not build up from one move to the next. The tests
 * take the two halves apart, first TurnStep, then ShiftRingColours and RotateFaceColours, and then
 * run them together through the phase and move counters. Places and corners to compare with have
 * to be captured while the cube is still at rest.
 */
#include "CubeTestSupport.h"
#include "cube/Turns.h"

#include <gtest/gtest.h>

#include <string>

#include <cmath>

namespace {

using namespace cube;
using namespace cube::testkit;

class TurnsTest : public ::testing::Test {
protected:
    void SetUp() override { InitCube(); }
};

// Every facelet a different colour, so that a permutation shows in full.
Colouring DistinctColours() {
    Colouring colours{};
    for (int n = 0; n < 54; ++n) {
        colours[n] = static_cast<std::int16_t>(100 * (n / 9) + n % 9);
    }
    return colours;
}

// Reads the corners as they stand, so it must be called before any step or spin. Each facelet is
// copied first, which leaves the centroids in Faces untouched.
std::array<Point3, 54> CanonicalCentroids() {
    std::array<Point3, 54> centroids{};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            Facelet facelet = Faces[f].Facelets[i];
            FaceletCentroid(facelet);
            centroids[9 * f + i] = facelet.Centroid;
        }
    }
    return centroids;
}

// Index of the canonical place the facelet's centroid lies on, or -1.
int PlaceOfCentroid(const Facelet& facelet, const std::array<Point3, 54>& places) {
    // The centroid is recomputed from the corners on a copy, so the answer does not depend on
    // whether the stored one is up to date.
    Facelet copy = facelet;
    FaceletCentroid(copy);
    for (int p = 0; p < 54; ++p) {
        // The nearest two places, on either side of a cube edge, are about 14.1 apart, so this
        // tolerance absorbs rounding and can match at most one.
        if (Distance(copy.Centroid, places[p]) < 1e-6) {
            return p;
        }
    }
    return -1;
}

bool OnCanonicalPlaces(const std::array<Point3, 54>& places) {
    for (const CubeFace& face : Faces) {
        for (const Facelet& facelet : face.Facelets) {
            if (PlaceOfCentroid(facelet, places) < 0) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(TurnsTest, FirstQuarterTurnOfFaceZero) {
    const Colouring initial = CurrentColouring();
    std::int16_t phase = 0;
    std::int16_t move = 0;
    for (int tick = 0; tick < 90; ++tick) {
        RunLayerStep(phase, move);
    }
    EXPECT_EQ(phase, 90);
    EXPECT_EQ(move, 1);

    // Face 0 has a single colour, so its own turn does not show; only the ring does. The values
    // are the bases 255 * f - 1 of the source faces: 1 takes 1274 from 5, 2 takes 254 from 1, 4
    // takes 509 from 2, and 5 takes 1019 from 4.
    Colouring expected = initial;
    for (const int i : {6, 7, 8}) {
        expected[9 * 1 + i] = 1274;
        expected[9 * 4 + i] = 509;
    }
    for (const int i : {0, 3, 6}) {
        expected[9 * 2 + i] = 254;
        expected[9 * 5 + i] = 1019;
    }
    EXPECT_EQ(CurrentColouring(), expected);
}

class MoveTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { InitCube(); }
};

// The colour permutations of a move give every place the colour of the facelet that ninety
// one-degree steps carry onto it.
TEST_P(MoveTest, PermutationsReproduceTheQuarterTurn) {
    const int m = GetParam();
    const MoveRow row = MoveTable[m];
    const Colouring before = DistinctColours();
    SetColouring(before);
    const std::array<Point3, 54> places = CanonicalCentroids();
    const CornerSet canonical = CurrentCorners();

    // These steps move corners only. The colours stay with their facelets, so the place where a
    // facelet lands is the place that must show its colour after the permutation.
    for (int step = 0; step < 90; ++step) {
        TurnStep(*FaceTable[m], row.TurnType);
    }
    Colouring expected{};
    std::array<int, 54> hits{};
    int moved = 0;
    for (int n = 0; n < 54; ++n) {
        const int place = PlaceOfCentroid(Faces[n / 9].Facelets[n % 9], places);
        ASSERT_GE(place, 0) << "facelet " << n << " left the surface grid";
        expected[place] = before[n];
        // With 54 facelets and 54 places, one hit on each place means that the landing is a true
        // permutation and no element of expected is left unset.
        ++hits[place];
        moved += place != n;
    }
    for (int p = 0; p < 54; ++p) {
        ASSERT_EQ(hits[p], 1) << p;
    }
    EXPECT_EQ(moved, 20); // the layer's 21 facelets less its centre

    // No rebuild is called for here: the colour rules themselves put the corners back, which the
    // last check of this test relies on.
    ShiftRingColours(*FaceTable[m], row.RingDir);
    RotateFaceColours(*FaceTable[m], row.FaceDir);
    EXPECT_EQ(CurrentColouring(), expected);
    EXPECT_TRUE(SameCorners(CurrentCorners(), canonical));
}

INSTANTIATE_TEST_SUITE_P(AllMoves, MoveTest, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Move" + std::to_string(info.param);
                         });

TEST_F(TurnsTest, RingRulesAreInverseAndHaveOrderFour) {
    const Colouring initial = DistinctColours();
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        SetColouring(initial);
        ShiftRingColours(Faces[f], 1);
        const Colouring shifted = CurrentColouring();
        EXPECT_NE(shifted, initial);
        // Directions 1 and 2 are tried in both orders, since each has to undo the other.
        ShiftRingColours(Faces[f], 2);
        EXPECT_EQ(CurrentColouring(), initial);
        ShiftRingColours(Faces[f], 2);
        ShiftRingColours(Faces[f], 1);
        EXPECT_EQ(CurrentColouring(), initial);

        // Direction 0 is included as well: it too must return after four shifts and not before, so
        // it does not stand for leaving the ring alone.
        for (const std::int16_t dir : {1, 2, 0}) {
            SetColouring(initial);
            for (int k = 1; k <= 4; ++k) {
                ShiftRingColours(Faces[f], dir);
                EXPECT_EQ(CurrentColouring() == initial, k == 4) << dir << " x" << k;
            }
        }
        // Only the ring's twelve facelets change.
        SetColouring(initial);
        ShiftRingColours(Faces[f], 1);
        const Colouring after = CurrentColouring();
        int changed = 0;
        for (int n = 0; n < 54; ++n) {
            // Colours are distinct, so a count of 12 means that every ring facelet received a
            // colour from elsewhere and nothing outside the ring was written.
            changed += after[n] != initial[n];
        }
        EXPECT_EQ(changed, 12);
    }
}

TEST_F(TurnsTest, FaceRulesAreInverseAndKeepTheCentre) {
    const Colouring initial = DistinctColours();
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        SetColouring(initial);
        RotateFaceColours(Faces[f], 1);
        const Colouring turned = CurrentColouring();
        EXPECT_EQ(turned[9 * f + 4], initial[9 * f + 4]);
        for (int n = 0; n < 54; ++n) {
            if (n / 9 != f) {
                EXPECT_EQ(turned[n], initial[n]);
            } else if (n % 9 != 4) {
                // All eight outer facelets must change; only the centre keeps its colour under a
                // quarter turn.
                EXPECT_NE(turned[n], initial[n]);
            }
        }
        RotateFaceColours(Faces[f], 2);
        EXPECT_EQ(CurrentColouring(), initial);

        for (int k = 1; k <= 4; ++k) {
            RotateFaceColours(Faces[f], 2);
            EXPECT_EQ(CurrentColouring() == initial, k == 4) << k;
        }
    }
}

// Each of the two rules is tried separately on a disturbed cube, so neither can depend on the
// other to restore the corners.
TEST_F(TurnsTest, ColourRulesResetTheGeometry) {
    const CornerSet canonical = CurrentCorners();
    for (int step = 0; step < 45; ++step) {
        TurnStep(Faces[3], 3);
        RotateCube(10, 20, 30);
    }
    ShiftRingColours(Faces[3], 2);
    EXPECT_TRUE(SameCorners(CurrentCorners(), canonical));
    TurnStep(Faces[1], 5);
    RotateCube(1, 2, 3);
    RotateFaceColours(Faces[1], 1);
    EXPECT_TRUE(SameCorners(CurrentCorners(), canonical));
}

TEST_F(TurnsTest, TypesOutsideOneToSixMoveNothing) {
    const CornerSet canonical = CurrentCorners();
    // Takes in both neighbours of the valid range and both ends of the 16-bit type.
    for (const std::int16_t type : {0, 7, -1, 8, 100, -32768, 32767}) {
        for (CubeFace& face : Faces) {
            TurnStep(face, type);
        }
        EXPECT_TRUE(SameCorners(CurrentCorners(), canonical)) << type;
    }
}

TEST_F(TurnsTest, EachTypeTurnsOnlyTheLayerAndItsOppositeUndoesIt) {
    const CornerSet canonical = CurrentCorners();
    for (int f = 0; f < 6; ++f) {
        for (std::int16_t type = 1; type <= 6; ++type) {
            SCOPED_TRACE(::testing::Message() << "face " << f << " type " << type);
            // Undoing a step leaves rounding residue, and the count below uses exact comparison,
            // so each pass needs freshly built corners.
            BuildCubeGeometry();
            TurnStep(Faces[f], type);
            const CornerSet turned = CurrentCorners();
            int moved = 0;
            for (int n = 0; n < 54; ++n) {
                bool same = true;
                for (int k = 0; k < 4; ++k) {
                    same = same && Equal(turned[n / 9][n % 9][k], canonical[n / 9][n % 9][k]);
                }
                moved += !same;
            }
            // Here the count is 21, not 20 as for a full move, because it looks at corners: the
            // centre facelet's corners move even when its centroid does not.
            EXPECT_EQ(moved, 21);
            // The types pair up as 1 and 2, 3 and 4, 5 and 6, so type 5 is undone by 6 and type 6
            // by 5.
            const std::int16_t opposite = type % 2 == 1 ? type + 1 : type - 1;
            TurnStep(Faces[f], opposite);
            EXPECT_LT(MaxCornerDistance(CurrentCorners(), canonical), 1e-9);
        }
    }
}

TEST_F(TurnsTest, PhaseAndMoveAdvance) {
    std::int16_t phase = 0;
    std::int16_t move = 0;
    for (int tick = 1; tick <= 2 * 540; ++tick) {
        RunLayerStep(phase, move);
        // The phase runs from 1 to 90 and is not reset to 0: tick 90 leaves 90 and tick 91 leaves
        // 1. The move advances in the same call that reaches 90, so tick 90 already gives move 1
        // and tick 540 wraps it to 0.
        EXPECT_EQ(phase, (tick - 1) % 90 + 1);
        EXPECT_EQ(move, (tick / 90) % 6);
    }
    // A phase left above 90 starts again at 1.
    phase = 91;
    BeginLayerStep(phase, move);
    EXPECT_EQ(phase, 1);
    EXPECT_EQ(move, 0);
}

// The six-move cycle as the saver runs it; spin angles advance by the given speeds, as the
// saver's tick does, and are undone after the frame.
struct CycleCase {
    const char* Name;
    std::int16_t SpeedX;
    std::int16_t SpeedY;
    std::int16_t SpeedZ;
    bool Spin;
};

std::ostream& operator<<(std::ostream& out, const CycleCase& c) {
    return out << c.Name;
}

class CycleTest : public ::testing::TestWithParam<CycleCase> {
protected:
    void SetUp() override { InitCube(); }
};

TEST_P(CycleTest, ColouringReturnsAfter504QuarterTurnsWithCanonicalCorners) {
    const CycleCase& c = GetParam();
    const Colouring initial = CurrentColouring();
    const CornerSet canonical = CurrentCorners();
    const std::array<Point3, 54> places = CanonicalCentroids();
    std::int16_t phase = 0;
    std::int16_t move = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    int firstReturn = 0;
    int quarterTurns = 0;
    bool cornersCanonical = true;
    bool cornersNearCube = true;
    // 504 quarter turns are 84 rounds of the six moves, or 45360 ticks, so the move counter must
    // end at 0.
    while (quarterTurns < 504) {
        BeginLayerStep(phase, move);
        if (c.Spin) {
            x = AdvanceAngle(x, c.SpeedX);
            y = AdvanceAngle(y, c.SpeedY);
            z = AdvanceAngle(z, c.SpeedZ);
            // The spin is applied and undone between the two halves of the layer step, so
            // EndLayerStep meets the layer as BeginLayerStep left it, apart from rounding.
            RotateCube(x, y, z);
            UnspinCube(x, y, z);
            // Only at this point is the layer a full quarter turn on with its corners not yet
            // reset; after EndLayerStep the check would pass trivially.
            if (phase == 90) {
                // A quarter turn on, every facelet lies on some canonical place.
                cornersNearCube = cornersNearCube && OnCanonicalPlaces(places);
            }
        }
        EndLayerStep(phase, move);
        if (phase == 90) {
            ++quarterTurns;
            cornersCanonical = cornersCanonical && SameCorners(CurrentCorners(), canonical);
            // Records the first return only, so an earlier repeat of the starting pattern would
            // make the comparison with 504 fail.
            if (firstReturn == 0 && CurrentColouring() == initial) {
                firstReturn = quarterTurns;
            }
        }
    }
    EXPECT_EQ(firstReturn, 504);
    EXPECT_TRUE(cornersCanonical);
    EXPECT_TRUE(cornersNearCube);
    EXPECT_EQ(move, 0);
    EXPECT_EQ(CurrentColouring(), initial);
}

INSTANTIATE_TEST_SUITE_P(Saver, CycleTest,
                         ::testing::Values(CycleCase{"still", 0, 0, 0, false},
                                           CycleCase{"spinning", 3, -7, 10, true},
                                           CycleCase{"zeroSpeeds", 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
