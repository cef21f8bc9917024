/*
 * Ties the star field to the saver's settings, window and memory. CreateStars allocates and fills
 * one block and publishes it through StarArray, which the move and draw calls then work on. A null
 * StarArray means that there is no field, and both calls return at once. FreeStars clears it
 * again, after which CreateStars can build a new field.
 */
#include "display/StarRoutines.h"

#include "display/Facelet.h"
#include "display/Frame.h"
#include "display/Main.h"
#include "display/SaverSettings.h"
#include "platform/forms/Application.h"
#include "platform/rtl/Halt.h"
#include "platform/rtl/Memory.h"
#include "platform/rtl/Random.h"
#include "stars/StarField.h"

namespace display {

using stars::StarArray;
using stars::StarCount;
using stars::StarDepthScale;

namespace {

// Passes the pixels that DrawStarField writes on to the form. It keeps a reference only, so it
// must not outlive the form; DrawStars makes one for each call.
class Form1Pixels final : public stars::WindowPixels {
public:
    explicit Form1Pixels(TForm1& form) : form_(form) {}
    void SetWindowPixel(int x, int y, platform::Colour colour) override {
        form_.SetWindowPixel(x, y, colour);
    }
    void SetWindowPixels(const stars::PixelWrite* writes, std::size_t count) override {
        form_.SetWindowPixels(writes, count);
    }

private:
    TForm1& form_;
};

void ShowMemoryWarning() {
    platform::ShowWarning("Warning", "Not enough memory aparently...", Form1);
}

} // namespace

void CreateStars() {
    const SaverSettings* settings = Settings;
    // A second show keeps the field it has instead of losing the block.
    if (settings == nullptr || !settings->StarsEnabled() || StarArray != nullptr) {
        return;
    }
    const bool fixed = settings->StarsFixed();
    const int width = Form1 != nullptr ? Form1->ClientWidth() : 0;
    const int height = Form1 != nullptr ? Form1->ClientHeight() : 0;
    // The test below sees the narrowed count: 40000 would become -25536 and create no field.
    const auto count = static_cast<std::int16_t>(settings->StarAmount());
    if (count <= 0 || !stars::FieldFits(fixed, width, height)) {
        return;
    }

    // The allocation is the memory check: it asks for exactly the block it then keeps.
    auto* block =
        static_cast<stars::Star*>(platform::TryAllocateZeroed(stars::StarArrayBytes(count)));
    if (block == nullptr) {
        ShowMemoryWarning();
        platform::Halt(0);
        return;
    }
    platform::Randomize();
    stars::PlaceStars(block, count, fixed, width, height);
    // StarArray is set last, once the stars are placed and their count and depth scale stand.
    StarCount = count;
    StarDepthScale = stars::DepthScaleFor(count);
    StarArray = block;
}

void MoveStars() {
    const SaverSettings* settings = Settings;
    if (StarArray == nullptr || settings == nullptr) {
        return;
    }
    const stars::MoveSettings move{settings->StarsFixed(), settings->StarsBackwards(),
                                   static_cast<std::int16_t>(settings->StarSpeed()),
                                   settings->StarRotation()};
    // StarCount is still the number the block was allocated for, so a changed amount has no effect
    // on an existing field, while the settings in move are read anew on each call.
    stars::MoveStarField(StarArray, StarCount, move);
}

void DrawStars() {
    const SaverSettings* settings = Settings;
    TForm1* form = Form1;
    if (StarArray == nullptr || settings == nullptr || form == nullptr) {
        return;
    }
    const stars::PlotSettings plot{
        settings->StarsFixed(), CubeAngles.X,  CubeAngles.Y, CubeAngles.Z,
        ScreenCentre,           CubeCentre,    CubeRect,     form->ClientWidth(),
        form->ClientHeight(),   StarDepthScale};
    Form1Pixels window(*form);
    stars::DrawStarField(StarArray, StarCount, plot, form->VScrn, window);
}

void FreeStars() {
    stars::Star* block = StarArray;
    StarArray = nullptr;
    platform::ReleaseBlock(block);
}

} // namespace display
