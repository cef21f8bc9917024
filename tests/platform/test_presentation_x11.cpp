// Presentation on a real X server: Present() sends what changed to the server at once, with no
// paint event, so the server's copy of the window must hold the back buffer right after each
// Present() without the event loop running: our own window, and a window of another client the
// form is hosted in, at its size or scaled. The parent test runs this test binary again on the
// xcb platform under its own Xvfb, with Qt's shared memory on and off (the form uses none of
// it either way), and on servers of 16 and 30 bits, where each pixel must be the back buffer's
// colour in the server's layout.

#include "platform/forms/CanvasImage.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/Form.h"
#include "platform/forms/NativeWindow.h"
#include "platform/raster/Canvas.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr int kWidth = 203; // odd sizes, nothing aligned
constexpr int kHeight = 141;

// An 8-bit channel as the server keeps it under mask: its top bits where the mask has fewer,
// repeated into the low bits where it has more.
std::uint32_t ToMask(std::uint32_t value, std::uint32_t mask) {
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    const std::uint32_t channel =
        bits <= 8 ? value >> (8 - bits) : value << (bits - 8) | value >> (16 - bits);
    return channel << shift;
}

// The first pixel where the server's copy of the window differs from the back buffer in the
// server's layout, each window pixel showing the nearest pixel of the back buffer.
std::string FirstServerDifference(platform::Form& form, std::uint32_t window) {
    testsupport::XClient x(qEnvironmentVariable("DISPLAY"));
    const xcb_visualtype_t* visual = x.Connected() ? x.RootVisual() : nullptr;
    if (visual == nullptr) {
        return "no connection";
    }
    const std::vector<std::uint32_t> shown = x.ReadRaw(window);
    const int width = x.RawWidth();
    const int height = x.RawHeight();
    if (shown.empty()) {
        return "cannot read the window";
    }
    const std::uint32_t used = visual->red_mask | visual->green_mask | visual->blue_mask;
    const platform::Canvas image = form.WindowImage();
    const QImage back = platform::ImageOf(image);
    for (int y = 0; y < height; ++y) {
        for (int x0 = 0; x0 < width; ++x0) {
            const QRgb rgb = back.pixel(static_cast<int>(std::int64_t{x0} * back.width() / width),
                                        static_cast<int>(std::int64_t{y} * back.height() / height));
            const std::uint32_t want = ToMask(qRed(rgb), visual->red_mask) |
                                       ToMask(qGreen(rgb), visual->green_mask) |
                                       ToMask(qBlue(rgb), visual->blue_mask);
            const std::uint32_t got = shown[static_cast<std::size_t>(y) * width + x0] & used;
            if (got != want) {
                return std::to_string(x0) + "," + std::to_string(y) + ": " + std::to_string(got) +
                       " for " + std::to_string(want);
            }
        }
    }
    return "";
}

void ChangeAndCompare(platform::Form& form, std::uint32_t window, int frames);

// Runs in the child only (the xcb platform); skipped in the ordinary headless run.
TEST(X11PresentationChild, ServerHoldsEachPresentWithoutAPaint) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    platform::Form form;
    platform::WidgetOf(form)->setGeometry(0, 0, kWidth, kHeight);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    form.FillWindow(platform::kBlack);
    form.Present();
    for (int i = 0; i < 20; ++i) { // the first paint after the show goes the usual way
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    const auto window = static_cast<std::uint32_t>(platform::WidgetOf(form)->winId());
    ASSERT_EQ(FirstServerDifference(form, window), "");
    ChangeAndCompare(form, window, 40);
}

// Runs in the child only: windows of another client (as a daemon's), the form hosted in each:
// one of the frame's size, one smaller than the frame's minimum (shown scaled down), and one
// beyond the largest frame (shown scaled up).
TEST(X11PresentationChild, AHostWindowHoldsEachPresent) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    struct Case {
        QSize Window;
        int Frames;
    };
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    for (const Case& c : {Case{{kWidth, kHeight}, 40}, Case{{150, 61}, 40},
                          Case{{3843, 2161}, qEnvironmentVariableIsSet("LARGE") ? 6 : 0}}) {
        if (c.Frames == 0) {
            continue; // the server's screen is too small to read the window back
        }
        const std::uint32_t window = daemon.CreateWindow(0, 0, c.Window.width(), c.Window.height());
        platform::Form form;
        ASSERT_TRUE(form.Host(window, kWidth, kHeight));
        ASSERT_TRUE(form.Hosted());
        ASSERT_EQ(form.ClientWidth() == c.Window.width(), c.Window.width() == kWidth);
        form.FillWindow(platform::kBlack);
        form.Present();
        ASSERT_EQ(FirstServerDifference(form, window), "") << c.Window.width();
        ChangeAndCompare(form, window, c.Frames);
        daemon.Destroy(window);
    }
}

// Runs in the child only: a copy of an unchanged small drawing sends only the drawing's box. A
// pixel of the window painted by another client, inside the copied rectangle but outside the
// drawing, stays as it is; a whole copy would paint it over.
TEST(X11PresentationChild, AnUnchangedSmallDrawingSendsOnlyItsBox) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    const std::uint32_t window = daemon.CreateWindow(0, 0, kWidth, kHeight);
    platform::Form form;
    ASSERT_TRUE(form.Host(window, kWidth, kHeight));
    platform::Canvas source(141, 121);
    const platform::CanvasPoint quad[4] = {{100, 100}, {120, 100}, {120, 120}, {100, 120}};
    const auto drawAndCopy = [&] {
        source.SetBrushColour(platform::kBlack);
        source.FillRect(0, 0, source.Width(), source.Height());
        source.SetBrushColour(0x0000FF);
        source.Polygon(quad, 4);
        form.CopyToWindow(10, 10, source, 0, 0, source.Width(), source.Height());
        form.Present();
    };
    drawAndCopy();
    drawAndCopy();
    daemon.WhitenPixel(window, 15, 15);
    drawAndCopy();
    const QImage shown = daemon.Read(window);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(15, 15) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(shown.pixel(110 + 10, 110 + 10) & 0xFFFFFFu, 0xFF0000u); // red, as 0x0000FF is
    daemon.Destroy(window);
}

// Waits for the form to take the server's events, then compares.
std::string ServerDifferenceAfterEvents(platform::Form& form, std::uint32_t window) {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    return FirstServerDifference(form, window);
}

// Runs in the child only: whatever another client leaves on the window, an expose repaints
// what the form shows, in our own window and in a host's; after a host window's new size the
// form shows its new frame, at first black, then what it draws, scaled.
TEST(X11PresentationChild, AnExposeAndAHostsNewSizeRepaintWhatTheFormShows) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    {
        platform::Form form;
        platform::WidgetOf(form)->setGeometry(0, 0, kWidth, kHeight);
        form.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
        const auto window = static_cast<std::uint32_t>(platform::WidgetOf(form)->winId());
        form.FillWindow(0x224466);
        ChangeAndCompare(form, window, 5);
        daemon.ScribbleAndExpose(window);
        EXPECT_EQ(ServerDifferenceAfterEvents(form, window), "") << "own window";
    }
    const std::uint32_t window = daemon.CreateWindow(0, 0, kWidth, kHeight);
    platform::Form form;
    ASSERT_TRUE(form.Host(window, kWidth, kHeight));
    form.FillWindow(0x224466);
    ChangeAndCompare(form, window, 5);
    daemon.ScribbleAndExpose(window);
    EXPECT_EQ(ServerDifferenceAfterEvents(form, window), "") << "host";
    daemon.Resize(window, 150, 61);
    EXPECT_EQ(ServerDifferenceAfterEvents(form, window), "") << "host's new size";
    ASSERT_NE(form.ClientWidth(), kWidth);
    ChangeAndCompare(form, window, 5);
    daemon.ScribbleAndExpose(window);
    EXPECT_EQ(ServerDifferenceAfterEvents(form, window), "") << "host's new size, exposed";
    daemon.Destroy(window);
}

// Runs in the child only: a dialog's image control sends each new frame of its canvas to the
// server at once, without the event loop and without a paint, into the dialog's window.
TEST(X11PresentationChild, AnImageControlSendsEachFrameAtOnce) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    platform::Dialog dialog;
    dialog.SetClientSize(200, 150);
    platform::Canvas picture(105, 105);
    auto* view = new platform::Image(dialog, picture);
    view->SetBounds(60, 20, 105, 105);
    dialog.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(dialog)));
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    testsupport::XClient x(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(x.Connected());
    const auto window = static_cast<std::uint32_t>(platform::WidgetOf(dialog)->winId());
    std::mt19937 random(3);
    for (int frame = 0; frame < 10; ++frame) {
        picture.SetBrushColour(static_cast<platform::Colour>(random() & 0xFFFFFFu));
        picture.FillRect(0, 0, 105, 105);
        picture.SetBrushColour(static_cast<platform::Colour>(random() & 0xFFFFFFu));
        const int at = static_cast<int>(random() % 80);
        picture.FillRect(at, at, at + 20, at + 20);
        view->Invalidate(); // no event processing from here to the read
        const std::vector<std::uint32_t> shown = x.ReadRaw(window);
        ASSERT_FALSE(shown.empty());
        const xcb_visualtype_t* visual = x.RootVisual();
        const QImage want = platform::ImageOf(picture);
        for (const QPoint p : {QPoint(0, 0), QPoint(104, 104), QPoint(at + 5, at + 5)}) {
            const QRgb rgb = want.pixel(p);
            const std::uint32_t value = ToMask(qRed(rgb), visual->red_mask) |
                                        ToMask(qGreen(rgb), visual->green_mask) |
                                        ToMask(qBlue(rgb), visual->blue_mask);
            const std::uint32_t used = visual->red_mask | visual->green_mask | visual->blue_mask;
            ASSERT_EQ(shown[static_cast<std::size_t>(20 + p.y()) * x.RawWidth() + 60 + p.x()] &
                          used,
                      value)
                << "frame " << frame << " at " << p.x() << "," << p.y();
        }
    }
}

void ChangeAndCompare(platform::Form& form, std::uint32_t window, int frames) {
    std::mt19937 random(7);
    // The window shows the block until the next copy: it outlives the call.
    static platform::Canvas block(37, 29);
    const int width = form.ClientWidth();
    const int height = form.ClientHeight();
    for (int frame = 0; frame < frames; ++frame) {
        // Scattered pixels, as stars change them, and a block copied in, as the cube is.
        for (int i = 0; i < 60; ++i) {
            form.SetWindowPixel(static_cast<int>(random() % width),
                                static_cast<int>(random() % height),
                                static_cast<platform::Colour>(random() & 0xFFFFFFu));
        }
        block.SetBrushColour(static_cast<platform::Colour>(random() & 0xFFFFFFu));
        block.FillRect(0, 0, block.Width(), block.Height());
        const int left = static_cast<int>(random() % (width + 20)) - 10;
        const int top = static_cast<int>(random() % (height + 20)) - 10;
        form.CopyToWindow(left, top, block, 0, 0, block.Width(), block.Height());
        form.Present(); // no event processing from here to the read
        ASSERT_EQ(FirstServerDifference(form, window), "") << "frame " << frame;
    }
}

TEST(X11PresentationTest, EveryPresentReachesTheServerInEachLayoutWithAndWithoutSharedMemory) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the child";
    }
    struct Server {
        const char* Screen;
        bool Shared;
        bool Large; // room for a window beyond the largest frame
    };
    for (const Server& s :
         {Server{"1280x800x24", true, false}, Server{"1280x800x24", false, false},
          Server{"3900x2200x24", false, true}, Server{"1280x800x16", false, false},
          Server{"1280x800x30", false, false}}) {
        testsupport::XServer x(QString::fromLatin1(s.Screen));
        if (!x.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        if (!s.Shared) {
            env.insert(QStringLiteral("QT_XCB_NO_MITSHM"), QStringLiteral("1"));
        }
        if (s.Large) {
            env.insert(QStringLiteral("LARGE"), QStringLiteral("1"));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=X11PresentationChild.*")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0)
            << s.Screen << (s.Shared ? " shared: " : " uploaded: ") << output.toStdString();
        // Ran, not skipped.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 5 tests")))
            << output.toStdString();
    }
}

} // namespace
