// The cube model's per-tick work: a layer step, the spin and its undo, the depth sort.
#include "cube/Geometry.h"
#include "cube/Rotation.h"
#include "cube/Turns.h"

#include <benchmark/benchmark.h>

namespace {

void InitCube() {
    cube::BuildTrigTable();
    cube::BuildCubeGeometry();
    cube::BuildRingTables();
    cube::SetFaceColours();
    cube::FillDrawList();
}

void BM_CubeLayerStep(benchmark::State& state) {
    InitCube();
    int move = 0;
    int steps = 0;
    for (auto _ : state) {
        cube::TurnStep(*cube::FaceTable[move], cube::MoveTable[move].TurnType);
        if (++steps == 90) {
            cube::BuildCubeGeometry();
            steps = 0;
            move = (move + 1) % 6;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CubeLayerStep);

void BM_CubeSpinAndUndo(benchmark::State& state) {
    InitCube();
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t z = 0;
    for (auto _ : state) {
        x = static_cast<std::int16_t>((x + 3) % 360);
        y = static_cast<std::int16_t>((y + 353) % 360);
        z = static_cast<std::int16_t>((z + 10) % 360);
        cube::RotateCube(x, y, z);
        cube::UnspinCube(x, y, z);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CubeSpinAndUndo);

// A spun cube sorted from the face-major order of initialisation (the first frame's work).
void BM_CubeSortDrawListFromInitialOrder(benchmark::State& state) {
    InitCube();
    cube::RotateCube(37, 101, 263);
    for (auto _ : state) {
        cube::FillDrawList();
        cube::SortDrawList();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CubeSortDrawListFromInitialOrder);

// A spun cube sorted from the previous frame's order, as on most ticks.
void BM_CubeSortDrawListFromPreviousOrder(benchmark::State& state) {
    InitCube();
    cube::RotateCube(37, 101, 263);
    cube::SortDrawList();
    for (auto _ : state) {
        cube::SortDrawList();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CubeSortDrawListFromPreviousOrder);

} // namespace
