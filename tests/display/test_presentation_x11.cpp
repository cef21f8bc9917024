// Presentation on a real X server: Present() sends what changed to the server at once, with no
// paint event, so the server's copy of the window must hold the back buffer right after each
// Present() without the event loop running: our own window, and a window of another client the
// form is hosted in. The parent test runs this test binary again on the xcb platform under its
// own Xvfb, with Qt's shared memory on and off (the form uses none of it either way).

#include "platform/Canvas.h"
#include "platform/Form.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

namespace {

constexpr int kWidth = 203; // odd sizes, nothing aligned
constexpr int kHeight = 141;

// The first pixel where the server's copy of the window differs from the back buffer.
std::string FirstServerDifference(platform::Form& form, WId window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return "no screen";
    }
    const QImage shown = screen->grabWindow(window, 0, 0, kWidth, kHeight)
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.width() != kWidth || shown.height() != kHeight) {
        return "grabbed " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
    }
    const QImage& back = std::as_const(form).WindowCanvas().Image();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if ((shown.pixel(x, y) & 0xFFFFFFu) != (back.pixel(x, y) & 0xFFFFFFu)) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

void ChangeAndCompare(platform::Form& form, WId window);

// Runs in the child only (the xcb platform); skipped in the ordinary headless run.
TEST(X11PresentationChild, ServerHoldsEachPresentWithoutAPaint) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    platform::Form form;
    form.setGeometry(0, 0, kWidth, kHeight);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.FillWindow(platform::kBlack);
    form.Present();
    for (int i = 0; i < 20; ++i) { // the first paint after the show goes the usual way
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    ASSERT_EQ(FirstServerDifference(form, form.winId()), "");
    ChangeAndCompare(form, form.winId());
}

// Runs in the child only: a window of another client (as a daemon's), the form hosted in it.
TEST(X11PresentationChild, AHostWindowHoldsEachPresent) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    const std::uint32_t window = daemon.CreateWindow(0, 0, kWidth, kHeight);
    platform::Form form;
    ASSERT_TRUE(form.Host(window, QSize(kWidth, kHeight)));
    ASSERT_TRUE(form.Hosted());
    ASSERT_EQ(form.ClientWidth(), kWidth);
    form.FillWindow(platform::kBlack);
    form.Present();
    ASSERT_EQ(FirstServerDifference(form, window), "");
    ChangeAndCompare(form, window);
}

void ChangeAndCompare(platform::Form& form, WId window) {
    std::mt19937 random(7);
    platform::Canvas block(37, 29);
    for (int frame = 0; frame < 40; ++frame) {
        // Scattered pixels, as stars change them, and a block copied in, as the cube is.
        for (int i = 0; i < 60; ++i) {
            form.SetWindowPixel(static_cast<int>(random() % kWidth),
                                static_cast<int>(random() % kHeight),
                                static_cast<platform::Colour>(random() & 0xFFFFFFu));
        }
        block.SetBrushColour(static_cast<platform::Colour>(random() & 0xFFFFFFu));
        block.FillRect(0, 0, block.Width(), block.Height());
        const int left = static_cast<int>(random() % (kWidth + 20)) - 10;
        const int top = static_cast<int>(random() % (kHeight + 20)) - 10;
        form.CopyToWindow(left, top, block, 0, 0, block.Width(), block.Height());
        form.Present(); // no event processing from here to the grab
        ASSERT_EQ(FirstServerDifference(form, window), "") << "frame " << frame;
    }
}

TEST(X11PresentationTest, EveryPresentReachesTheServerWithAndWithoutSharedMemory) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the child";
    }
    testsupport::XServer x;
    if (!x.Running()) {
        GTEST_SKIP() << "no Xvfb / xwininfo";
    }
    for (const bool shared : {true, false}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), x.Display());
        if (!shared) {
            env.insert(QStringLiteral("QT_XCB_NO_MITSHM"), QStringLiteral("1"));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=X11PresentationChild.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0)
            << (shared ? "shared: " : "uploaded: ") << output.toStdString();
        // Ran, not skipped.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests")))
            << output.toStdString();
    }
}

} // namespace
