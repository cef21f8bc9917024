#include "cube/Rotation.h"

#include "platform/rtl/Numbers.h"

#include <cassert>
#include <numbers>

namespace cube {

std::array<TrigEntry, 361> TrigTable{};

double DegToRad(long double degrees) {
    return platform::RoundReal48(degrees * std::numbers::pi_v<long double> / 180.0L);
}

void BuildTrigTable() {
    TrigTable = kTrigTableValues;
}

PreparedRotation PrepareRotation(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    assert(angleX >= 0 && angleX <= 360);
    assert(angleZ <= 360 && angleY <= 360);
    PreparedRotation r{TrigTable[angleX], {0.0, 1.0}, {0.0, 1.0}, angleZ > 0, angleY > 0};
    if (r.TurnZ) {
        r.Z = TrigTable[angleZ];
    }
    if (r.TurnY) {
        r.Y = TrigTable[angleY];
    }
    return r;
}

std::int16_t AdvanceAngle(std::int16_t angle, int speed) {
    int next = angle + speed;
    if (next > 359) {
        next = 0;
    } else if (next < 0) {
        next = 359;
    }
    return static_cast<std::int16_t>(next);
}

// The picture does not depend on the last bit, and the quarter-turn reset keeps the cube on its
// canonical corners either way.
void RotatePoint(Point3& point, std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY) {
    ApplyRotation(point, PrepareRotation(angleX, angleZ, angleY));
}

} // namespace cube
