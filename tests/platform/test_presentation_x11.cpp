// Presentation on a real X server: Present() sends what changed to the server at once, with no
// paint event, so the server's copy of the window must hold what the form shows right after each
// Present() without the event loop running: our own window, and a window of another client the
// form is hosted in, at its size or scaled. The parent test runs this test binary again on the
// xcb platform under its own Xvfb, with Qt's shared memory on and off (the form does not use
// Qt's), on servers of 16 and 30 bits, where each pixel must be the form's colour in the
// server's layout, and with the images through our staging segments or the socket: on servers
// with MIT-SHM, without it, and from another IPC namespace, where the server cannot attach them.

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/Form.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/PixelPosition.h"
#include "platform/x11/X11Presenter.h"
#include "tests/support/ChildRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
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

// The first pixel where the server's copy of the window differs from an image in the server's
// layout, each window pixel showing the nearest pixel of the image.
std::string FirstServerDifference(const QImage& back, std::uint32_t window) {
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

// ... and from what the form says the window shows.
std::string FirstServerDifference(platform::Form& form, std::uint32_t window) {
    const platform::Canvas image = form.WindowImage();
    return FirstServerDifference(platform::ImageOf(image), window);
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
// Waits until the server has done every request of ours sent so far.
void ServerDone() {
    xcb_connection_t* ours = platform::X11Connection();
    std::free(xcb_get_input_focus_reply(ours, xcb_get_input_focus(ours), nullptr));
}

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
        // The reading client's request may reach a busy server before ours: wait for ours.
        ServerDone();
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

// What the parent expects of the presenter's images: through shared memory or the socket.
platform::X11Presenter::Sharing ExpectedSharing() {
    return qEnvironmentVariable("SHARING") == QLatin1String("shared")
               ? platform::X11Presenter::Sharing::Shared
               : platform::X11Presenter::Sharing::Socket;
}

// Runs in the child only: a frame's images go the way the server allows, and a staging
// segment is not written while the server may still read it. Another client grabs the server,
// so that it reads none of our requests, while frame after frame puts a block of its own
// colour in a place of its own: a segment written again too early turns an earlier block into
// a later one's colour.
TEST(X11PresentationChild, ImagesGoTheWayTheServerAllowsAndNoSegmentIsRewrittenEarly) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    const std::uint32_t window = daemon.CreateWindow(0, 0, kWidth, kHeight);
    std::string why;
    const auto presenter = platform::X11Presenter::ForWindow(window, &why);
    ASSERT_NE(presenter, nullptr) << why;
    platform::Canvas frame(kWidth, kHeight);
    constexpr int kBlocks = 10; // more frames than any sensible number of segments
    const auto block = [](int i) { return QRect(5 + i % 5 * 40, 7 + i / 5 * 60, 30, 40); };
    const auto put = [&](const QRect& r) {
        presenter->PutCanvas(frame, r.x(), r.y(), r.x(), r.y(), r.width(), r.height());
        presenter->Flush();
    };
    // Every segment made before the grab (their making takes round trips).
    put(QRect(0, 0, kWidth, kHeight));
    for (int i = 0; i < kBlocks; ++i) {
        put(block(i));
    }
    EXPECT_EQ(presenter->ImageSharing(), ExpectedSharing());

    xcb_connection_t* grabber = xcb_connect(qEnvironmentVariable("DISPLAY").toLocal8Bit(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(grabber), 0);
    xcb_grab_server(grabber);
    std::free(xcb_get_input_focus_reply(grabber, xcb_get_input_focus(grabber), nullptr));
    std::thread release([grabber] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        xcb_ungrab_server(grabber);
        xcb_flush(grabber);
    });
    for (int i = 0; i < kBlocks; ++i) {
        const QRect place = block(i);
        frame.SetBrushColour(static_cast<platform::Colour>(0x1F3D5Bu * (i + 1) & 0xFFFFFFu));
        frame.FillRect(place.left(), place.top(), place.right() + 1, place.bottom() + 1);
        put(place);
    }
    release.join();
    xcb_disconnect(grabber);
    ServerDone();
    EXPECT_EQ(FirstServerDifference(platform::ImageOf(frame), window), "");
    daemon.Destroy(window);
}

// Runs in the child only: images wait for the flush so that points go first, yet what is drawn
// later still covers what was drawn before: points sent after the images before them, an
// image over points, and a fill over an image.
TEST(X11PresentationChild, LaterDrawingCoversEarlierImages) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by X11PresentationTest";
    }
    testsupport::XClient daemon(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(daemon.Connected());
    const std::uint32_t window = daemon.CreateWindow(0, 0, kWidth, kHeight);
    const auto presenter = platform::X11Presenter::ForWindow(window);
    ASSERT_NE(presenter, nullptr);
    platform::Canvas grey(kWidth, kHeight);
    grey.SetBrushColour(0x808080);
    grey.FillRect(0, 0, kWidth, kHeight);
    constexpr platform::Colour kStar = 0x40C020;
    const std::uint32_t pixels[] = {platform::PackPixel(10, 10), platform::PackPixel(150, 100)};
    const std::uint32_t words[] = {platform::ToArgb(kStar), platform::ToArgb(kStar)};
    const QRect blackened(120, 80, 50, 20); // over the second image
    presenter->PutCanvas(grey, 0, 0, 0, 0, kWidth, kHeight);
    presenter->SendImages();
    presenter->PutPoints(pixels, words, 2);
    presenter->PutCanvas(grey, 100, 60, 100, 60, 80, 70); // a second image of the same picture
    presenter->FillRect(blackened.left(), blackened.top(), blackened.right() + 1,
                        blackened.bottom() + 1, 0);
    presenter->Flush();
    QImage expected = platform::ImageOf(grey).copy();
    expected.setPixel(10, 10, platform::ToArgb(kStar));
    // (150, 100) lies in the second image, drawn after the points.
    for (int y = blackened.top(); y <= blackened.bottom(); ++y) {
        for (int x = blackened.left(); x <= blackened.right(); ++x) {
            expected.setPixel(x, y, 0xFF000000u);
        }
    }
    ServerDone();
    EXPECT_EQ(FirstServerDifference(expected, window), "");
    daemon.Destroy(window);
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
    enum class Images { Shared, NoServerShm, OtherIpcNamespace };
    struct Server {
        const char* Screen;
        bool Shared; // Qt's own shared memory
        bool Large;  // room for a window beyond the largest frame
        Images Ours; // and how our images can go
    };
    // The server reaches our segments only in our own IPC namespace.
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), {QStringLiteral("--ipc"), QStringLiteral("true")});
    const bool canUnshare = unshare.waitForFinished(5000) && unshare.exitCode() == 0;
    for (const Server& s : {Server{"1280x800x24", true, false, Images::Shared},
                            Server{"1280x800x24", false, false, Images::Shared},
                            Server{"3900x2200x24", false, true, Images::Shared},
                            Server{"1280x800x16", false, false, Images::Shared},
                            Server{"1280x800x30", false, false, Images::Shared},
                            Server{"1280x800x24", false, false, Images::NoServerShm},
                            Server{"1280x800x16", false, false, Images::NoServerShm},
                            Server{"1280x800x30", false, false, Images::NoServerShm},
                            Server{"1280x800x24", true, false, Images::OtherIpcNamespace}}) {
        if (s.Ours == Images::OtherIpcNamespace && !canUnshare) {
            ADD_FAILURE() << "unshare --ipc fails here: the fallback from a failed attach is "
                             "not tried";
            continue;
        }
        testsupport::XServer x(
            QString::fromLatin1(s.Screen),
            s.Ours == Images::NoServerShm
                ? QStringList{QStringLiteral("-extension"), QStringLiteral("MIT-SHM")}
                : QStringList{});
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
        env.insert(QStringLiteral("SHARING"),
                   s.Ours == Images::Shared ? QStringLiteral("shared") : QStringLiteral("socket"));
        QStringList command{QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=X11PresentationChild.*")};
        if (s.Ours == Images::OtherIpcNamespace) {
            command.prepend(QStringLiteral("--ipc"));
            command.prepend(QStringLiteral("unshare"));
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(command.takeFirst(), command);
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0)
            << s.Screen << (s.Shared ? " Qt shared" : " Qt uploaded") << ", ours "
            << static_cast<int>(s.Ours) << ": " << output.toStdString();
        EXPECT_TRUE(testsupport::AllChildTestsPassed(output.toStdString()));
    }
}

} // namespace
