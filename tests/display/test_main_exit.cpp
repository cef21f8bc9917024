// The rules that end the saver, through real events on the offscreen platform, and what the
// shown window does: timer, filter, cursor, paint and presentation.

#include "platform/forms/MessageFilter.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/rtl/Halt.h"
#include "platform/rtl/Memory.h"
#include "stars/StarField.h"
#include "test_main_fixture.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

namespace {

using saver_test::SaverTest;

class ShownSaverTest : public SaverTest {
protected:
    void SetUp() override {
        saver_test::CreateFreshSaverWindow();
        SaverTest::SetUp();
        display::TForm1& form = *display::Form1;
        form.ShowMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
        ASSERT_TRUE(QTest::qWaitForWindowActive(platform::WidgetOf(form)));
        QCoreApplication::processEvents();
        display::StartCursorPos = {100, 100};
        window = platform::WidgetOf(form)->windowHandle();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (display::Form1->Visible()) {
            display::Form1->Close();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(platform::CursorCounter(), 0); // shown again on every way out
        // The offscreen platform keeps a hidden window as its focus window, and would not
        // activate it again on the next show: park the focus elsewhere.
        static QWidget* parking = new QWidget();
        parking->show();
        parking->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(parking));
        parking->hide();
    }
    static bool Ended() { return display::Form1->Closed() && !display::Form1->Visible(); }

    QWindow* window = nullptr;
};

TEST_F(ShownSaverTest, ShowingStartsTheSaverAndTheFirstActivationDoesNotEndIt) {
    display::TForm1& form = *display::Form1;
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_TRUE(platform::MessageFilterInstalled());
    EXPECT_EQ(platform::CursorCounter(), -1);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_TRUE(platform::WidgetOf(form)->isActiveWindow());
    QTest::qWait(150); // a couple of ticks
    EXPECT_FALSE(Ended());
    EXPECT_GE(display::TurnPhase, 1);
    // Frameless, on top, covering the screen.
    EXPECT_TRUE(platform::WidgetOf(form)->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(platform::WidgetOf(form)->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(platform::WidgetOf(form)->geometry(), platform::WidgetOf(form)->screen()->geometry());
    EXPECT_EQ(form.ClientWidth(), platform::WidgetOf(form)->screen()->geometry().width());
}

TEST_F(ShownSaverTest, HorizontalMovesOfMoreThanFivePixelsEnd) {
    struct Case {
        std::vector<QPoint> moves;
        bool ends;
    };
    const std::vector<Case> cases{
        {{{105, 100}}, false},
        {{{95, 100}}, false},
        {{{100, 0}, {100, 400}, {104, 599}}, false}, // vertical moves never count
        {{{106, 100}}, true},
        {{{94, 100}}, true},
        {{{103, 100}, {106, 100}}, true}, // measured from the start, not the last move
        {{{100, 300}, {94, 300}}, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i > 0) {
            SetUp();
        }
        for (const QPoint& point : cases[i].moves) {
            QTest::mouseMove(window, point);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(Ended(), cases[i].ends) << "case " << i;
        TearDown();
    }
}

TEST_F(ShownSaverTest, KeysAndButtonPressesEndButAReleaseAloneDoesNot) {
    const QPoint start(100, 100);
    struct Case {
        const char* name;
        std::function<void(QWindow*)> send;
        bool ends;
    };
    const std::vector<Case> cases{
        {"key down", [](QWindow* w) { QTest::keyPress(w, Qt::Key_A); }, true},
        {"key up", [](QWindow* w) { QTest::keyRelease(w, Qt::Key_Space); }, true},
        {"alt held", [](QWindow* w) { QTest::keyPress(w, Qt::Key_X, Qt::AltModifier); }, true},
        {"alt", [](QWindow* w) { QTest::keyPress(w, Qt::Key_Alt); }, true},
        {"f10", [](QWindow* w) { QTest::keyPress(w, Qt::Key_F10); }, true},
        {"left press", [start](QWindow* w) { QTest::mousePress(w, Qt::LeftButton, {}, start); },
         true},
        {"right press", [start](QWindow* w) { QTest::mousePress(w, Qt::RightButton, {}, start); },
         true},
        {"middle press", [start](QWindow* w) { QTest::mousePress(w, Qt::MiddleButton, {}, start); },
         true},
        {"left release", [start](QWindow* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, start); },
         false},
        {"right release",
         [start](QWindow* w) { QTest::mouseRelease(w, Qt::RightButton, {}, start); }, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i > 0) {
            SetUp();
        }
        QTest::mouseMove(window, start);
        QCoreApplication::processEvents();
        ASSERT_FALSE(Ended()) << cases[i].name;
        cases[i].send(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(Ended(), cases[i].ends) << cases[i].name;
        // Let go of any button still held, so no later move counts as a drag.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            if (QGuiApplication::mouseButtons() & button) {
                QTest::mouseRelease(window, button, {}, start);
            }
        }
        TearDown();
    }
}

TEST_F(ShownSaverTest, LosingActivationEnds) {
    QWidget other;
    other.resize(50, 50);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Ended());
}

TEST_F(ShownSaverTest, ClosingStopsTheTickAndTheFilterAtOnce) {
    display::TForm1& form = *display::Form1;
    options::Config->StarBox->SetChecked(true);
    QTest::keyPress(window, Qt::Key_Escape);
    // Handled in the close itself, before the window is hidden.
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_FALSE(platform::MessageFilterInstalled());
    EXPECT_EQ(stars::StarArray, nullptr);
    const std::int16_t phase = display::TurnPhase;
    // Further input and a while for ticks: nothing runs, nothing closes twice.
    QTest::keyPress(window, Qt::Key_B);
    QTest::mouseMove(window, {300, 300});
    QTest::qWait(150);
    EXPECT_EQ(display::TurnPhase, phase);
    EXPECT_TRUE(Ended());
    options::Config->StarBox->SetChecked(false);
}

TEST_F(ShownSaverTest, AWindowManagersCloseTakesTheSamePath) {
    // The window system's close request arrives at the window, as a window manager's does.
    QCloseEvent request;
    QCoreApplication::sendEvent(window, &request);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Ended());
    EXPECT_FALSE(platform::MessageFilterInstalled());
    EXPECT_FALSE(display::Form1->Timer1->Enabled());
}

// Expose paints the whole client black; a tick presents only what it drew and never runs the
// paint handler, so a pixel outside the cube survives it.
TEST_F(ShownSaverTest, TicksPresentWithoutPainting) {
    display::TForm1& form = *display::Form1;
    for (int x : {0, form.ClientWidth() - 1}) {
        EXPECT_EQ(form.WindowPixel(x, form.ClientHeight() - 1), platform::kBlack);
    }
    form.SetWindowPixel(3, 3, 0xFFFFFF);
    form.Present();
    QTest::qWait(200);
    ASSERT_FALSE(Ended());
    EXPECT_EQ(form.WindowPixel(3, 3), 0xFFFFFFu);
    // What reaches the screen is the back buffer.
    const QImage shown = platform::WidgetOf(form)->grab().toImage();
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFFu, 0xFFFFFFu);
    const platform::Rect16 r = display::CubeRect;
    EXPECT_EQ(shown.pixel(r.Left + 120, r.Top + 116),
              platform::ToArgb(form.WindowPixel(r.Left + 120, r.Top + 116)));
}

} // namespace

namespace {

// Qt hands an input event to the application's filter for the window and again for the
// widget; the old record must come out once, with the old codes and parameters.
TEST(MessageFilter, EachInputEventIsTranslatedOnce) {
    QWidget target;
    target.setMouseTracking(true);
    target.setGeometry(0, 0, 200, 100);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QWindow* window = target.windowHandle();
    std::vector<platform::Message> seen;
    platform::SetMessageFilter([&seen](platform::Message& msg, bool&) { seen.push_back(msg); });

    struct Case {
        const char* name;
        std::function<void()> send;
        std::uint16_t code;
    };
    const std::vector<Case> cases{
        {"move",
         [window] {
             QTest::mouseMove(window, {70, 30});
         },
         platform::WM_MOUSEMOVE},
        {"key", [window] { QTest::keyPress(window, Qt::Key_Q); }, platform::WM_KEYDOWN},
        {"key up", [window] { QTest::keyRelease(window, Qt::Key_Q); }, platform::WM_KEYUP},
        {"sys key", [window] { QTest::keyPress(window, Qt::Key_F10); }, platform::WM_SYSKEYDOWN},
        {"press",
         [window] {
             QTest::mousePress(window, Qt::RightButton, {}, {70, 30});
         },
         platform::WM_RBUTTONDOWN},
        {"release",
         [window] {
             QTest::mouseRelease(window, Qt::RightButton, {}, {70, 30});
         },
         platform::WM_RBUTTONUP},
    };
    for (const Case& c : cases) {
        seen.clear();
        c.send();
        QCoreApplication::processEvents();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].Code, c.code) << c.name;
    }
    QTest::mouseMove(window, {71, 42});
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().LParam, (42 << 16) | 71); // client x in the low word, y in the high
    platform::SetMessageFilter({});
}

} // namespace

namespace {

// The timer starts before the stars are created; while the memory warning is up its ticks
// and the window's loss of activation must touch nothing that does not exist.
class MemoryWarningTest : public saver_test::SaverTest {};

TEST_F(MemoryWarningTest, TicksWhileTheWarningIsUpDoNoHarm) {
    options::Config->StarBox->SetChecked(true);
    platform::SetAllocationFailureForTesting(true);
    std::vector<int> halts;
    platform::SetHaltHandlerForTesting([&halts](int code) { halts.push_back(code); });
    int ticksSeen = -1;
    QTimer::singleShot(400, [&ticksSeen] {
        ticksSeen = display::TurnPhase;
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    display::Form1->ShowMaximized();
    platform::SetAllocationFailureForTesting(false);
    platform::SetHaltHandlerForTesting({});
    EXPECT_EQ(halts, std::vector<int>{0});
    EXPECT_EQ(stars::StarArray, nullptr);
    EXPECT_GE(ticksSeen, 0);
    display::Form1->Close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(display::Form1->Timer1->Enabled());
    EXPECT_FALSE(platform::MessageFilterInstalled());
    EXPECT_EQ(platform::CursorCounter(), 0);
    options::Config->StarBox->SetChecked(false);
}

} // namespace
