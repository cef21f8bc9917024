/*
 * Puts the global cube model into a known start state and copies its corners and colours out by
 * value, so that a test can change the model and compare it with what it was. InitCube has to come
 * first, since the snapshots read whatever Faces holds at that moment. Colours lie flat, facelet i
 * of face f at 9 * f + i, so the centre of face 2 is element 22.
 */
#pragma once
// Shared set-up for the cube tests: the model as the saver initialises it, and snapshots of
// its corners and colours.

#include "cube/Geometry.h"
#include "cube/Rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace cube::testkit {

using Colouring = std::array<std::int16_t, 54>;
using CornerSet = std::array<std::array<std::array<Point3, 4>, 9>, 6>;

inline void InitCube() {
    BuildTrigTable();
    BuildCubeGeometry();
    BuildRingTables();
    SetFaceColours();
    FillDrawList();
    for (CubeFace& face : Faces) {
        for (Facelet& facelet : face.Facelets) {
            // Computed here so that a test can read Centroid straight after set-up.
            FaceletCentroid(facelet);
        }
    }
}

inline Colouring CurrentColouring() {
    Colouring colours{};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            colours[9 * f + i] = Faces[f].Facelets[i].ColourBase;
        }
    }
    return colours;
}

inline void SetColouring(const Colouring& colours) {
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            Faces[f].Facelets[i].ColourBase = colours[9 * f + i];
        }
    }
}

inline CornerSet CurrentCorners() {
    CornerSet corners{};
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            corners[f][i] = Faces[f].Facelets[i].Corners;
        }
    }
    return corners;
}

// No tolerance is applied: -0.0 equals 0.0, and a NaN coordinate makes a point differ even from
// itself.
inline bool Equal(const Point3& a, const Point3& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// Exact equality of every corner.
inline bool SameCorners(const CornerSet& a, const CornerSet& b) {
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            for (int k = 0; k < 4; ++k) {
                if (!Equal(a[f][i][k], b[f][i][k])) {
                    return false;
                }
            }
        }
    }
    return true;
}

inline double Distance(const Point3& a, const Point3& b) {
    const double dx = a.X - b.X;
    const double dy = a.Y - b.Y;
    const double dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Corners are paired by index, so the same square with its corners listed in another order still
// counts as moved.
inline double MaxCornerDistance(const CornerSet& a, const CornerSet& b) {
    double worst = 0;
    for (int f = 0; f < 6; ++f) {
        for (int i = 0; i < 9; ++i) {
            for (int k = 0; k < 4; ++k) {
                worst = std::max(worst, Distance(a[f][i][k], b[f][i][k]));
            }
        }
    }
    return worst;
}

} // namespace cube::testkit
