#include "cube/Turns.h"

#include <cassert>
#include <cstddef>

namespace cube {

namespace {

struct StepAngles {
    std::int16_t X;
    std::int16_t Z;
    std::int16_t Y;
};

// Index = turn type; 0 stands for every type outside 1..6 (no movement).
constexpr std::array<StepAngles, 7> kStepAngles{{
    {0, 0, 0},
    {1, 0, 0},
    {359, 0, 0},
    {0, 1, 0},
    {0, 359, 0},
    {0, 0, 1},
    {0, 0, 359},
}};

// Ring slot s takes the colour of slot kRingSource[rule][s]; rule 0 is dir 1, rule 1 any other.
constexpr std::array<std::array<std::uint8_t, 12>, 2> kRingSource{{
    // first rule: G0 <- G3, G1 <- G2, G2 <- reversed G0, G3 <- reversed G1
    {{9, 10, 11, 6, 7, 8, 2, 1, 0, 5, 4, 3}},
    // second rule: G0 <- reversed G2, G1 <- reversed G3, G2 <- G1, G3 <- G0
    {{8, 7, 6, 11, 10, 9, 3, 4, 5, 0, 1, 2}},
}};

// new[i] = old[kFaceSource[rule][i]] on the 3 x 3 index grid.
constexpr std::array<std::array<std::uint8_t, 9>, 2> kFaceSource{{
    {{6, 3, 0, 7, 4, 1, 8, 5, 2}}, // clockwise: new(r, c) = old(2 - c, r)
    {{2, 5, 8, 1, 4, 7, 0, 3, 6}}, // counter-clockwise: new(r, c) = old(c, 2 - r)
}};

constexpr int kQuarterTurn = 90;

} // namespace

void TurnStep(CubeFace& face, std::int16_t type) {
    const StepAngles angles = (type >= 1 && type <= 6) ? kStepAngles[type] : kStepAngles[0];
    // RotatePoint on every corner, its table entries looked up once.
    const PreparedRotation rotation = PrepareRotation(angles.X, angles.Z, angles.Y);
    for (Facelet& facelet : face.Facelets) {
        RotateFacelet(facelet, rotation);
    }
    for (Facelet* facelet : face.Ring) {
        RotateFacelet(*facelet, rotation);
    }
}

void ShiftRingColours(CubeFace& face, std::int16_t dir) {
    std::array<std::int16_t, 12> old{};
    for (std::size_t s = 0; s < old.size(); ++s) {
        old[s] = face.Ring[s]->ColourBase;
    }
    BuildCubeGeometry();
    const auto& source = kRingSource[dir == 1 ? 0 : 1];
    for (std::size_t s = 0; s < old.size(); ++s) {
        face.Ring[s]->ColourBase = old[source[s]];
    }
}

void RotateFaceColours(CubeFace& face, std::int16_t dir) {
    std::array<std::int16_t, 9> old{};
    for (std::size_t i = 0; i < old.size(); ++i) {
        old[i] = face.Facelets[i].ColourBase;
    }
    const int f = FaceIndex(face);
    const bool odd = f % 2 != 0;
    const bool clockwise = (odd && dir == 1) || (!odd && dir == 2);
    const auto& source = kFaceSource[clockwise ? 0 : 1];
    BuildCubeGeometry();
    for (std::size_t i = 0; i < old.size(); ++i) {
        face.Facelets[i].ColourBase = old[source[i]];
    }
}

void BeginLayerStep(std::int16_t& phase, std::int16_t move) {
    assert(move >= 0 && move < 6);
    phase = static_cast<std::int16_t>(phase + 1);
    if (phase > kQuarterTurn) {
        phase = 1;
    }
    TurnStep(*FaceTable[move], MoveTable[move].TurnType);
}

void EndLayerStep(std::int16_t phase, std::int16_t& move) {
    assert(move >= 0 && move < 6);
    if (phase != kQuarterTurn) {
        return;
    }
    CubeFace& face = *FaceTable[move];
    ShiftRingColours(face, MoveTable[move].RingDir);
    RotateFaceColours(face, MoveTable[move].FaceDir);
    move = static_cast<std::int16_t>(move + 1);
    if (move > 5) {
        move = 0;
    }
}

void RunLayerStep(std::int16_t& phase, std::int16_t& move) {
    BeginLayerStep(phase, move);
    EndLayerStep(phase, move);
}

} // namespace cube
