#pragma once
// The whole-degree angle table and the rotation of a point by up to three angles.

#include <array>
#include <cstdint>

namespace cube {

// A point or vector in model space.
struct Point3 {
    double X;
    double Y;
    double Z;
};

// A pixel position on the surface drawn on: X to the right, Y downwards.
struct ScreenPoint {
    std::int16_t X;
    std::int16_t Y;
};

struct TrigEntry {
    double Sine;
    double Cosine;
};

// sin and cos of every whole degree 0..360, at 6-byte-real precision; entry 360 is a full turn.
extern std::array<TrigEntry, 361> TrigTable;

double DegToRad(long double degrees);
void BuildTrigTable();

// Turns point in place about X by angleX, then about Z by angleZ, then about Y by angleY.
// The X stage always runs; the Z and Y stages only for an angle above 0.
void RotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);

} // namespace cube
