/*
 * Ties the star arithmetic to the running saver: settings come from the options form's controls,
 * geometry from the display globals, and both go with the shared array to the placing, moving and
 * drawing functions. A non-null StarArray is what marks a field as present; moving and drawing do
 * nothing without it. Controls are read afresh for each move and draw, while the count and depth
 * scale stay as they were at creation. CreateStars therefore has to run first, and FreeStars makes
 * a new creation possible.
 */
#include "stars/Stars.h"

#include "display/Frame.h"
#include "display/Main.h"
#include "display/Projection.h"
#include "options/Conf.h"
#include "platform/Halt.h"
#include "platform/Memory.h"
#include "platform/Random.h"
#include "stars/StarField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QScrollBar>
#include <QString>

namespace stars {

Star* StarArray = nullptr;
std::int16_t StarCount = 0;
double StarDepthScale = 0.0;

namespace {

bool Checked(const QCheckBox* box) {
    return box != nullptr && box->isChecked();
}

class Form1Pixels final : public WindowPixels {
public:
    explicit Form1Pixels(display::TForm1& form) : form_(form) {}
    void SetWindowPixel(int x, int y, platform::Colour colour) override {
        form_.SetWindowPixel(x, y, colour);
    }
    // Overridden so that a batch reaches the form in one call; the inherited version would split
    // it into single pixels.
    void SetWindowPixels(const PixelWrite* writes, std::size_t count) override {
        form_.SetWindowPixels(writes, count);
    }

private:
    display::TForm1& form_;
};

void ShowMemoryWarning() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Not enough memory aparently..."), QMessageBox::Ok,
                    display::Form1);
    box.exec();
}

} // namespace

void CreateStars() {
    const options::TConfig* config = options::Config;
    // A second show keeps the field it has instead of losing the block.
    if (config == nullptr || !Checked(config->StarBox) || StarArray != nullptr) {
        return;
    }
    const bool fixed = Checked(config->FixedBox);
    // A missing form counts as 0 by 0, a size at which a flying field is refused below.
    const int width = display::Form1 != nullptr ? display::Form1->ClientWidth() : 0;
    const int height = display::Form1 != nullptr ? display::Form1->ClientHeight() : 0;
    const auto count = static_cast<std::int16_t>(config->StarBar->value());
    if (count <= 0 || !FieldFits(fixed, width, height)) {
        return;
    }

    // The allocation is the memory check: it asks for exactly the block it then keeps.
    auto* block = static_cast<Star*>(platform::TryAllocateZeroed(StarArrayBytes(count)));
    if (block == nullptr) {
        ShowMemoryWarning();
        platform::Halt(0);
        // Keeps the null block away from PlaceStars should Halt come back.
        return;
    }
    // Seeding has to come before PlaceStars, which draws its positions from the same generator.
    platform::Randomize();
    PlaceStars(block, count, fixed, width, height);
    StarCount = count;
    // With 700 stars the scale is 700 / 250 = 2.8.
    StarDepthScale = DepthScaleFor(count);
    StarArray = block;
}

void MoveStars() {
    const options::TConfig* config = options::Config;
    if (StarArray == nullptr || config == nullptr) {
        return;
    }
    const MoveSettings settings{Checked(config->FixedBox), Checked(config->BackBox),
                                static_cast<std::int16_t>(config->SpeedBar->value()),
                                config->RotBox->currentIndex()};
    MoveStarField(StarArray, StarCount, settings);
}

void DrawStars() {
    const options::TConfig* config = options::Config;
    display::TForm1* form = display::Form1;
    if (StarArray == nullptr || config == nullptr || form == nullptr) {
        return;
    }
    const PlotSettings settings{Checked(config->FixedBox), display::CubeAngles.X,
                                display::CubeAngles.Y,     display::CubeAngles.Z,
                                display::ScreenCentre,     display::CubeCentre,
                                display::CubeRect,         form->ClientWidth(),
                                form->ClientHeight(),      StarDepthScale};
    Form1Pixels window(*form);
    DrawStarField(StarArray, StarCount, settings, form->VScrn, window);
}

void FreeStars() {
    Star* block = StarArray;
    // Cleared before the release, so the global does not point at a block being given back.
    // StarCount keeps its old value, which is why callers test the pointer and not the count.
    StarArray = nullptr;
    platform::ReleaseBlock(block);
}

} // namespace stars
