// The options dialog: layout, value labels, the enabling rule, OK, Cancel, Escape, Default.
#include "ConfFixture.h"

#include "display/Facelet.h"
#include "platform/forms/qt/QtDialog.h"
#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <functional>
#include <sys/stat.h>

namespace options_test {
namespace {

using options::TConfig;

// ---- layout --------------------------------------------------------------------------------

TEST_F(ConfTest, ConstructionLaysOutWithoutLoading) {
    // The values differ from those expected below, so a constructor that read the file would show
    // it: Enabled would be false and Rotation 2.
    WriteIni("[Orlix]\nX=5\n[Stars]\nEnabled=0\nRotation=2\n");
    TConfig config; // the layout alone: the creation handler has not run
    // Rotation -1 lies outside the items 0 to 2: no item is chosen yet. The star box starts out
    // checked here, unlike after a first show without a file.
    EXPECT_EQ(ControlValues(config), (Settings{.Enabled = true, .Rotation = -1}));
    for (const platform::Control* control : std::initializer_list<const platform::Control*>{
             config.SpeedBar, config.StarBar, config.RotBox, config.FixedBox, config.Label8,
             config.Label9, config.BackBox}) {
        EXPECT_TRUE(control->Enabled());
    }
    // The caption ends in the bare prefix; the number follows once the labels are written, as in
    // "X Speed: 1".
    EXPECT_EQ(config.Label1->Caption(), "X Speed: ");
}

TEST_F(ConfTest, FormAndControlsAsLaidOut) {
    TConfig& config = CreateForms(false);
    EXPECT_EQ(config.Caption(), "Options for Orlix Screen Saver");
    EXPECT_EQ(config.ClientWidth(), 361);
    EXPECT_EQ(config.ClientHeight(), 385);
    const QWidget* window = platform::WidgetOf(config);
    // Equal minimum and maximum sizes are what keeps a Qt window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(window->font().family(), "DejaVu Sans");
    EXPECT_EQ(window->font().pixelSize(), 13);
    EXPECT_TRUE(config.Label4->Bold());
    EXPECT_FALSE(config.Label6->Bold());

    // The rectangle is left, top, width and height, in that order.
    struct Placed {
        const platform::Control* control;
        QRect rect;
    };
    // The numbers hang together, so moving one control usually means moving others: Bevel5 ends at
    // 8 + 17 = 25, where Bevel1 starts, and Bevel1 ends at 25 + 328 = 353, as do Bevel2 and
    // DefaultBtn, 8 short of the client width of 361.
    const Placed placed[] = {
        {config.Bevel2, {8, 8, 345, 137}},      {config.Label4, {16, 32, 209, 16}},
        {config.Label5, {16, 64, 209, 16}},     {config.Label6, {16, 88, 209, 16}},
        {config.Label7, {16, 112, 209, 16}},    {config.SmlScnView, {232, 24, 105, 105}},
        {config.Bevel5, {8, 152, 17, 81}},      {config.Bevel1, {25, 152, 328, 81}},
        {config.XBar, {176, 160, 121, 17}},     {config.YBar, {176, 184, 121, 17}},
        {config.ZBar, {176, 208, 121, 17}},     {config.Bevel4, {8, 240, 17, 89}},
        {config.Bevel3, {25, 240, 328, 89}},    {config.StarBox, {32, 248, 73, 17}},
        {config.BackBox, {32, 272, 97, 17}},    {config.FixedBox, {32, 296, 113, 17}},
        {config.StarBar, {224, 248, 121, 17}},  {config.SpeedBar, {224, 272, 121, 17}},
        {config.RotBox, {224, 296, 121, 24}},   {config.OkBtn, {8, 344, 89, 33}},
        {config.CancelBtn, {136, 344, 89, 33}}, {config.DefaultBtn, {264, 344, 89, 33}},
    };
    for (const Placed& p : placed) {
        const QRect bounds(p.control->Left(), p.control->Top(), p.control->Width(),
                           p.control->Height());
        // A failure names the Qt class and not the member, so it is the expected rectangle that
        // tells two scroll bars apart.
        EXPECT_EQ(bounds, p.rect) << platform::WidgetOf(*p.control)->metaObject()->className();
    }
    // Labels that size themselves keep their left and top edges.
    const std::pair<const platform::Label*, QPoint> labels[] = {
        {config.Label1, {72, 160}},  {config.Label2, {72, 184}},  {config.Label3, {72, 208}},
        {config.Label9, {136, 248}}, {config.Label8, {136, 272}},
    };
    for (const auto& [label, topLeft] : labels) {
        EXPECT_EQ(QPoint(label->Left(), label->Top()), topLeft) << label->Caption();
        const QWidget* widget = platform::WidgetOf(*label);
        // The width depends on the font's metrics, so only a lower bound is asked: the whole
        // caption must fit.
        EXPECT_GE(label->Width(), widget->fontMetrics().horizontalAdvance(
                                      QString::fromStdString(label->Caption())));
    }
    // Joining the captions checks the order of the labels within each strip as well as their text.
    std::string strips;
    for (const platform::Label* label : config.CubeStrip) {
        strips += label->Caption();
        EXPECT_EQ(label->Left(), 12);
    }
    strips += ' ';
    for (const platform::Label* label : config.StarsStrip) {
        strips += label->Caption();
        EXPECT_EQ(label->Left(), 12);
    }
    EXPECT_EQ(strips, "CUBE STARS");
    EXPECT_EQ(config.Label4->Caption(), "Orlix Screen Saver v1.0");
    EXPECT_EQ(config.Label7->Caption(), "17/08/97");
    EXPECT_TRUE(config.Label5->Caption().starts_with("Settings: "));
}

TEST_F(ConfTest, RangesStepsAndItems) {
    TConfig& config = CreateForms(false);
    struct Bar {
        const platform::ScrollBar* bar;
        int minimum, maximum, step;
    };
    // The last number serves as both small and large change, so a click in the trough moves a bar
    // no further than an arrow does. For StarBar, 79 steps of 10 lead from 200 to 990, and the
    // next is cut off at 999.
    const Bar bars[] = {{config.XBar, -10, 10, 1},
                        {config.YBar, -10, 10, 1},
                        {config.ZBar, -10, 10, 1},
                        {config.StarBar, 200, 999, 10},
                        {config.SpeedBar, 1, 10, 1}};
    for (const Bar& b : bars) {
        // The cast is unchecked and holds only while a platform::ScrollBar is backed by a
        // QScrollBar.
        EXPECT_EQ(static_cast<const QScrollBar*>(platform::WidgetOf(*b.bar))->orientation(),
                  Qt::Horizontal);
        EXPECT_EQ(b.bar->Min(), b.minimum);
        EXPECT_EQ(b.bar->Max(), b.maximum);
        EXPECT_EQ(b.bar->SmallChange(), b.step);
        EXPECT_EQ(b.bar->LargeChange(), b.step);
    }
    // An ASSERT, so that the items below are not asked for when there are fewer of them.
    ASSERT_EQ(config.RotBox->Count(), 3);
    EXPECT_EQ(config.RotBox->Item(0), "No Rotation");
    EXPECT_EQ(config.RotBox->Item(1), "Rotate Left");
    EXPECT_EQ(config.RotBox->Item(2), "Rotate Right");
    EXPECT_FALSE(static_cast<const QComboBox*>(platform::WidgetOf(*config.RotBox))->isEditable());
}

TEST_F(ConfTest, TabOrderAndNoDefaultButton) {
    TConfig& config = CreateForms(false);
    // This is not the order on the screen: the buttons at the bottom come first, and SpeedBar
    // precedes StarBar although it sits below it.
    const platform::Control* order[] = {config.OkBtn,    config.CancelBtn, config.DefaultBtn,
                                        config.XBar,     config.YBar,      config.ZBar,
                                        config.StarBox,  config.SpeedBar,  config.StarBar,
                                        config.FixedBox, config.RotBox,    config.BackBox};
    // Compares the 11 neighbouring pairs of the 12 controls; the way back from BackBox to OkBtn is
    // not checked.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        // The next control in the chain that takes focus by the Tab key.
        QWidget* next = platform::WidgetOf(*order[i])->nextInFocusChain();
        // Qt's chain also holds widgets that Tab passes over, such as labels. Only the focus
        // policy is looked at, so a control that is disabled at the moment still counts.
        while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, platform::WidgetOf(*order[i + 1])) << i;
    }
    // OK holds the focus when the dialog first shows.
    EXPECT_EQ(platform::WidgetOf(config)->focusWidget(), platform::WidgetOf(*config.OkBtn));
    for (const platform::Button* control : {config.OkBtn, config.CancelBtn, config.DefaultBtn}) {
        const auto* button = static_cast<const QPushButton*>(platform::WidgetOf(*control));
        // Both flags matter: in a QDialog a push button is auto-default unless told otherwise, and
        // Enter could then press it without anyone having made it the default.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// ---- first show and value labels -----------------------------------------------------------

TEST_F(ConfTest, FirstShowWithoutASettingsFile) {
    // Without a file the controls take the same values that the Default button restores: speeds of
    // 1, an amount of 500 and no box checked.
    TConfig& config = CreateForms();
    config.Show();
    EXPECT_EQ(config.Label1->Caption(), "X Speed: 1");
    EXPECT_EQ(config.Label2->Caption(), "Y Speed: 1");
    EXPECT_EQ(config.Label3->Caption(), "Z Speed: 1");
    EXPECT_EQ(config.Label8->Caption(), "Speed: 1");
    EXPECT_EQ(config.Label9->Caption(), "Amount: 500");
    EXPECT_FALSE(config.StarBox->Checked());
    EXPECT_FALSE(config.FixedBox->Checked());
    EXPECT_FALSE(config.BackBox->Checked());
    EXPECT_EQ(config.RotBox->Text(), "No Rotation");
    // StarBox is clear, so the rest of its section is disabled, labels included. StarBox itself is
    // among the enabled controls below, or the section could not be turned on again.
    for (const platform::Control* control : std::initializer_list<const platform::Control*>{
             config.SpeedBar, config.StarBar, config.RotBox, config.FixedBox, config.Label8,
             config.Label9, config.BackBox}) {
        EXPECT_FALSE(control->Enabled());
    }
    // Nothing outside the star section is disabled.
    for (const platform::Control* control : std::initializer_list<const platform::Control*>{
             config.XBar, config.YBar, config.ZBar, config.StarBox, config.OkBtn, config.CancelBtn,
             config.DefaultBtn, config.Label1}) {
        EXPECT_TRUE(control->Enabled());
    }
    // 52 is 105 / 2 in whole numbers, 105 being the side of SmlScnView.
    EXPECT_EQ(display::CubeCentre.X, 52);
    EXPECT_EQ(display::CubeCentre.Y, 52);
    // Showing the dialog must not create the file.
    EXPECT_FALSE(IniExists());
}

TEST_F(ConfTest, LabelsFollowTheBars) {
    TConfig& config = CreateForms(false);
    // Taken before the move: "X Speed: -3" is the longer text, so the label has to grow, and to
    // the right, its left edge staying at 72.
    const int narrow = config.Label1->Width();
    config.XBar->SetPosition(-3);
    EXPECT_EQ(config.Label1->Caption(), "X Speed: -3");
    EXPECT_EQ(config.Label1->Left(), 72);
    EXPECT_GT(config.Label1->Width(), narrow);

    // The arrows, as the user presses them.
    auto* starBar = static_cast<QScrollBar*>(platform::WidgetOf(*config.StarBar));
    // Goes through the slider's own step action, so the result also depends on the step set for
    // the bar: 500 + 10 = 510.
    starBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(config.Label9->Caption(), "Amount: 510");
    // Back to 500 first, so that the step down gives 490, a value not seen before.
    config.StarBar->SetPosition(500);
    starBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(config.Label9->Caption(), "Amount: 490");

    // Every label is rewritten whichever bar moved, and only a real change fires.
    config.Label2->SetCaption("stale");
    config.YBar->SetPosition(config.YBar->Position());
    EXPECT_EQ(config.Label2->Caption(), "stale");
    // 20 is cut off at the maximum of 10, still a change from 1, so the handler runs. It also
    // replaces the marker in Label2, although YBar has not moved.
    config.SpeedBar->SetPosition(20);
    EXPECT_EQ(config.Label8->Caption(), "Speed: 10");
    EXPECT_EQ(config.Label2->Caption(), "Y Speed: 1");
}

// ---- the enabling rule ---------------------------------------------------------------------

TEST_F(ConfTest, EnablingRuleThroughClicks) {
    TConfig& config = CreateForms(false);
    config.Show();
    struct Step {
        // A pointer to member lets the table name a check box; config.*step.box finds it in the
        // form.
        platform::CheckBox* TConfig::*box;
        bool stars, fixed;  // the check boxes after the click
        bool amount, speed; // StarBar and SpeedBar enabled
    };
    // The rows run in sequence, each starting from the state the last one left, with both boxes
    // clear at first. StarBar follows StarBox alone, while SpeedBar also needs FixedBox clear. In
    // rows three and four FixedBox keeps its check while the stars go off and on again, so
    // SpeedBar stays disabled.
    const Step steps[] = {
        {&TConfig::StarBox, true, false, true, true},
        {&TConfig::FixedBox, true, true, true, false},
        {&TConfig::StarBox, false, true, false, false},
        {&TConfig::StarBox, true, true, true, false},
        {&TConfig::FixedBox, true, false, true, true},
        {&TConfig::BackBox, true, false, true, true},
    };
    // A click of the mouse, which a disabled box ignores.
    const auto click = [](const platform::CheckBox* box) {
        static_cast<QCheckBox*>(platform::WidgetOf(*box))->click();
    };
    for (const Step& step : steps) {
        click(config.*step.box);
        EXPECT_EQ(config.StarBox->Checked(), step.stars);
        EXPECT_EQ(config.FixedBox->Checked(), step.fixed);
        EXPECT_EQ(config.StarBar->Enabled(), step.amount);
        EXPECT_EQ(config.SpeedBar->Enabled(), step.speed);
        ExpectEnablingRule(config);
    }
    // A disabled box keeps its check and cannot be clicked.
    click(config.StarBox);
    click(config.FixedBox);
    EXPECT_FALSE(config.FixedBox->Checked());
    EXPECT_TRUE(config.BackBox->Checked());
}

TEST_F(ConfTest, LoadingEnablesAsTheRuleSays) {
    // The four combinations of the two flags; a key that is left out counts as off, as in a first
    // show without a file.
    const char* files[] = {"[Stars]\nEnabled=1\n", "[Stars]\nEnabled=1\nFixed=1\n",
                           "[Stars]\nFixed=1\n", "[Stars]\nEnabled=0\nFixed=0\n"};
    for (const char* file : files) {
        WriteIni(file);
        // The form is withdrawn as main form before it is deleted, so that no pointer to a dead
        // form is left there, and Config is cleared before the next one is created. Deleting a
        // null pointer does nothing, so a round without a form needs no case of its own.
        platform::SetMainForm(nullptr);
        delete options::Config;
        options::Config = nullptr;
        // Adds the file's text to a failure inside the helper, which would not otherwise say which
        // of the four rounds it came from.
        SCOPED_TRACE(file);
        ExpectEnablingRule(CreateForms(false));
    }
}

// ---- buttons and keys ----------------------------------------------------------------------

TEST_F(ConfTest, DefaultPutsTheFactoryValuesIntoTheControls) {
    // Each value differs from its factory value, so a control that Default passed over would keep
    // what was loaded and fail the comparison.
    const std::string file = "[Orlix]\nX=-7\nY=2\nZ=9\n[Stars]\nStarSpeed=4\nAmount=800\n"
                             "Enabled=1\nFixed=1\nBackwards=1\nRotation=2\n";
    WriteIni(file);
    TConfig& config = CreateForms();
    config.Show();
    config.DefaultBtn->Click();
    EXPECT_EQ(ControlValues(config), Settings{});
    EXPECT_EQ(config.Label1->Caption(), "X Speed: 1");
    EXPECT_EQ(config.Label3->Caption(), "Z Speed: 1");
    EXPECT_EQ(config.Label8->Caption(), "Speed: 1");
    EXPECT_EQ(config.Label9->Caption(), "Amount: 500");
    ExpectEnablingRule(config);
    // The file had Enabled=1, so this bar was enabled on loading; Default has to apply the
    // enabling rule again and not just set the values.
    EXPECT_FALSE(config.StarBar->Enabled());
    EXPECT_TRUE(config.Visible());
    // Default touches the controls alone: the dialog stays open, and the file keeps its text until
    // OK.
    EXPECT_EQ(IniText(), file);
}

TEST_F(ConfTest, OkSavesAndCloses) {
    TConfig& config = CreateForms();
    config.Show();
    config.ZBar->SetPosition(-2);
    config.OkBtn->Click();
    EXPECT_FALSE(config.Visible());
    EXPECT_EQ(testsupport::ReadKey(IniPath(), "Orlix", "Z"), "-2");
    // Rotation was never touched, yet it is written: OK saves the other settings too and not just
    // the one that changed.
    EXPECT_EQ(testsupport::ReadKey(IniPath(), "Stars", "Rotation"), "0");
}

// One way of closing the dialog without saving; the name serves both the test's name and its
// failure messages.
struct Discard {
    const char* name;
    std::function<void(TConfig&)> close;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Discard; without it a failure would print the raw bytes of the struct.
void PrintTo(const Discard& d, std::ostream* os) {
    *os << d.name;
}

class DiscardingClose : public ConfTest, public ::testing::WithParamInterface<Discard> {};

TEST_P(DiscardingClose, SavesNothing) {
    WriteIni("[Orlix]\nX=3\n");
    TConfig& config = CreateForms();
    config.Show();
    // A bar and a box are changed before closing, so a save by any of the ways would alter the
    // text compared below, X=3 becoming X=-9 for one.
    config.XBar->SetPosition(-9);
    config.StarBox->SetChecked(true);
    GetParam().close(config);
    EXPECT_FALSE(config.Visible());
    EXPECT_EQ(IniText(), "[Orlix]\nX=3\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DiscardingClose,
    ::testing::Values(Discard{"Cancel", [](TConfig& c) { c.CancelBtn->Click(); }},
                      Discard{"Escape",
                              [](TConfig& c) {
                                  // sendEvent delivers at once and does not take ownership, so the
                                  // event can live on the stack; postEvent would need one from the
                                  // heap.
                                  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                  QApplication::sendEvent(platform::WidgetOf(c), &press);
                              }},
                      Discard{"CloseCommand", [](TConfig& c) { c.Close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfTest, OkWithAFailingWriteShowsTheErrorAndStaysOpen) {
    WriteIni("[Orlix]\nX=3\n");
    // Read-only for everyone: loading still works, but writing to the file fails. Root is not
    // bound by these bits, so the test needs an ordinary user.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    TConfig& config = CreateForms();
    config.Show();
    config.XBar->SetPosition(6);

    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    // The error box runs its own event loop inside Click, so nothing after that call can close it.
    // The timer fires within that loop, and as it repeats, a tick that comes before the box is up
    // does no harm.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The cast gives null when no modal widget is active or when it is of another kind, so
        // only a message box is read and closed.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Copied before accept, as the box may be gone by the time Click returns.
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            seen = true;
            box->accept();
        }
    });
    closer.start();
    config.OkBtn->Click(); // returns once the error box is closed
    closer.stop();

    // Tells a box that never appeared from one with the wrong text; the strings would be empty in
    // the first case.
    EXPECT_TRUE(seen);
    EXPECT_EQ(text, "Unable to write to ORLIXSS.INI.");
    EXPECT_EQ(title, platform::kApplicationTitle);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(config.Visible());
    // The user's change outlives the failure, so that OK can be tried again, while the file keeps
    // X=3.
    EXPECT_EQ(config.XBar->Position(), 6);
    EXPECT_EQ(IniText(), "[Orlix]\nX=3\n");

    // Cancel still closes it.
    config.CancelBtn->Click();
    EXPECT_FALSE(config.Visible());
}

} // namespace
} // namespace options_test
