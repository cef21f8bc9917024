// The rules of the forms' own controls, timer and dialog that the options dialog relies on.
#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/Timer.h"
#include "platform/forms/qt/QtDialog.h"
#include "tests/support/ControlRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using controlrules::Form;

// ---- scroll bar ----------------------------------------------------------------------------

class ScrollBarPosition : public ::testing::TestWithParam<controlrules::PositionCase> {};

// The range goes in first because the expected position is the asked one clamped against that
// range.
TEST_P(ScrollBarPosition, IsClampedIntoTheRange) {
    Form form;
    form.Bar->SetRange(GetParam().min, GetParam().max);
    form.Bar->SetPosition(GetParam().asked);
    EXPECT_EQ(form.Bar->Position(), GetParam().held);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarPosition,
                         ::testing::ValuesIn(controlrules::kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ScrollBarChange : public ::testing::TestWithParam<controlrules::ChangeCase> {};

// Both suites below share this body, one whose steps go through the program and one whose steps
// act as the user. Each step starts from position 0 with small change 2 and large change 5, so a
// case's expected position is reckoned from those numbers.
TEST_P(ScrollBarChange, RunsOnlyOnARealChangeOfPosition) {
    Form form;
    form.Bar->SetSmallChange(2);
    form.Bar->SetLargeChange(5);
    form.Bar->SetPosition(0);
    // The setup above may itself have run the change handler, so the count restarts here and
    // covers the step alone.
    form.Changes = 0;
    GetParam().step(form);
    EXPECT_EQ(form.Changes, GetParam().changes);
    EXPECT_EQ(form.Bar->Position(), GetParam().position);
}

// Kept in this file because the step has to reach the Qt widget behind the bar. One arrow press
// from position 0 adds the small change of 2, hence one change and position 2.
const controlrules::ChangeCase kUserChangeCases[] = {
    {"ArrowPressed",
     [](Form& f) {
         // The cast is unchecked, so it holds only while the bar's widget really is a QScrollBar.
         // triggerAction takes the widget's own path for a single step, not the bar's SetPosition.
         static_cast<QScrollBar*>(platform::WidgetOf(*f.Bar))
             ->triggerAction(QAbstractSlider::SliderSingleStepAdd);
     },
     true, 1, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarChange,
                         ::testing::ValuesIn(controlrules::kProgramChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });
// The prefix has to differ from the suite above, since both instantiate the same fixture. The
// names from the lambda must be unique within a suite and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(User, ScrollBarChange, ::testing::ValuesIn(kUserChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- check box, list, label, button --------------------------------------------------------

TEST(CheckBox, ClickRunsOnEachChangeOfStateAndADisabledBoxIgnoresTheMouse) {
    Form form;
    form.Box->SetChecked(true);
    form.Box->SetChecked(true);
    // Two calls but one click: the second leaves the state as it was. Setting the box from the
    // program runs the same handler as the mouse does.
    EXPECT_EQ(form.Clicks, 1);
    auto* box = static_cast<QCheckBox*>(platform::WidgetOf(*form.Box));
    // QCheckBox::click toggles as a mouse click would, so the box set above becomes unchecked and
    // the count goes to 2. On a disabled widget the same call does nothing.
    box->click();
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    form.Box->SetEnabled(false);
    box->click();
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    // The program still sets a disabled box.
    form.Box->SetChecked(true);
    EXPECT_EQ(form.Clicks, 3);
}

class ComboBoxIndex : public ::testing::TestWithParam<controlrules::IndexCase> {};

TEST_P(ComboBoxIndex, AnIndexOutsideTheItemsSelectsNothing) {
    Form form;
    // Starts from a real selection, so an index that was merely ignored would leave item 1
    // selected and be noticed.
    form.List->SetItemIndex(1);
    form.List->SetItemIndex(GetParam().asked);
    EXPECT_EQ(form.List->ItemIndex(), GetParam().held);
    EXPECT_EQ(form.List->Text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboBoxIndex, ::testing::ValuesIn(controlrules::kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Label, AutoSizeTakesTheTextsWidthAndKeepsTheRest) {
    Form form;
    form.Text->SetCaption("A much longer caption than forty pixels");
    EXPECT_EQ(form.Text->Width(), 40); // not auto-sized yet
    form.Text->SetAutoSize(true);
    const int wide = form.Text->Width();
    EXPECT_GT(wide, 40);
    // Auto-size is still on, so a new caption alone must shrink the label again, without another
    // SetAutoSize call.
    form.Text->SetCaption("A");
    EXPECT_LT(form.Text->Width(), wide);
    EXPECT_EQ(form.Text->Left(), 10);
    EXPECT_EQ(form.Text->Top(), 50);
    EXPECT_EQ(form.Text->Height(), 16);
}

TEST(Label, ElidedCaptionFitsTheWidthAndKeepsBothEnds) {
    Form form;
    const std::string caption = "Settings: /a/very/long/folder/name/that/goes/on/ORLIXSS.INI";
    form.Text->SetElidedCaption(caption);
    const std::string shown = form.Text->Caption();
    EXPECT_NE(shown, caption);
    // The first and last letters survive, so the cut has to fall inside the caption and not at its
    // end.
    EXPECT_EQ(shown.front(), 'S');
    EXPECT_EQ(shown.back(), 'I');
    const QWidget* label = platform::WidgetOf(*form.Text);
    // The limit is in pixels, so the text is measured with the label's own font; a count of
    // characters would not do.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(QString::fromStdString(shown)), 40);
    // A caption that already fits comes back unshortened, and nothing of the earlier long one
    // remains.
    form.Text->SetElidedCaption("ok");
    EXPECT_EQ(form.Text->Caption(), "ok");
}

TEST(Button, ClickRunsTheHandlerUnlessDisabled) {
    Form form;
    form.Cancel->Click();
    EXPECT_EQ(form.Cancels, 1);
    form.Cancel->SetEnabled(false);
    // Unlike SetChecked on a disabled box, a Click from the program is ignored while the button is
    // disabled.
    form.Cancel->Click();
    EXPECT_EQ(form.Cancels, 1);
}

// ---- dialog --------------------------------------------------------------------------------

TEST(Dialog, EscapeRunsTheCancelButtonsHandlerAndTheCloseCommandTheCloseHandler) {
    Form form;
    form.Show();
    form.Cancel->SetEnabled(false); // Escape leaves all the same
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(platform::WidgetOf(form), &escape);
    EXPECT_EQ(form.Cancels, 1);
    EXPECT_TRUE(form.Visible()); // the handler decides what Cancel does
    EXPECT_EQ(form.Closes, 0);
    // Close runs its own handler and hides the dialog, while the cancel count stays at 1: the two
    // ways out do not call each other.
    form.Close();
    EXPECT_EQ(form.Closes, 1);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.Cancels, 1);
}

class DialogEnter : public ::testing::TestWithParam<controlrules::EnterCase> {};

// Return and the keypad's Enter alike, sent where the keyboard sends them: to the focused
// control, and on to the dialog when the control does not take them.
TEST_P(DialogEnter, PressesTheFocusedPushButtonAndNothingElse) {
    Form form;
    form.Show();
    QWidget* focused = platform::WidgetOf(*GetParam().focused(form));
    focused->setFocus();
    // Both keys go to the same control, so each expected count is doubled below: a case with one
    // OK press ends with Oks at 2.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(focused, &enter);
    }
    EXPECT_EQ(form.Oks, 2 * GetParam().oks);
    EXPECT_EQ(form.Cancels, 2 * GetParam().cancels);
    EXPECT_EQ(form.Defaults, 2 * GetParam().defaults);
    // Enter must neither toggle a focused check box nor move a focused scroll bar.
    EXPECT_EQ(form.Clicks + form.Changes, 0);
    EXPECT_TRUE(form.Visible()); // the handlers decide what a button does
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogEnter, ::testing::ValuesIn(controlrules::kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dialog, EachShowIsCentredOnThePrimaryScreensWorkAreaAndRunsTheShowHandler) {
    Form form;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (int show = 1; show <= 2; ++show) {
        // Moved off centre before each Show, so the second round proves that the position is
        // worked out anew and not kept from the first. For an area 1920 pixels wide starting at 0,
        // center().x() is 959, and a client width of 400 gives a left edge of 759.
        platform::WidgetOf(form)->move(area.left() + 3, area.top() + 5);
        form.Show();
        EXPECT_EQ(form.Shows, show);
        EXPECT_EQ(form.Left(), area.center().x() - form.ClientWidth() / 2);
        EXPECT_EQ(form.Top(), area.center().y() - form.ClientHeight() / 2);
        form.Hide();
    }
}

TEST(Dialog, AControlDeletedBeforeItsDialogLeavesItsWindowAndIsNotDeletedTwice) {
    auto form = std::make_unique<Form>();
    const QWidget* window = platform::WidgetOf(*form);
    // Counts the labels among the window's descendants. It holds a raw pointer to the window, so
    // it must not be called after the form is reset.
    const auto labels = [window] { return window->findChildren<QLabel*>().size(); };
    const qsizetype before = labels();
    auto* extra = new platform::Label(*form);
    EXPECT_EQ(labels(), before + 1);
    delete extra;
    EXPECT_EQ(labels(), before);
    // Without its Cancel button, Escape does nothing.
    delete form->Cancel;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(platform::WidgetOf(*form), &escape);
    EXPECT_EQ(form->Cancels, 0);
    form.reset(); // deletes the other controls, once each
}

// ---- timer ---------------------------------------------------------------------------------

struct IntervalCase {
    const char* name;
    // Both in milliseconds; pace is the larger of asked and 55.
    int asked, pace;
};

class TimerInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(TimerInterval, TicksComeNoFasterThanTheSystemsGranularity) {
    platform::Timer timer;
    timer.SetInterval(GetParam().asked);
    // Interval gives back the asked value unchanged, even 0; only TickInterval is raised to the
    // granularity.
    EXPECT_EQ(timer.Interval(), GetParam().asked);
    EXPECT_EQ(timer.TickInterval(), GetParam().pace);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerInterval,
                         ::testing::Values(IntervalCase{"Zero", 0, 55},
                                           IntervalCase{"OneMillisecond", 1, 55},
                                           IntervalCase{"AtTheGranularity", 55, 55},
                                           IntervalCase{"Slower", 56, 56},
                                           IntervalCase{"OneSecond", 1000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Timer, TicksOnlyWhileEnabled) {
    platform::Timer timer;
    int ticks = 0;
    timer.OnTimer = [&ticks] { ++ticks; };
    timer.SetInterval(1);
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    QElapsedTimer clock;
    clock.start();
    // Ticks arrive only while events are processed, so the loop has to pump them. The 2000 ms
    // limit turns a timer that never fires into a failed check below instead of a hang.
    while (ticks == 0 && clock.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GE(ticks, 1);
    // Not sooner than the granularity allows.
    EXPECT_GE(clock.elapsed(), 50);
    timer.SetEnabled(false);
    const int seen = ticks;
    clock.restart();
    // 150 ms spans two full intervals of 55 ms, so a timer still running would be caught.
    while (clock.elapsed() < 150) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(ticks, seen);
}

// The old system's pace, 18.2 ticks a second, never faster: in 2.2 s at most 40 ticks. A
// timer that may fire early (Qt's coarse kind, up to 5 %) makes 42.
TEST(Timer, KeepsThePaceOfTheOldSystemTimer) {
    platform::Timer timer;
    int ticks = 0;
    timer.OnTimer = [&ticks] { ++ticks; };
    timer.SetInterval(1);
    QElapsedTimer clock;
    // Started before the timer, so the 2200 ms cover its whole run.
    clock.start();
    timer.SetEnabled(true);
    while (clock.elapsed() < 2200) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    timer.SetEnabled(false);
    // A 41st tick would be due only at 41 x 55 = 2255 ms, which leaves some slack for the last
    // round of events.
    EXPECT_LE(ticks, 40);
    // The lower bound is loose, an average gap of about 73 ms, so that a busy machine may delay or
    // drop some ticks.
    EXPECT_GE(ticks, 30);
}

} // namespace
