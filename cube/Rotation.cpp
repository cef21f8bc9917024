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
    using platform::Extended;

    {
        const Extended s = TrigTable[angleX].Sine;
        const Extended c = TrigTable[angleX].Cosine;
        const Extended y = point.Y;
        const Extended z = point.Z;
        point.Y = static_cast<double>(y * c - z * s);
        point.Z = static_cast<double>(y * s + z * c);
    }
    if (angleZ > 0) {
        const Extended s = TrigTable[angleZ].Sine;
        const Extended c = TrigTable[angleZ].Cosine;
        const Extended x = point.X;
        const Extended y = point.Y;
        point.X = static_cast<double>(x * c - y * s);
        point.Y = static_cast<double>(x * s + y * c);
    }
    if (angleY > 0) {
        const Extended s = TrigTable[angleY].Sine;
        const Extended c = TrigTable[angleY].Cosine;
        const Extended x = point.X;
        const Extended z = point.Z;
        point.X = static_cast<double>(x * c + z * s);
        point.Z = static_cast<double>(-x * s + z * c);
    }
}

} // namespace cube
