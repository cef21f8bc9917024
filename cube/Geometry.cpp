/*
 * Builds a cube of six faces with nine facelets each, turns it in space and orders its 54 facelets
 * for drawing from back to front. The facelets live in Faces; FaceTable, the rings and DrawList
 * hold only pointers into it, so a turn that rewrites corners leaves those pointers valid. The
 * constant tables give each face its plane, corner winding and neighbours, and the build functions
 * expand them. FillDrawList has to run before SortDrawList, which takes depths from the corners as
 * the latest rotation left them.
 */
#include "cube/Geometry.h"

#include <cassert>
#include <cstddef>
#include <utility>

namespace cube {

std::array<CubeFace, 6> Faces{};
std::array<CubeFace*, 6> FaceTable{};
// Null until FillDrawList runs. Sorting permutes these pointers and never moves the facelets
// themselves.
std::array<Facelet*, 54> DrawList{};

namespace {

enum Axis : std::uint8_t { AxisX, AxisY, AxisZ };

struct Band {
    double Lo;
    double Hi;
};

// Each band is 20 wide with a gap of 2 between neighbours, so the facelets of a face don't touch
// and the cube spans -32 to 32 on each axis.
constexpr std::array<Band, 3> kBands{{{-32.0, -12.0}, {-10.0, 10.0}, {12.0, 32.0}}};

// Which end of the column band and of the row band a corner takes.
struct CornerEnds {
    bool ColumnHi;
    bool RowHi;
};

// The column picks the band on ColumnAxis, the row picks band 2 - row on RowAxis.
struct FaceLayout {
    Axis PlaneAxis;
    double Plane;
    Axis ColumnAxis;
    Axis RowAxis;
    std::array<CornerEnds, 4> Corners;
};

constexpr bool Lo = false;
constexpr bool Hi = true;

// Corners wind so that (c1 - c0) x (c2 - c0) points out of the cube.
constexpr std::array<FaceLayout, 6> kFaceLayouts{{
    {AxisZ, -32.0, AxisX, AxisY, {{{Lo, Hi}, {Hi, Hi}, {Hi, Lo}, {Lo, Lo}}}},
    {AxisY, -32.0, AxisX, AxisZ, {{{Lo, Lo}, {Hi, Lo}, {Hi, Hi}, {Lo, Hi}}}},
    {AxisX, +32.0, AxisZ, AxisY, {{{Lo, Hi}, {Hi, Hi}, {Hi, Lo}, {Lo, Lo}}}},
    {AxisZ, +32.0, AxisX, AxisY, {{{Lo, Lo}, {Hi, Lo}, {Hi, Hi}, {Lo, Hi}}}},
    {AxisY, +32.0, AxisX, AxisZ, {{{Lo, Hi}, {Hi, Hi}, {Hi, Lo}, {Lo, Lo}}}},
    {AxisX, -32.0, AxisZ, AxisY, {{{Lo, Lo}, {Hi, Lo}, {Hi, Hi}, {Lo, Hi}}}},
}};

// One row or column of a neighbouring face, in ring order.
struct RingGroup {
    std::uint8_t Face;
    // Indices run row by row, 0 to 8, with row 0 at the high end of the face's RowAxis.
    std::array<std::uint8_t, 3> Facelets;
};

// Groups 0 and 1 lie on opposite neighbours, as do groups 2 and 3.
constexpr std::array<std::array<RingGroup, 4>, 6> kRingGroups{{
    {{{1, {6, 7, 8}}, {4, {6, 7, 8}}, {5, {6, 3, 0}}, {2, {6, 3, 0}}}},
    {{{3, {6, 7, 8}}, {0, {6, 7, 8}}, {5, {8, 7, 6}}, {2, {8, 7, 6}}}},
    {{{1, {8, 5, 2}}, {4, {8, 5, 2}}, {0, {8, 5, 2}}, {3, {8, 5, 2}}}},
    {{{4, {0, 1, 2}}, {1, {0, 1, 2}}, {2, {8, 5, 2}}, {5, {8, 5, 2}}}},
    {{{0, {0, 1, 2}}, {3, {0, 1, 2}}, {5, {0, 1, 2}}, {2, {0, 1, 2}}}},
    {{{1, {0, 3, 6}}, {4, {0, 3, 6}}, {3, {6, 3, 0}}, {0, {6, 3, 0}}}},
}};

double& Coordinate(Point3& point, Axis axis) {
    switch (axis) {
    case AxisX:
        return point.X;
    case AxisY:
        return point.Y;
    case AxisZ:
        break;
    }
    return point.Z;
}

} // namespace

// Writes absolute coordinates, so a later call discards any rotation held in the corners.
// Centroids, colours and rings are left alone. Example: on face 0, facelet 5 has column 2 and row
// 1, giving X 12 to 32, Y -10 to 10 and Z -32.
void BuildCubeGeometry() {
    for (std::size_t f = 0; f < Faces.size(); ++f) {
        FaceTable[f] = &Faces[f];
        const FaceLayout& layout = kFaceLayouts[f];
        for (std::size_t i = 0; i < 9; ++i) {
            const Band& columnBand = kBands[i % 3];
            const Band& rowBand = kBands[2 - i / 3];
            for (std::size_t k = 0; k < 4; ++k) {
                Point3& corner = Faces[f].Facelets[i].Corners[k];
                const CornerEnds ends = layout.Corners[k];
                Coordinate(corner, layout.PlaneAxis) = layout.Plane;
                Coordinate(corner, layout.ColumnAxis) =
                    ends.ColumnHi ? columnBand.Hi : columnBand.Lo;
                Coordinate(corner, layout.RowAxis) = ends.RowHi ? rowBand.Hi : rowBand.Lo;
            }
        }
    }
}

void BuildRingTables() {
    for (std::size_t f = 0; f < Faces.size(); ++f) {
        for (std::size_t k = 0; k < 4; ++k) {
            const RingGroup& group = kRingGroups[f][k];
            for (std::size_t g = 0; g < 3; ++g) {
                // Group k fills slots 3k to 3k + 2. For face 0, k = 2 and g = 1 put facelet 3 of
                // face 5 in Ring[7].
                Faces[f].Ring[3 * k + g] = &Faces[group.Face].Facelets[group.Facelets[g]];
            }
        }
    }
}

void SetFaceColours() {
    for (std::size_t f = 0; f < Faces.size(); ++f) {
        for (Facelet& facelet : Faces[f].Facelets) {
            facelet.ColourBase = FaceColourBase[f];
        }
    }
}

// The stored centroid goes stale as soon as the corners turn; SortDrawList recomputes it before
// comparing.
void FaceletCentroid(Facelet& facelet) {
    long double x = 0;
    long double y = 0;
    long double z = 0;
    for (const Point3& corner : facelet.Corners) {
        x += corner.X;
        y += corner.Y;
        z += corner.Z;
    }
    facelet.Centroid = {static_cast<double>(x / 4), static_cast<double>(y / 4),
                        static_cast<double>(z / 4)};
}

void RotateFacelet(Facelet& facelet, const PreparedRotation& rotation) {
    for (Point3& corner : facelet.Corners) {
        ApplyRotation(corner, rotation);
    }
}

// Turns the corners in place, so successive calls accumulate. The rotation is prepared once and
// shared by all 216 corners. Note the parameter order: X, Z, Y.
void RotateCube(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    const PreparedRotation rotation = PrepareRotation(angleX, angleZ, angleY);
    for (CubeFace& face : Faces) {
        for (Facelet& facelet : face.Facelets) {
            RotateFacelet(facelet, rotation);
        }
    }
}

void UnspinCube(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    // One combined turn is undone by several, applied in the order TurnsBack gives them; rotations
    // about different axes don't commute, so that order matters.
    for (const TurnAngles& back : TurnsBack(angleX, angleZ, angleY)) {
        RotateCube(back.X, back.Z, back.Y);
    }
}

void SortDrawList() {
    for (CubeFace& face : Faces) {
        for (Facelet& facelet : face.Facelets) {
            FaceletCentroid(facelet);
        }
    }
    // Bubble sort, farthest (largest Z) first; equal depths keep the previous frame's order.
    constexpr std::size_t n = DrawList.size();
    // Each pass sinks the smallest remaining Z to the end, so the next can stop one place earlier.
    // Starting from the previous order, a slightly turned cube usually needs few passes.
    for (std::size_t pass = 0; pass < n - 1; ++pass) {
        bool exchanged = false;
        for (std::size_t j = 0; j + 1 < n - pass; ++j) {
            // The strict comparison leaves equal depths unswapped, which keeps the sort stable.
            if (DrawList[j]->Centroid.Z < DrawList[j + 1]->Centroid.Z) {
                std::swap(DrawList[j], DrawList[j + 1]);
                exchanged = true;
            }
        }
        // A pass without an exchange proves the list is in order.
        if (!exchanged) {
            break;
        }
    }
}

// Restores face order, 9f + i: facelet 4 of face 2 goes to slot 22.
void FillDrawList() {
    for (std::size_t f = 0; f < Faces.size(); ++f) {
        for (std::size_t i = 0; i < 9; ++i) {
            DrawList[9 * f + i] = &Faces[f].Facelets[i];
        }
    }
}

int FaceIndex(const CubeFace& face) {
    for (std::size_t f = 0; f < FaceTable.size(); ++f) {
        if (FaceTable[f] == &face) {
            return static_cast<int>(f);
        }
    }
    // FaceTable not built yet: the face's place among the six blocks.
    for (std::size_t f = 0; f < Faces.size(); ++f) {
        if (&Faces[f] == &face) {
            return static_cast<int>(f);
        }
    }
    // Reached only for a face that isn't an element of Faces; with asserts compiled out, the
    // caller gets -1.
    assert(false && "face outside the cube");
    return -1;
}

} // namespace cube
