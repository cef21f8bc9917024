#pragma once
// The 54 facelets of the cube, their canonical geometry, the rings of neighbouring facelets
// that turn with each face, the initial colours, the whole-cube rotation and the draw order.

#include "cube/Rotation.h"

#include <array>
#include <cstdint>

namespace cube {

struct Facelet {
    std::array<Point3, 4> Corners;
    double Facing;
    Point3 Centroid;
    std::int16_t ColourBase;
    std::array<ScreenPoint, 4> CornerScreen;
};

// Twelve references to the facelets of the four neighbouring faces, in four groups of three.
using RingTable = std::array<Facelet*, 12>;

struct CubeFace {
    std::array<Facelet, 9> Facelets; // index 3 * row + column
    RingTable Ring;
};

// The six faces, in static storage for the whole run.
extern std::array<CubeFace, 6> Faces;
extern std::array<CubeFace*, 6> FaceTable;

inline constexpr std::array<std::int16_t, 6> FaceColourBase{-1, 254, 509, 764, 1019, 1274};

// Drawing order: DrawList[0] farthest from the viewer, DrawList[53] nearest.
extern std::array<Facelet*, 54> DrawList;

void BuildCubeGeometry();
void BuildRingTables();
void SetFaceColours();
void FaceletCentroid(Facelet& facelet);
void RotateCube(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);
// Takes back RotateCube(angleX, angleZ, angleY) by the turns TurnsBack gives: the cube's
// whole-body spin, undone after each frame.
void UnspinCube(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);
// ApplyRotation on each of the facelet's corners.
void RotateFacelet(Facelet& facelet, const PreparedRotation& rotation);
void SortDrawList();

// The draw order of initialisation, face by face: entry 9 * f + i is facelet i of face f.
void FillDrawList();

// Index of a face within FaceTable.
int FaceIndex(const CubeFace& face);

} // namespace cube
