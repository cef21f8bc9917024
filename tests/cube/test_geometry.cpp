/*
 * Checks the resting cube, the ring of facelets around each face, the back-to-front drawing order
 * and what a rebuild of the geometry restores. The fixture sets up the global model before each
 * test, so a test may spin it, recolour it or reverse DrawList without affecting the next. Most
 * checks identify a facelet by its address in Faces, through PlaceOf, because DrawList and the
 * rings hold pointers. Spins go through RotateCube, and SortDrawList has to follow before the
 * drawing order is read again.
 */
#include "CubeTestSupport.h"
#include "platform/rtl/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace cube;
using namespace cube::testkit;

class GeometryTest : public ::testing::Test {
protected:
    void SetUp() override { InitCube(); }
};

// Centroid coordinate along the axis perpendicular to face f.
double Perpendicular(const Point3& p, int f) {
    // Opposite faces f and f + 3 share an axis: 0 and 3 lie across Z, 1 and 4 across Y, 2 and 5
    // across X. The result is signed, so callers take the absolute value or multiply by the face's
    // side.
    switch (f % 3) {
    case 0:
        return p.Z;
    case 1:
        return p.Y;
    default:
        return p.X;
    }
}

// Finds the face and index by address, not by position, so the answer stays the same however the
// cube is turned. A pointer that is not into Faces, null included, gives {-1, -1}.
std::pair<int, int> PlaceOf(const Facelet* facelet) {
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            if (&Faces[f].Facelets[i] == facelet) {
                return {f, i};
            }
        }
    }
    return {-1, -1};
}

struct CornerExample {
    int Face;
    int Facelet;
    std::array<Point3, 4> Corners;
};

// One facelet from each face, with the corners in stored order, so a change of starting corner or
// winding fails here even if the square itself is unmoved.
TEST_F(GeometryTest, CanonicalCornersOfTheExamples) {
    const CornerExample examples[] = {
        {0, 0, {{{-32, 32, -32}, {-12, 32, -32}, {-12, 12, -32}, {-32, 12, -32}}}},
        {1, 0, {{{-32, -32, 12}, {-12, -32, 12}, {-12, -32, 32}, {-32, -32, 32}}}},
        {2, 5, {{{32, 10, 12}, {32, 10, 32}, {32, -10, 32}, {32, -10, 12}}}},
        {3, 0, {{{-32, 12, 32}, {-12, 12, 32}, {-12, 32, 32}, {-32, 32, 32}}}},
        {4, 8, {{{12, 32, -12}, {32, 32, -12}, {32, 32, -32}, {12, 32, -32}}}},
        {5, 7, {{{-32, -32, -10}, {-32, -32, 10}, {-32, -12, 10}, {-32, -12, -10}}}},
    };
    for (const CornerExample& e : examples) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(::testing::Message() << e.Face << ":" << e.Facelet << " corner " << k);
            EXPECT_TRUE(Equal(Faces[e.Face].Facelets[e.Facelet].Corners[k], e.Corners[k]));
        }
    }
}

TEST_F(GeometryTest, EveryFaceletIsAnOutwardWound20By20Square) {
    std::set<std::tuple<double, double, double>> centroids;
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(::testing::Message() << f << ":" << i);
            const Facelet& facelet = Faces[f].Facelets[i];
            const auto& c = facelet.Corners;
            for (int k = 0; k < 4; ++k) {
                EXPECT_DOUBLE_EQ(Distance(c[k], c[(k + 1) % 4]), 20.0);
                EXPECT_EQ(std::abs(Perpendicular(c[k], f)), 32.0);
            }
            // The cross product of the first edge and the diagonal is perpendicular to the square
            // and 20 * 20 = 400 long. Its dot product with the centroid is +400 * 32 only if it
            // points away from the cube's middle; inward winding would give the negative. For
            // facelet 0 of face 0, u = (20, 0, 0) and v = (20, -20, 0) give (0, 0, -400), and with
            // the centroid's Z of -32 the product is 12800.
            const Point3 u{c[1].X - c[0].X, c[1].Y - c[0].Y, c[1].Z - c[0].Z};
            const Point3 v{c[2].X - c[0].X, c[2].Y - c[0].Y, c[2].Z - c[0].Z};
            const Point3 normal{u.Y * v.Z - u.Z * v.Y, u.Z * v.X - u.X * v.Z,
                                u.X * v.Y - u.Y * v.X};
            const Point3& centre = facelet.Centroid;
            EXPECT_EQ(normal.X * centre.X + normal.Y * centre.Y + normal.Z * centre.Z,
                      400.0 * 32.0);
            centroids.insert({centre.X, centre.Y, centre.Z});
        }
    }
    // Together with the size and plane checks, distinct centroids show that no two facelets were
    // built on the same spot.
    EXPECT_EQ(centroids.size(), 54u);
}

TEST_F(GeometryTest, OppositeFacesAndTheViewerSide) {
    // Face 0 faces the viewer at negative Z; opposite faces are f and f + 3.
    for (int f = 0; f < 3; ++f) {
        const Point3& near = Faces[f].Facelets[4].Centroid;
        const Point3& far = Faces[f + 3].Facelets[4].Centroid;
        EXPECT_TRUE(Equal(far, {-near.X, -near.Y, -near.Z}));
    }
    EXPECT_EQ(Faces[0].Facelets[4].Centroid.Z, -32.0);
}

TEST_F(GeometryTest, Centroids) {
    const Point3 centres[] = {{0, 0, -32}, {0, -32, 0}, {32, 0, 0},
                              {0, 0, 32},  {0, 32, 0},  {-32, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_TRUE(Equal(Faces[f].Facelets[4].Centroid, centres[f])) << f;
    }
    EXPECT_TRUE(Equal(Faces[0].Facelets[0].Centroid, {-22, 22, -32}));

    // Four points that form no square show that the centroid is the plain mean of the corners: the
    // sums are (4, 8, -4), and a quarter of each gives (1, 2, -1).
    Facelet facelet{};
    facelet.Corners = {{{1, 2, 3}, {3, 2, 1}, {0, 0, 0}, {0, 4, -8}}};
    FaceletCentroid(facelet);
    EXPECT_TRUE(Equal(facelet.Centroid, {1, 2, -1}));
}

TEST_F(GeometryTest, FaceAndRingAreTheOuterLayer) {
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        std::set<const Facelet*> layer;
        for (const Facelet& facelet : Faces[f].Facelets) {
            layer.insert(&facelet);
        }
        // The set already holds the nine face facelets, so an insertion fails both for a ring slot
        // on the face itself and for one listed twice. On success the layer has 9 + 12 = 21
        // members.
        for (const Facelet* facelet : Faces[f].Ring) {
            EXPECT_TRUE(layer.insert(facelet).second) << "ring slot repeats or is on the face";
        }
        std::set<const Facelet*> band;
        // Faces 0, 1 and 5 lie at -32 on their axis, the others at +32. Multiplying by the side
        // makes the distance positive towards face f, so one range serves all six.
        const double side = f == 0 || f == 1 || f == 5 ? -1 : 1;
        for (const CubeFace& face : Faces) {
            for (const Facelet& facelet : face.Facelets) {
                const double d = side * Perpendicular(facelet.Centroid, f);
                // Seen along the axis, the face's own centroids are at 32 and those of the
                // neighbours at 22, 0 and -22, so this range takes the face and the nearest row of
                // each neighbour.
                if (d >= 12 && d <= 32) {
                    band.insert(&facelet);
                }
            }
        }
        EXPECT_EQ(layer, band);

        // Each group is one row or column of one neighbour; groups 0/1 and 2/3 are opposite.
        int groupFace[4];
        for (int k = 0; k < 4; ++k) {
            groupFace[k] = PlaceOf(Faces[f].Ring[3 * k]).first;
            for (int g = 1; g < 3; ++g) {
                EXPECT_EQ(PlaceOf(Faces[f].Ring[3 * k + g]).first, groupFace[k]);
            }
        }
        EXPECT_EQ(std::abs(groupFace[0] - groupFace[1]), 3);
        EXPECT_EQ(std::abs(groupFace[2] - groupFace[3]), 3);
    }
}

TEST_F(GeometryTest, FaceColours) {
    const Colouring colours = CurrentColouring();
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            // The base is one below the start of the face's colour range, so face 0 holds -1 and
            // face 5 holds 1274; the field therefore has to be signed.
            EXPECT_EQ(colours[9 * f + i], 255 * f - 1);
        }
    }
}

TEST_F(GeometryTest, FaceTableAndFaceIndex) {
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(FaceTable[f], &Faces[f]);
        EXPECT_EQ(FaceIndex(Faces[f]), f);
    }
}

std::vector<std::pair<int, int>> CurrentDrawOrder() {
    std::vector<std::pair<int, int>> order;
    for (const Facelet* facelet : DrawList) {
        order.push_back(PlaceOf(facelet));
    }
    return order;
}

TEST_F(GeometryTest, InitialDrawOrder) {
    for (int n = 0; n < 54; ++n) {
        EXPECT_EQ(DrawList[n], &Faces[n / 9].Facelets[n % 9]);
    }
    // Sorting puts the largest centroid Z first, which is the far side. Face 3 at 32 leads, then
    // come the three bands of twelve at 22, 0 and -22, and face 0 at -32 is last. Within a band
    // the face-by-face order of the unsorted list survives, because equal depths are not swapped.
    SortDrawList();
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < 9; ++i) {
        expected.push_back({3, i});
    }
    const std::vector<std::pair<int, int>> middle = {
        {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 5}, {2, 8}, {4, 0}, {4, 1}, {4, 2},
        {5, 2}, {5, 5}, {5, 8}, {1, 3}, {1, 4}, {1, 5}, {2, 1}, {2, 4}, {2, 7},
        {4, 3}, {4, 4}, {4, 5}, {5, 1}, {5, 4}, {5, 7}, {1, 6}, {1, 7}, {1, 8},
        {2, 0}, {2, 3}, {2, 6}, {4, 6}, {4, 7}, {4, 8}, {5, 0}, {5, 3}, {5, 6}};
    expected.insert(expected.end(), middle.begin(), middle.end());
    for (int i = 0; i < 9; ++i) {
        expected.push_back({0, i});
    }
    EXPECT_EQ(CurrentDrawOrder(), expected);
}

TEST_F(GeometryTest, EqualDepthsKeepThePreviousOrder) {
    std::reverse(DrawList.begin(), DrawList.end());
    SortDrawList();
    const auto order = CurrentDrawOrder();
    // Reversed within face 3 and face 0, the bands in reversed face-major order.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(order[i], std::make_pair(3, 8 - i));
        EXPECT_EQ(order[45 + i], std::make_pair(0, 8 - i));
    }
    // The band at depth 22 fills positions 9 to 20. With the list reversed beforehand it begins
    // with its last member, facelet 8 of face 5, and ends with its first, facelet 0 of face 1.
    EXPECT_EQ(order[9], std::make_pair(5, 8));
    EXPECT_EQ(order[20], std::make_pair(1, 0));
}

TEST_F(GeometryTest, HalfTurnAboutYPutsFaceZeroAtTheBack) {
    // The third angle is the turn about Y. A half turn negates Z, so face 0 goes from -32 to 32
    // and must now be drawn first.
    RotateCube(0, 0, 180);
    SortDrawList();
    for (int n = 0; n < 9; ++n) {
        EXPECT_EQ(PlaceOf(DrawList[n]).first, 0) << n;
        EXPECT_EQ(PlaceOf(DrawList[45 + n]).first, 3) << n;
    }
}

TEST_F(GeometryTest, SortedAfterASpinAndStillAPermutation) {
    RotateCube(37, 101, 263);
    SortDrawList();
    // A sort that overwrote one pointer with another could still leave the depths in order;
    // counting distinct pointers rules that out.
    std::set<const Facelet*> seen(DrawList.begin(), DrawList.end());
    EXPECT_EQ(seen.size(), 54u);
    for (int n = 0; n + 1 < 54; ++n) {
        EXPECT_GE(DrawList[n]->Centroid.Z, DrawList[n + 1]->Centroid.Z) << n;
    }
    // Nearly sorted input from the previous frame stays sorted after a small further turn.
    RotateCube(0, 0, 3);
    SortDrawList();
    for (int n = 0; n + 1 < 54; ++n) {
        EXPECT_GE(DrawList[n]->Centroid.Z, DrawList[n + 1]->Centroid.Z) << n;
    }
}

TEST_F(GeometryTest, ZeroSpinMovesNothing) {
    const CornerSet before = CurrentCorners();
    RotateCube(0, 0, 0);
    EXPECT_TRUE(SameCorners(CurrentCorners(), before));
}

TEST_F(GeometryTest, RebuildRestoresExactCornersAndKeepsColours) {
    const CornerSet canonical = CurrentCorners();
    Colouring colours{};
    // Runs from 1000 down to 99 without repeats, so a colour that was reset or moved to another
    // facelet would show.
    for (int n = 0; n < 54; ++n) {
        colours[n] = static_cast<std::int16_t>(1000 - 17 * n);
    }
    SetColouring(colours);
    const std::array<Facelet*, 12> ring = Faces[2].Ring;

    RotateCube(13, 250, 77);
    UnspinCube(13, 250, 77);
    RotateCube(90, 90, 90);
    // Guards the test itself: if the turns had left the corners in place, the comparison after the
    // rebuild would prove nothing.
    ASSERT_FALSE(SameCorners(CurrentCorners(), canonical));
    // Emptied so that the pointers checked below can only come from the rebuild.
    FaceTable = {};

    BuildCubeGeometry();
    EXPECT_TRUE(SameCorners(CurrentCorners(), canonical));
    EXPECT_EQ(CurrentColouring(), colours);
    EXPECT_EQ(Faces[2].Ring, ring);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(FaceTable[f], &Faces[f]);
    }
}

TEST_F(GeometryTest, SpinAndUndoStaysCloseToTheCube) {
    const CornerSet canonical = CurrentCorners();
    RotateCube(200, 33, 359);
    UnspinCube(200, 33, 359);
    // Undoing a spin uses rounded sines and cosines, so the corners come back close but need not
    // be exact; only the rebuild is held to exact equality.
    EXPECT_LT(MaxCornerDistance(CurrentCorners(), canonical), 1e-9);
}

} // namespace
