// Per-frame cost of the star field: MoveStars and DrawStars for 999 stars, flying and fixed,
// on a 1024 x 768 window's back buffer and the 241 x 233 off-screen image.
#include "cube/Projection.h"
#include "cube/Rotation.h"
#include "display/Frame.h"
#include "platform/forms/Form.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Random.h"
#include "stars/StarField.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Passes the star field's window writes on to a form. It keeps only a reference, so the form has
// to outlive it.
class FormPixels final : public stars::WindowPixels {
public:
    explicit FormPixels(platform::Form& form) : form_(form) {}
    void SetWindowPixel(int x, int y, platform::Colour colour) override {
        form_.SetWindowPixel(x, y, colour);
    }
    void SetWindowPixels(const stars::PixelWrite* writes, std::size_t count) override {
        form_.SetWindowPixels(writes, count);
    }

private:
    platform::Form& form_;
};

// Takes the writes and drops them: the star arithmetic and decisions alone.
class DroppedPixels final : public stars::WindowPixels {
public:
    void SetWindowPixel(int, int, platform::Colour) override {}
    void SetWindowPixels(const stars::PixelWrite* writes, std::size_t count) override {
        // Makes the compiler treat the writes as used; otherwise it could drop the work of
        // preparing them, which is what is being measured.
        benchmark::DoNotOptimize(writes);
        benchmark::DoNotOptimize(count);
    }
};

// What a timed pass covers. DrawDropped still moves the stars and draws into the image; only the
// window's writes go nowhere.
enum class Part { MoveAndDraw, MoveOnly, DrawDropped };

// The common body of the benchmarks below. Tables, form, image and stars are set up before the
// loop, outside the timing; each pass then advances the angles, moves the stars and, unless part
// is MoveOnly, draws them.
void StarFrame(benchmark::State& state, bool fixed, Part part = Part::MoveAndDraw) {
    constexpr std::int16_t kCount = 999;
    constexpr int kWidth = 1024;
    constexpr int kHeight = 768;
    cube::BuildTrigTable();
    cube::BuildColourRamp();
    // A fixed seed repeats the same random sequence in each run, so timings can be compared.
    platform::SetRandomSeed(1);

    platform::Form form;
    form.SetClientSize(kWidth, kHeight);
    FormPixels formWindow(form);
    DroppedPixels dropped;
    // The two adapters are unrelated types, so one needs the cast to their base before the
    // conditional can yield a common reference.
    stars::WindowPixels& window =
        part == Part::DrawDropped ? static_cast<stars::WindowPixels&>(dropped) : formWindow;
    platform::Canvas image(241, 233);

    std::vector<stars::Star> field(kCount, stars::Star{});
    stars::PlaceStars(field.data(), kCount, fixed, kWidth, kHeight);
    const stars::MoveSettings move{fixed, false, 5, 2};
    // The figures depend on each other and on the 241 x 233 image: 512 - 120 = 392 and 384 - 116 =
    // 268, then 392 + 241 = 633 and 268 + 233 = 501. A change to one means working out the others
    // again.
    stars::PlotSettings plot{fixed,
                             0,
                             0,
                             0,
                             {512, 384},
                             {120, 116},
                             {392, 268, 633, 501},
                             kWidth,
                             kHeight,
                             stars::DepthScaleFor(kCount)};
    for (auto _ : state) {
        // The angles advance by different steps and wrap within 0 to 359, so successive passes do
        // not repeat one orientation.
        plot.AngleX = static_cast<std::int16_t>((plot.AngleX + 1) % 360);
        plot.AngleY = static_cast<std::int16_t>((plot.AngleY + 2) % 360);
        plot.AngleZ = static_cast<std::int16_t>((plot.AngleZ + 3) % 360);
        stars::MoveStarField(field.data(), kCount, move);
        if (part != Part::MoveOnly) {
            stars::DrawStarField(field.data(), kCount, plot, image, window);
        }
        // Keeps the moved stars observable when nothing draws them.
        benchmark::DoNotOptimize(field.data());
    }
    // Adds a rate in stars per second to the report.
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_StarFrameFlying999(benchmark::State& state) {
    StarFrame(state, false);
}
void BM_StarFrameFixed999(benchmark::State& state) {
    StarFrame(state, true);
}

// Set against BM_StarFrameFlying999, this shows how much of a frame is drawing.
void BM_StarMoveFlying999(benchmark::State& state) {
    StarFrame(state, false, Part::MoveOnly);
}
// The window's writes dropped: what the field's own arithmetic and decisions cost.
void BM_StarFrameDroppedFlying999(benchmark::State& state) {
    StarFrame(state, false, Part::DrawDropped);
}
// Set against BM_StarFrameFixed999, the difference is the cost of writing to the window.
void BM_StarFrameDroppedFixed999(benchmark::State& state) {
    StarFrame(state, true, Part::DrawDropped);
}

BENCHMARK(BM_StarFrameFlying999);
BENCHMARK(BM_StarFrameFixed999);
BENCHMARK(BM_StarMoveFlying999);
BENCHMARK(BM_StarFrameDroppedFlying999);
BENCHMARK(BM_StarFrameDroppedFixed999);

} // namespace
