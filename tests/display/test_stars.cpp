// The star field as the saver drives it: the dialog's controls read, the array allocated once
// and released once, the memory warning, and the saver window's show, ticks and close.
#include "display/Frame.h"
#include "display/Main.h"
#include "display/StarRoutines.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/rtl/Halt.h"
#include "platform/rtl/Memory.h"
#include "platform/rtl/Random.h"
#include "stars/StarField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

void CreateFormsOnce() {
    if (display::Form1 == nullptr) {
        QStandardPaths::setTestModeEnabled(true); // keep the user's settings file out of it
        platform::CreateForm(display::Form1);
        platform::CreateForm(options::Config);
    }
}

// Waits for the next modal message box, notes what it shows and presses its OK button.
class MessageBoxCloser {
public:
    explicit MessageBoxCloser(std::function<void()> whileShown = {}, int delayMs = 0)
        : whileShown_(std::move(whileShown)), delayMs_(delayMs) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    int Count = 0;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        if (!seen_.isValid()) {
            seen_.start();
            ++Count;
            Title = box->windowTitle();
            Text = box->text();
            Icon = box->icon();
            Buttons = box->standardButtons();
        }
        if (whileShown_) {
            whileShown_();
        }
        if (seen_.elapsed() >= delayMs_) {
            seen_.invalidate();
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                    : box->reject();
        }
    }

    QTimer timer_;
    QElapsedTimer seen_;
    std::function<void()> whileShown_;
    int delayMs_;
};

void ProcessEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class StarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateFormsOnce();
        config = options::Config;
        form = display::Form1;
        form->SetClientSize(320, 240);
        config->StarBox->SetChecked(true);
        config->FixedBox->SetChecked(false);
        config->BackBox->SetChecked(false);
        config->StarBar->SetPosition(500);
        config->SpeedBar->SetPosition(3);
        config->RotBox->SetItemIndex(0);
        display::CubeRect = {0, 0, 0, 0};
        platform::SetRandomSeed(99);
        platform::SetHaltHandlerForTesting([this](int code) { haltCodes.push_back(code); });
    }
    void TearDown() override {
        display::FreeStars();
        platform::SetAllocationFailureForTesting(false);
        platform::SetHaltHandlerForTesting({});
        form->FormHide();
    }

    options::TConfig* config = nullptr;
    display::TForm1* form = nullptr;
    std::vector<int> haltCodes;
};

TEST_F(StarsTest, FlyingStarsFollowTheControlsAndTheClientSize) {
    display::CreateStars();
    ASSERT_NE(stars::StarArray, nullptr);
    EXPECT_EQ(stars::StarCount, 500);
    EXPECT_EQ(stars::StarDepthScale, 2.0);
    for (int i = 0; i < stars::StarCount; ++i) {
        const stars::Star& s = stars::StarArray[i];
        EXPECT_EQ(s.Location.Z, i + 1);
        EXPECT_TRUE(s.Location.X >= -160 && s.Location.X <= 159 && s.Location.X != 0);
        EXPECT_TRUE(s.Location.Y >= -120 && s.Location.Y <= 119 && s.Location.Y != 0);
    }
    const stars::Star* first = stars::StarArray;
    display::CreateStars(); // a second show keeps the block
    EXPECT_EQ(stars::StarArray, first);

    config->SpeedBar->SetPosition(10);
    config->BackBox->SetChecked(true);
    display::MoveStars();
    EXPECT_EQ(stars::StarArray[0].Location.Z, 11);
    EXPECT_EQ(stars::StarArray[499].Location.Z, 10); // 510 wraps

    display::FreeStars();
    EXPECT_EQ(stars::StarArray, nullptr);
    display::FreeStars(); // a second release finds nothing to release
}

TEST_F(StarsTest, FixedStarsIgnoreTheMotionControls) {
    config->FixedBox->SetChecked(true);
    config->BackBox->SetChecked(true);
    config->RotBox->SetItemIndex(2);
    config->StarBar->SetPosition(200);
    display::CreateStars();
    ASSERT_NE(stars::StarArray, nullptr);
    const std::vector<stars::Star> before(stars::StarArray, stars::StarArray + 200);
    display::MoveStars();
    EXPECT_EQ(std::memcmp(before.data(), stars::StarArray, 200 * sizeof(stars::Star)), 0);
    for (const stars::Star& s : before) {
        EXPECT_GE(s.ColourIndex, 1019);
        EXPECT_LE(s.ColourIndex, 1283);
    }
}

TEST_F(StarsTest, DisabledStarsAskForNoMemoryAndShowNoWarning) {
    config->StarBox->SetChecked(false);
    platform::SetAllocationFailureForTesting(true);
    MessageBoxCloser closer;
    display::CreateStars();
    EXPECT_EQ(stars::StarArray, nullptr);
    EXPECT_EQ(closer.Count, 0);
    EXPECT_TRUE(haltCodes.empty());
    display::MoveStars(); // without an array these do nothing
    display::DrawStars();
}

TEST_F(StarsTest, FlyingFieldInAnEmptyWindowCreatesNoStars) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 240}, {320, 0}}) {
        form->SetClientSize(width, height);
        display::CreateStars();
        EXPECT_EQ(stars::StarArray, nullptr) << width << " x " << height;
    }
    config->FixedBox->SetChecked(true); // the sphere does not depend on the window
    display::CreateStars();
    EXPECT_NE(stars::StarArray, nullptr);
}

TEST_F(StarsTest, FailedAllocationWarnsThenEndsTheProgram) {
    platform::SetAllocationFailureForTesting(true);
    int ticksDuringBox = 0;
    MessageBoxCloser closer([&] {
        form->Timer1Timer(); // the saver's timer keeps ticking under the modal box
        ++ticksDuringBox;
    });
    display::CreateStars();
    EXPECT_EQ(closer.Count, 1);
    EXPECT_EQ(closer.Title, QStringLiteral("Warning"));
    EXPECT_EQ(closer.Text, QStringLiteral("Not enough memory aparently..."));
    EXPECT_EQ(closer.Icon, QMessageBox::Warning);
    EXPECT_EQ(closer.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_GT(ticksDuringBox, 0);
    EXPECT_EQ(haltCodes, std::vector<int>{0});
    EXPECT_EQ(stars::StarArray, nullptr);
}

TEST_F(StarsTest, WarningUnderTheRunningSaverTimerTouchesNoStars) {
    platform::SetAllocationFailureForTesting(true);
    MessageBoxCloser closer({}, 200); // real ticks arrive while the box is up
    form->FormShow();
    EXPECT_EQ(closer.Count, 1);
    EXPECT_EQ(haltCodes, std::vector<int>{0});
    EXPECT_EQ(stars::StarArray, nullptr);
    form->FormClose();
}

// The child of the death test: stars enabled, the allocation refused, the box answered.
void CreateStarsWithoutMemory() {
#if defined(__SANITIZE_ADDRESS__)
    // The program ends inside its event loop, as intended, so the font stack that the box
    // brought up is never torn down; that is no leak of ours.
    __lsan_disable();
#endif
    CreateFormsOnce();
    options::Config->StarBox->SetChecked(true);
    display::Form1->SetClientSize(320, 240);
    platform::SetAllocationFailureForTesting(true);
    MessageBoxCloser closer;
    display::CreateStars();
    std::exit(3); // not reached: the program ends after the box
}

TEST(StarsDeathTest, FailedAllocationEndsTheProgramWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CreateStarsWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

// Run under AddressSanitizer: no tick and no second close may reach the released array.
TEST_F(StarsTest, SaverClosedWhileTicksKeepComing) {
    for (const bool fixed : {false, true}) {
        config->FixedBox->SetChecked(fixed);
        config->RotBox->SetItemIndex(2);
        config->StarBar->SetPosition(999);
        form->SetClientSize(640, 480);
        form->FormShow();
        ASSERT_NE(stars::StarArray, nullptr);
        for (int i = 0; i < 20; ++i) {
            form->Timer1Timer();
        }
        ProcessEventsFor(150); // and some ticks from the timer itself

        const platform::Canvas window = form->WindowImage();
        int lit = 0;
        for (int y = 0; y < window.Height(); ++y) {
            for (int x = 0; x < window.Width(); ++x) {
                lit += !platform::InRect(display::CubeRect, x, y) && window.Pixel(x, y) != 0;
            }
        }
        EXPECT_GT(lit, 0) << (fixed ? "fixed" : "flying") << " stars reach the window";

        form->FormClose(); // what the window's close runs
        EXPECT_EQ(stars::StarArray, nullptr);
        for (int i = 0; i < 5; ++i) {
            form->Timer1Timer();
        }
        form->Timer1->SetEnabled(true); // as if the timer stayed in force after the close
        ProcessEventsFor(150);
        form->Timer1->SetEnabled(false);
        form->FormClose();
        form->FormClose(); // what the window's close runs
        EXPECT_EQ(stars::StarArray, nullptr);
        form->FormHide();
    }
}

} // namespace
