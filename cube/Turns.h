#pragma once
// Layer turns: one-degree steps of a face's layer, and the colour permutations that complete a
// quarter turn on canonical geometry.

#include "cube/Geometry.h"

#include <array>
#include <cstdint>

namespace cube {

struct MoveRow {
    std::int16_t TurnType;
    std::int16_t RingDir;
    std::int16_t FaceDir;
};

// Row m turns face m.
inline constexpr std::array<MoveRow, 6> MoveTable{{
    {3, 2, 1},
    {5, 2, 1},
    {1, 1, 2},
    {3, 2, 2},
    {5, 1, 2},
    {1, 2, 1},
}};

void TurnStep(CubeFace& face, std::int16_t type);
void ShiftRingColours(CubeFace& face, std::int16_t dir);
void RotateFaceColours(CubeFace& face, std::int16_t dir);

// The layer cycle as the saver's tick drives it. BeginLayerStep advances the phase (1..90)
// and turns the current layer one degree; EndLayerStep, after the frame, completes the
// quarter turn when the phase is 90 and moves on to the next move (0 follows 5).
void BeginLayerStep(std::int16_t& phase, std::int16_t move);
void EndLayerStep(std::int16_t phase, std::int16_t& move);

// Both halves of one tick, with no spin or frame in between.
void RunLayerStep(std::int16_t& phase, std::int16_t& move);

} // namespace cube
