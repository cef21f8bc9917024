#include "cube/Rotation.h"

#include "platform/Numbers.h"

#include <cassert>
#include <cmath>
#include <numbers>

namespace cube {

std::array<TrigEntry, 361> TrigTable{};

double DegToRad(long double degrees) {
    return platform::RoundReal48(degrees * std::numbers::pi_v<long double> / 180.0L);
}

void BuildTrigTable() {
    for (int d = 0; d <= 360; ++d) {
        const long double r = DegToRad(d);
        TrigTable[d] = {platform::RoundReal48(std::sin(r)), platform::RoundReal48(std::cos(r))};
    }
    TrigTable[0] = {0.0, 1.0};
}

void RotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    assert(angleX >= 0 && angleX <= 360);
    assert(angleZ <= 360 && angleY <= 360);
    // Double precision: the products of two doubles rounded once each, in SSE registers. The
    // picture does not depend on the last bit, and the quarter-turn reset keeps the cube on
    // its canonical corners either way.
    {
        const double s = TrigTable[angleX].Sine;
        const double c = TrigTable[angleX].Cosine;
        const double y = point.Y;
        const double z = point.Z;
        point.Y = y * c - z * s;
        point.Z = y * s + z * c;
    }
    if (angleZ > 0) {
        const double s = TrigTable[angleZ].Sine;
        const double c = TrigTable[angleZ].Cosine;
        const double x = point.X;
        const double y = point.Y;
        point.X = x * c - y * s;
        point.Y = x * s + y * c;
    }
    if (angleY > 0) {
        const double s = TrigTable[angleY].Sine;
        const double c = TrigTable[angleY].Cosine;
        const double x = point.X;
        const double z = point.Z;
        point.X = x * c + z * s;
        point.Z = -x * s + z * c;
    }
}

} // namespace cube
