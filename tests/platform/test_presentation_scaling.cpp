// Frames on screens of more than one device pixel per logical one. At a ratio of N (or more,
// short of N + 1) every frame pixel is an N x N block of the window's device pixels, starting at
// the window's corner, so that the cube drawn at the frame's centre shows at the window's: in
// our own window, in a host's, and in the dialog's preview, which keeps to its own area. The
// parent runs this binary again on the xcb platform under its own Xvfb at each scale factor;
// the checks read the windows back from the server.

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/Form.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/raster/Canvas.h"
#include "tests/support/ChildRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

bool InChild() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           qEnvironmentVariableIsSet("EXPECTED_WHOLE");
}

// The block size the parent expects at the scale it set, and that scale.
int ExpectedWhole() {
    return qEnvironmentVariableIntValue("EXPECTED_WHOLE");
}
double Ratio() {
    return qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
}

void Settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
}

QImage Shown(std::uint32_t window) {
    testsupport::XClient x(qEnvironmentVariable("DISPLAY"));
    return x.Connected() ? x.Read(window) : QImage();
}

// The first window pixel that does not show the frame pixel under it, window pixel (x, y)
// showing frame pixel (x * frame width / spanWidth, y * frame height / spanHeight).
std::string FirstDifference(const QImage& shown, const QImage& frame, int spanWidth,
                            int spanHeight) {
    if (shown.isNull()) {
        return "cannot read the window";
    }
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb want =
                frame.pixel(static_cast<int>(std::int64_t{x} * frame.width() / spanWidth),
                            static_cast<int>(std::int64_t{y} * frame.height() / spanHeight));
            if ((shown.pixel(x, y) & 0xFFFFFFu) != (want & 0xFFFFFFu)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

// What the form's window shows, as an image (it keeps the form's canvas with it).
struct WindowImage {
    explicit WindowImage(const platform::Form& form) : Canvas(form.WindowImage()) {}
    platform::Canvas Canvas;
    QImage Image = platform::ImageOf(Canvas);
};

// Stars and a cube's block, as a tick changes them, presented.
void DrawFrame(platform::Form& form, std::mt19937& random) {
    static platform::Canvas block(37, 29); // the window shows it until the next copy
    for (int i = 0; i < 60; ++i) {
        form.SetWindowPixel(static_cast<int>(random() % form.ClientWidth()),
                            static_cast<int>(random() % form.ClientHeight()),
                            static_cast<platform::Colour>(random() & 0xFFFFFFu));
    }
    block.SetBrushColour(static_cast<platform::Colour>(random() & 0xFFFFFFu));
    block.FillRect(0, 0, block.Width(), block.Height());
    form.CopyToWindow(static_cast<int>(random() % form.ClientWidth()) - 10,
                      static_cast<int>(random() % form.ClientHeight()) - 10, block, 0, 0,
                      block.Width(), block.Height());
    form.Present(); // no event processing from here to the read
}

TEST(X11ScalingChild, OurWindowShowsEachFramePixelAsAWholeBlock) {
    if (!InChild()) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11ScalingTest";
    }
    const int whole = ExpectedWhole();
    platform::Form form;
    platform::WidgetOf(form)->setGeometry(0, 0, 202, 140);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    form.FillWindow(platform::kBlack);
    form.Present();
    Settle();
    const auto window = static_cast<std::uint32_t>(platform::WidgetOf(form)->winId());
    const QImage first = Shown(window);
    ASSERT_EQ(first.width(), std::lround(202 * Ratio()));
    // The frame holds the window's device pixels, the last block cut by the edge.
    EXPECT_EQ(form.ClientWidth(), (first.width() + whole - 1) / whole);
    EXPECT_EQ(form.ClientHeight(), (first.height() + whole - 1) / whole);
    std::mt19937 random(5);
    for (int frame = 0; frame < 20; ++frame) {
        DrawFrame(form, random);
        ASSERT_EQ(FirstDifference(Shown(window), WindowImage(form).Image,
                                  form.ClientWidth() * whole, form.ClientHeight() * whole),
                  "")
            << "frame " << frame;
    }
    // An expose repaints in the same blocks.
    testsupport::XClient(qEnvironmentVariable("DISPLAY")).ScribbleAndExpose(window);
    Settle();
    EXPECT_EQ(FirstDifference(Shown(window), WindowImage(form).Image, form.ClientWidth() * whole,
                              form.ClientHeight() * whole),
              "");
}

TEST(X11ScalingChild, AHostWindowShowsWholeBlocksOrTheFrameFittedToIt) {
    if (!InChild()) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11ScalingTest";
    }
    const int whole = ExpectedWhole();
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    struct Case {
        int Width;
        int Height;
        bool Blocks; // else smaller than the frame's least size: fitted to the window
    };
    for (const Case& c : {Case{405, 283, true}, Case{150, 61, false}}) {
        const std::uint32_t window = daemon.CreateWindow(0, 0, c.Width, c.Height);
        platform::Form form;
        ASSERT_TRUE(form.Host(window, 120, 100));
        form.FillWindow(platform::kBlack);
        std::mt19937 random(9);
        for (int frame = 0; frame < 10; ++frame) {
            DrawFrame(form, random);
            const int spanWidth = c.Blocks ? form.ClientWidth() * whole : c.Width;
            const int spanHeight = c.Blocks ? form.ClientHeight() * whole : c.Height;
            ASSERT_EQ(
                FirstDifference(Shown(window), WindowImage(form).Image, spanWidth, spanHeight), "")
                << c.Width << "x" << c.Height << ", frame " << frame;
        }
        if (c.Blocks) {
            EXPECT_EQ(form.ClientWidth(), (c.Width + whole - 1) / whole);
            EXPECT_EQ(form.ClientHeight(), (c.Height + whole - 1) / whole);
        }
        daemon.Destroy(window);
    }
}

// Where the preview's first pixel shows, found by its colour, which no other pixel has.
QPoint FindPixel(const QImage& shown, QRgb rgb) {
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if ((shown.pixel(x, y) & 0xFFFFFFu) == (rgb & 0xFFFFFFu)) {
                return {x, y};
            }
        }
    }
    return {-1, -1};
}

// The picture shown at at in whole x whole blocks, inside the view's area and centred in it
// within a block, on the dialog's background everywhere else in the area.
void ExpectPreviewInItsArea(const QImage& shown, const QImage& picture, QRect logicalArea,
                            const std::string& when) {
    const int whole = ExpectedWhole();
    const QPoint at = FindPixel(shown, picture.pixel(0, 0));
    ASSERT_NE(at.x(), -1) << when << ": the preview is not shown";
    const int left = static_cast<int>(std::lround(logicalArea.left() * Ratio()));
    const int top = static_cast<int>(std::lround(logicalArea.top() * Ratio()));
    const int right = static_cast<int>(std::lround((logicalArea.right() + 1) * Ratio()));
    const int bottom = static_cast<int>(std::lround((logicalArea.bottom() + 1) * Ratio()));
    const int size = picture.width() * whole;
    EXPECT_GE(at.x(), left) << when;
    EXPECT_GE(at.y(), top) << when;
    EXPECT_LE(at.x() + size, right) << when;
    EXPECT_LE(at.y() + size, bottom) << when;
    EXPECT_LE(std::abs((at.x() - left) - (right - at.x() - size)), 2 * whole) << when;
    EXPECT_LE(std::abs((at.y() - top) - (bottom - at.y() - size)), 2 * whole) << when;
    const QRgb background = shown.pixel(left - 1, top - 1) & 0xFFFFFFu;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const bool inside =
                x >= at.x() && x < at.x() + size && y >= at.y() && y < at.y() + size;
            const QRgb want =
                inside ? picture.pixel((x - at.x()) / whole, (y - at.y()) / whole) : background;
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, want & 0xFFFFFFu)
                << when << " at " << x << "," << y;
        }
    }
}

TEST(X11ScalingChild, ThePreviewKeepsToItsAreaInWholeBlocks) {
    if (!InChild()) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11ScalingTest";
    }
    platform::Dialog dialog;
    dialog.SetClientSize(200, 150);
    platform::Canvas picture(105, 105);
    auto* view = new platform::Image(dialog, picture);
    const QRect area(60, 20, 105, 105);
    view->SetBounds(area.x(), area.y(), area.width(), area.height());
    // Every pixel its own colour.
    std::uint32_t base = 0x102030;
    const auto paint = [&] {
        for (int y = 0; y < 105; ++y) {
            for (int x = 0; x < 105; ++x) {
                picture.SetPixel(x, y, static_cast<platform::Colour>(base + (y << 8 | x) * 3));
            }
        }
    };
    paint();
    dialog.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(dialog)));
    Settle();
    const auto window = static_cast<std::uint32_t>(platform::WidgetOf(dialog)->winId());
    // Qt's paint at the show, then ours at each frame.
    ExpectPreviewInItsArea(Shown(window), platform::ImageOf(picture), area, "painted");
    for (int frame = 0; frame < 3; ++frame) {
        base += 0x010101;
        paint();
        view->Invalidate();
        Settle();
        ExpectPreviewInItsArea(Shown(window), platform::ImageOf(picture), area,
                               "frame " + std::to_string(frame));
    }
}

TEST(X11ScalingChild, EveryPixelSentToAThirtyTwoBitWindowIsOpaque) {
    if (!InChild()) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11ScalingTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    const std::uint32_t window = daemon.CreateArgbWindow(203, 141);
    ASSERT_NE(window, 0u) << "the server has no 32-bit visual";
    platform::Form form;
    ASSERT_TRUE(form.Host(window, 100, 100));
    form.FillWindow(platform::kBlack);
    std::mt19937 random(11);
    for (int frame = 0; frame < 5; ++frame) {
        DrawFrame(form, random);
        const std::vector<std::uint32_t> raw = daemon.ReadRaw(window);
        ASSERT_FALSE(raw.empty());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            ASSERT_EQ(raw[i] >> 24, 0xFFu) << "frame " << frame << ", pixel "
                                           << i % static_cast<std::size_t>(daemon.RawWidth()) << ","
                                           << i / static_cast<std::size_t>(daemon.RawWidth());
        }
    }
    daemon.Destroy(window);
}

TEST(X11ScalingTest, FramesAreWholeBlocksAtRatiosOneTwoAndOneAndAHalf) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the child";
    }
    struct Scale {
        const char* Factor;
        int Whole;
    };
    for (const Scale& s : {Scale{"1", 1}, Scale{"2", 2}, Scale{"1.5", 1}}) {
        testsupport::XServer x;
        if (!x.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(s.Factor));
        env.insert(QStringLiteral("EXPECTED_WHOLE"), QString::number(s.Whole));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=X11ScalingChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << "scale " << s.Factor << ": " << output.toStdString();
        EXPECT_TRUE(testsupport::AllChildTestsPassed(output.toStdString()));
    }
}

} // namespace
