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

// The table's values, fixed: the same on every system whatever its math library.
extern const std::array<TrigEntry, 361> kTrigTableValues;

// degrees in radians at 6-byte-real precision, from which the table's values were computed.
double DegToRad(long double degrees);
// Fills TrigTable with kTrigTableValues.
void BuildTrigTable();

// One spin angle advanced by a speed, wrapping within 0..359 and dropping the overshoot.
std::int16_t AdvanceAngle(std::int16_t angle, int speed);

// Turns point in place about X by angleX, then about Z by angleZ, then about Y by angleY.
// The X stage always runs; the Z and Y stages only for an angle above 0.
void RotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);

// The angles of one RotatePoint turn, in its order of arguments.
struct TurnAngles {
    std::int16_t X;
    std::int16_t Z;
    std::int16_t Y;
};

// The three turns, in order, that take back RotatePoint(p, angleX, angleZ, angleY): about Y,
// then Z, then X, each by the rest of the full circle. The whole-body spin is undone so, after
// each frame.
inline constexpr std::array<TurnAngles, 3> TurnsBack(std::int16_t angleX, std::int16_t angleZ,
                                                     std::int16_t angleY) {
    return {{{0, 0, static_cast<std::int16_t>(360 - angleY)},
             {0, static_cast<std::int16_t>(360 - angleZ), 0},
             {static_cast<std::int16_t>(360 - angleX), 0, 0}}};
}

// RotatePoint's table entries looked up once, for many points turned by the same angles;
// ApplyRotation is the arithmetic of RotatePoint itself.
struct PreparedRotation {
    TrigEntry X;
    TrigEntry Z;
    TrigEntry Y;
    bool TurnZ;
    bool TurnY;
};

PreparedRotation PrepareRotation(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);

// Double precision: the products of two doubles rounded once each, in SSE registers.
inline void ApplyRotation(Point3& point, const PreparedRotation& r) {
    {
        const double y = point.Y;
        const double z = point.Z;
        point.Y = y * r.X.Cosine - z * r.X.Sine;
        point.Z = y * r.X.Sine + z * r.X.Cosine;
    }
    if (r.TurnZ) {
        const double x = point.X;
        const double y = point.Y;
        point.X = x * r.Z.Cosine - y * r.Z.Sine;
        point.Y = x * r.Z.Sine + y * r.Z.Cosine;
    }
    if (r.TurnY) {
        const double x = point.X;
        const double z = point.Z;
        point.X = x * r.Y.Cosine + z * r.Y.Sine;
        point.Z = -x * r.Y.Sine + z * r.Y.Cosine;
    }
}

} // namespace cube
