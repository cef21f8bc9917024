// The preview cube: six large faces turned a little further on every tick of the dialog's
// timer and drawn with the saver's projection and shading.
#include "options/Conf.h"

#include "cube/Rotation.h"
#include "display/Facelet.h"
#include "display/Frame.h"
#include "display/Main.h"

namespace options {

std::array<cube::Facelet, 6> PreviewFaces{};

namespace {

using cube::Point3;

// A cube of side 20 about the origin; (c1 - c0) x (c2 - c0) points outwards on every face.
constexpr std::array<std::array<Point3, 4>, 6> kPreviewCorners{{
    {{{-10, -10, -10}, {-10, 10, -10}, {10, 10, -10}, {10, -10, -10}}}, // front, Z = -10
    {{{10, -10, -10}, {10, 10, -10}, {10, 10, 10}, {10, -10, 10}}},     // right, X = 10
    {{{10, -10, 10}, {10, 10, 10}, {-10, 10, 10}, {-10, -10, 10}}},     // back, Z = 10
    {{{-10, -10, 10}, {-10, 10, 10}, {-10, 10, -10}, {-10, -10, -10}}}, // left, X = -10
    {{{-10, 10, -10}, {-10, 10, 10}, {10, 10, 10}, {10, 10, -10}}},     // bottom, Y = 10
    {{{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}}}, // top, Y = -10
}};

// A speed of -10..-1 degrees per tick is the angle 350..359.
std::int16_t TickAngle(int speed) {
    return static_cast<std::int16_t>(speed < 0 ? speed + 360 : speed);
}

} // namespace

void BuildPreviewGeometry() {
    for (std::size_t face = 0; face < PreviewFaces.size(); ++face) {
        PreviewFaces[face].Corners = kPreviewCorners[face];
    }
}

void SetPreviewColours() {
    for (std::size_t face = 0; face < PreviewFaces.size(); ++face) {
        PreviewFaces[face].ColourBase = cube::FaceColourBase[face];
    }
}

void RotatePreview(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    for (cube::Facelet& face : PreviewFaces) {
        for (Point3& corner : face.Corners) {
            cube::RotatePoint(corner, angleX, angleZ, angleY);
        }
    }
}

void TConfig::Timer1Timer() {
    // The preview draws with the tables that the saver window's creation builds.
    if (display::Form1 == nullptr) {
        return;
    }
    display::FillCanvas(SmlScn, ButtonFaceColour(), display::Form1->ClientWidth(),
                        display::Form1->ClientHeight());
    RotatePreview(TickAngle(XBar->Position()), TickAngle(YBar->Position()),
                  TickAngle(ZBar->Position()));
    for (cube::Facelet& face : PreviewFaces) {
        display::DrawFacelet(face, SmlScn, kPreviewThreshold);
    }
    SmlScnView->Invalidate();
}

} // namespace options
