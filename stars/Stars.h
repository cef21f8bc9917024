#pragma once
// The star field: records, creation on a flying box or a fixed sphere, motion and plotting.

#include "cube/Rotation.h"

#include <cstddef>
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

void CreateStars();
void MoveStars();
void DrawStars();
void FreeStars();

} // namespace stars
