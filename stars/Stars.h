#pragma once
// The star records and the saver's field of them.

#include "cube/Rotation.h"

#include <cstdint>

namespace stars {

struct Star {
    cube::Point3 Location;
    cube::ScreenPoint ScreenPos;
    cube::ScreenPoint PrevScreenPos;
    std::int16_t ColourIndex;
};

extern Star* StarArray; // null until CreateStars, and again after FreeStars
extern std::int16_t StarCount;
extern double StarDepthScale; // StarCount / 250 at 6-byte-real precision

} // namespace stars
