// What a shown form presents where Qt paints its window (the headless platform, and anything
// but X11): after changes, Present() and the paint it asks for, the backing store, the image Qt
// flushes to the window, holds what the form shows. These compare the backing store itself rather
// than grab(), which paints again.

#include "platform/forms/Form.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/NativeWindow.h"
#include "stars/StarField.h"
#include "test_main_fixture.h"

#include <QBackingStore>
#include <QExposeEvent>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The backing store's image, where the form's paint writes.
const QImage* BackingImage(QWidget& widget) {
    QBackingStore* store = widget.backingStore();
    if (store == nullptr || store->paintDevice() == nullptr ||
        store->paintDevice()->devType() != QInternal::Image) {
        return nullptr;
    }
    return static_cast<const QImage*>(store->paintDevice());
}

// The first pixel where the backing store differs from what the form shows, or "" when none.
std::string FirstDifference(platform::Form& form) {
    const QImage* shown = BackingImage(*platform::WidgetOf(form));
    if (shown == nullptr) {
        return "no backing store image";
    }
    const platform::Canvas window = form.WindowImage();
    const QImage back = platform::ImageOf(window);
    if (shown->width() < back.width() || shown->height() < back.height()) {
        return "backing store smaller than the window";
    }
    for (int y = 0; y < back.height(); ++y) {
        const auto* want = reinterpret_cast<const QRgb*>(back.constScanLine(y));
        const auto* got = reinterpret_cast<const QRgb*>(shown->constScanLine(y));
        for (int x = 0; x < back.width(); ++x) {
            if ((want[x] & 0xFFFFFFu) != (got[x] & 0xFFFFFFu)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

// Lets the posted update run: the paint and the flush.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::WidgetOf(form)->setGeometry(0, 0, kWidth, kHeight);
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
        form.FillWindow(platform::kBlack);
        form.Present();
        Settle();
        // The straight copy serves a 32-bit image of the window's size.
        const QImage* shown = BackingImage(*platform::WidgetOf(form));
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->format() == QImage::Format_RGB32 ||
                    shown->format() == QImage::Format_ARGB32_Premultiplied)
            << shown->format();
        ASSERT_EQ(FirstDifference(form), "");
    }

    static constexpr int kWidth = 203; // not a whole number of tiles either way
    static constexpr int kHeight = 141;
    platform::Form form;
};

TEST_F(PresentationTest, BackingStoreHoldsTheBackBufferAfterEachChange) {
    platform::Canvas source(40, 30);
    for (int y = 0; y < source.Height(); ++y) {
        for (int x = 0; x < source.Width(); ++x) {
            source.SetPixel(x, y, static_cast<platform::Colour>(0x010203 * (x + 7 * y + 1)));
        }
    }
    struct Case {
        const char* name;
        std::function<void(platform::Form&)> change;
    };
    const std::vector<Case> cases{
        {"single pixels at the corners and tile edges",
         [](platform::Form& f) {
             for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0},
                                                                        {kWidth - 1, 0},
                                                                        {0, kHeight - 1},
                                                                        {kWidth - 1, kHeight - 1},
                                                                        {15, 15},
                                                                        {16, 16},
                                                                        {31, 17},
                                                                        {32, 140},
                                                                        {200, 64}}) {
                 f.SetWindowPixel(x, y, 0xFFFFFF);
             }
         }},
        {"pixels off the window are ignored",
         [](platform::Form& f) {
             f.SetWindowPixel(-1, 5, 0x00FF00);
             f.SetWindowPixel(kWidth, 5, 0x00FF00);
             f.SetWindowPixel(5, kHeight, 0x00FF00);
         }},
        {"erase and redraw the same pixel",
         [](platform::Form& f) {
             f.SetWindowPixel(50, 50, 0x0000FF);
             f.SetWindowPixel(50, 50, platform::kBlack);
             f.SetWindowPixel(51, 50, 0x00FFFF);
         }},
        {"a copied rectangle straddling the right edge",
         [&source](platform::Form& f) { f.CopyToWindow(180, 20, source, 0, 0, 40, 30); }},
        {"more rectangles than the lists hold",
         [&source](platform::Form& f) {
             for (int i = 0; i < 100; ++i) {
                 f.CopyToWindow(i % 190, i % 130, source, i % 30, i % 20, 5, 4);
             }
         }},
        {"more pixels than the lists hold",
         [](platform::Form& f) {
             // 20,000 different pixels (the window has 28,623): the list cannot hold
             // them all, nor an earlier entry stand for a later one.
             for (int i = 0; i < 20000; ++i) {
                 f.SetWindowPixel(i % kWidth, (i / kWidth + i % 7) % kHeight,
                                  static_cast<platform::Colour>(i * 2654435761u) & 0xFFFFFF);
             }
         }},
        {"the lists in use again after an overflow",
         [](platform::Form& f) { f.SetWindowPixel(100, 100, 0xFF00FF); }},
        {"batches of pixels, some off the window",
         [](platform::Form& f) {
             const platform::PixelWrite writes[] = {
                 {0, 0, 0xFFFFFF},   {-1, 3, 0x00FF00},  {202, 140, 0x0000FF},
                 {203, 7, 0x00FF00}, {16, 16, 0x123456}, {16, 16, platform::kBlack},
                 {40, -1, 0x00FF00}, {17, 16, 0x654321}, {100, 141, 0x00FF00}};
             f.SetWindowPixels(writes, std::size(writes));
         }},
        {"more pixels than the lists hold, in batches",
         [](platform::Form& f) {
             std::vector<platform::PixelWrite> writes(128);
             for (int batch = 0; batch < 160; ++batch) {
                 for (int i = 0; i < 128; ++i) {
                     const int n = batch * 128 + i;
                     writes[static_cast<std::size_t>(i)] = {
                         static_cast<std::int16_t>(n % kWidth),
                         static_cast<std::int16_t>((n / kWidth + n % 5) % kHeight),
                         static_cast<platform::Colour>(n * 2246822519u) & 0xFFFFFF};
                 }
                 f.SetWindowPixels(writes.data(), writes.size());
             }
         }},
        {"a batch in the lists again after an overflow",
         [](platform::Form& f) {
             const platform::PixelWrite writes[] = {{100, 100, 0x00FFFF}, {101, 100, 0xFF0000}};
             f.SetWindowPixels(writes, std::size(writes));
         }},
        {"the whole window", [](platform::Form& f) { f.FillWindow(0x102030); }},
    };
    for (const Case& c : cases) {
        c.change(form);
        form.Present();
        Settle();
        EXPECT_EQ(FirstDifference(form), "") << c.name;
    }
}

TEST_F(PresentationTest, ChangesBetweenPaintsAllArrive) {
    // Two presentations before the paint runs, a change left unpresented, and a paint Qt
    // asks for on its own in between.
    form.SetWindowPixel(10, 10, 0xFFFFFF);
    form.Present();
    form.SetWindowPixel(150, 120, 0xFFFFFF);
    form.Present();
    form.SetWindowPixel(70, 30, 0x00FF00);
    platform::WidgetOf(form)->update(QRect(100, 0, 50, 50));
    Settle();
    form.Present();
    Settle();
    EXPECT_EQ(FirstDifference(form), "");
    platform::WidgetOf(form)->repaint(
        QRect(0, 0, 20, 20)); // a paint of a region that was never presented
    form.SetWindowPixel(5, 5, 0x0000FF);
    form.Present();
    Settle();
    EXPECT_EQ(FirstDifference(form), "");
}

TEST_F(PresentationTest, ChangesWhileHiddenArriveWhenShownAgain) {
    form.Hide();
    form.FillWindow(0x405060);
    form.SetWindowPixel(20, 20, 0xFFFFFF);
    form.Present(); // hidden: nothing is presented
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    Settle();
    form.SetWindowPixel(21, 20, 0xFFFFFF);
    form.Present();
    Settle();
    EXPECT_EQ(FirstDifference(form), "");
}

TEST_F(PresentationTest, GrabStillPaintsTheBackBuffer) {
    form.SetWindowPixel(7, 9, 0x00FF00);
    form.Present();
    const QImage grabbed = platform::WidgetOf(form)->grab().toImage(); // before the posted paint
    EXPECT_EQ(grabbed.pixel(7, 9) & 0xFFFFFFu,
              platform::ToArgb(form.WindowPixel(7, 9)) & 0xFFFFFFu);
    Settle();
    EXPECT_EQ(FirstDifference(form), "");
}

// The running saver: cube and flying stars, a paint after every tick as in the event loop.
class SaverPresentationTest : public saver_test::SaverTest {
protected:
    void SetUp() override {
        saver_test::CreateFreshSaverWindow();
        SaverTest::SetUp();
    }
    void TearDown() override {
        if (display::Form1->Visible()) {
            display::Form1->Close();
        }
        options::Config->StarBox->SetChecked(false);
        QCoreApplication::processEvents();
        // The offscreen platform would not activate a window shown again while a hidden
        // one keeps the focus: park it elsewhere.
        static QWidget* parking = new QWidget();
        parking->show();
        parking->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(parking));
        parking->hide();
    }
    // 999 flying stars and the cube turning, the window shown maximised.
    static void ShowWithFlyingStars() {
        options::Config->StarBox->SetChecked(true);
        options::Config->FixedBox->SetChecked(false);
        options::Config->StarBar->SetPosition(999);
        options::Config->SpeedBar->SetPosition(3);
        SetSpeeds(1, 2, 3);
        display::Form1->ShowMaximized();
    }
};

TEST_F(SaverPresentationTest, TicksWithStarsReachTheBackingStore) {
    display::TForm1& form = *display::Form1;
    ShowWithFlyingStars();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    form.Timer1->SetEnabled(false); // ticks come from the test alone
    Settle();
    ASSERT_FALSE(form.Closed());
    ASSERT_NE(stars::StarArray, nullptr);
    for (int tick = 1; tick <= 30; ++tick) {
        Tick();
        Settle();
        ASSERT_EQ(FirstDifference(form), "") << "tick " << tick;
    }
}

// The pixels other than black within the cube's reach of the window's centre.
int CubePixels(const display::TForm1& form) {
    const platform::Canvas image = form.WindowImage();
    const cube::ScreenPoint centre = form.ClientCentre();
    int count = 0;
    for (int y = centre.Y - 120; y < centre.Y + 120; ++y) {
        for (int x = centre.X - 120; x < centre.X + 120; ++x) {
            count += image.Pixel(x, y) != platform::kBlack ? 1 : 0;
        }
    }
    return count;
}

// The window shows the cube as soon as it shows, before the first tick; an expose repaints
// what the window showed, stars and all, rather than black; a new size shows the cube in its
// new place at once. Each time the backing store holds what the form says it shows.
TEST_F(SaverPresentationTest, TheCubeShowsAtOnceAndStaysThroughAnExposeAndANewSize) {
    display::TForm1& form = *display::Form1;
    ShowWithFlyingStars();
    form.Timer1->SetEnabled(false); // ticks come from the test alone
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    Settle();
    EXPECT_GT(CubePixels(form), 5000) << "no cube before the first tick";
    EXPECT_EQ(FirstDifference(form), "");

    Tick(5);
    Settle();
    const platform::Canvas before = form.WindowImage();
    QWindow* window = platform::WidgetOf(form)->windowHandle();
    ASSERT_NE(window, nullptr);
    QExposeEvent expose(QRegion(0, 0, form.ClientWidth(), form.ClientHeight()));
    QCoreApplication::sendEvent(window, &expose);
    Settle();
    const platform::Canvas after = form.WindowImage();
    ASSERT_EQ(after.Width(), before.Width());
    int changed = 0;
    for (int y = 0; y < after.Height(); ++y) {
        for (int x = 0; x < after.Width(); ++x) {
            changed += after.Pixel(x, y) != before.Pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(changed, 0) << "the expose changed what the window shows";
    EXPECT_EQ(FirstDifference(form), "");

    form.SetClientSize(form.ClientWidth() - 200, form.ClientHeight() - 100);
    Settle();
    EXPECT_GT(CubePixels(form), 5000) << "no cube after the new size";
    EXPECT_EQ(FirstDifference(form), "");
}

} // namespace
