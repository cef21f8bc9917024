// The options dialog: layout, value labels, the enabling rule, OK, Cancel, Escape, Default.
#include "ConfFixture.h"

#include "display/Facelet.h"
#include "platform/profile/IniFile.h"

#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <sys/stat.h>

namespace options_test {
namespace {

using options::TConfig;

// ---- layout --------------------------------------------------------------------------------

TEST_F(ConfTest, ConstructionLaysOutWithoutLoading) {
    WriteIni("[Orlix]\nX=5\n[Stars]\nEnabled=0\nRotation=2\n");
    TConfig config; // the layout alone: the creation handler has not run
    EXPECT_EQ(ControlValues(config), (Settings{.Enabled = true, .Rotation = -1}));
    for (QWidget* control : std::initializer_list<QWidget*>{
             config.SpeedBar, config.StarBar, config.RotBox, config.FixedBox, config.Label8,
             config.Label9, config.BackBox}) {
        EXPECT_TRUE(control->isEnabled());
    }
    EXPECT_EQ(config.Label1->text(), "X Speed: ");
}

TEST_F(ConfTest, FormAndControlsAsLaidOut) {
    TConfig& config = CreateForms(false);
    EXPECT_EQ(config.windowTitle(), "Options for Orlix Screen Saver");
    EXPECT_EQ(config.size(), QSize(361, 385));
    EXPECT_EQ(config.minimumSize(), config.maximumSize());
    EXPECT_FALSE(config.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(config.font().family(), "DejaVu Sans");
    EXPECT_EQ(config.font().pixelSize(), 13);
    EXPECT_TRUE(config.Label4->font().bold());

    struct Placed {
        QWidget* control;
        QRect rect;
    };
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
        EXPECT_EQ(p.control->geometry(), p.rect) << p.control->metaObject()->className();
    }
    // Labels that size themselves keep their left and top edges.
    const std::pair<QLabel*, QPoint> labels[] = {
        {config.Label1, {72, 160}},  {config.Label2, {72, 184}},  {config.Label3, {72, 208}},
        {config.Label9, {136, 248}}, {config.Label8, {136, 272}},
    };
    for (const auto& [label, topLeft] : labels) {
        EXPECT_EQ(label->pos(), topLeft) << label->text().toStdString();
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
    QString strips;
    for (QLabel* label : config.CubeStrip) {
        strips += label->text();
        EXPECT_EQ(label->x(), 12);
    }
    strips += ' ';
    for (QLabel* label : config.StarsStrip) {
        strips += label->text();
        EXPECT_EQ(label->x(), 12);
    }
    EXPECT_EQ(strips, "CUBE STARS");
    EXPECT_EQ(config.Label4->text(), "Orlix Screen Saver v1.0");
    EXPECT_EQ(config.Label7->text(), "17/08/97");
    EXPECT_TRUE(config.Label5->text().startsWith("Settings: "));
}

TEST_F(ConfTest, RangesStepsAndItems) {
    TConfig& config = CreateForms(false);
    struct Bar {
        QScrollBar* bar;
        int minimum, maximum, step;
    };
    const Bar bars[] = {{config.XBar, -10, 10, 1},
                        {config.YBar, -10, 10, 1},
                        {config.ZBar, -10, 10, 1},
                        {config.StarBar, 200, 999, 10},
                        {config.SpeedBar, 1, 10, 1}};
    for (const Bar& b : bars) {
        EXPECT_EQ(b.bar->orientation(), Qt::Horizontal);
        EXPECT_EQ(b.bar->minimum(), b.minimum);
        EXPECT_EQ(b.bar->maximum(), b.maximum);
        EXPECT_EQ(b.bar->singleStep(), b.step);
        EXPECT_EQ(b.bar->pageStep(), b.step);
    }
    ASSERT_EQ(config.RotBox->count(), 3);
    EXPECT_EQ(config.RotBox->itemText(0), "No Rotation");
    EXPECT_EQ(config.RotBox->itemText(1), "Rotate Left");
    EXPECT_EQ(config.RotBox->itemText(2), "Rotate Right");
    EXPECT_FALSE(config.RotBox->isEditable());
}

TEST_F(ConfTest, TabOrderAndNoDefaultButton) {
    TConfig& config = CreateForms(false);
    const QWidget* order[] = {config.OkBtn,   config.CancelBtn, config.DefaultBtn, config.XBar,
                              config.YBar,    config.ZBar,      config.StarBox,    config.SpeedBar,
                              config.StarBar, config.FixedBox,  config.RotBox,     config.BackBox};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        // The next control in the chain that takes focus by the Tab key.
        QWidget* next = order[i]->nextInFocusChain();
        while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, order[i + 1]) << i;
    }
    for (QPushButton* button : {config.OkBtn, config.CancelBtn, config.DefaultBtn}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// ---- first show and value labels -----------------------------------------------------------

TEST_F(ConfTest, FirstShowWithoutASettingsFile) {
    TConfig& config = CreateForms();
    config.show();
    EXPECT_EQ(config.Label1->text(), "X Speed: 1");
    EXPECT_EQ(config.Label2->text(), "Y Speed: 1");
    EXPECT_EQ(config.Label3->text(), "Z Speed: 1");
    EXPECT_EQ(config.Label8->text(), "Speed: 1");
    EXPECT_EQ(config.Label9->text(), "Amount: 500");
    EXPECT_FALSE(config.StarBox->isChecked());
    EXPECT_FALSE(config.FixedBox->isChecked());
    EXPECT_FALSE(config.BackBox->isChecked());
    EXPECT_EQ(config.RotBox->currentText(), "No Rotation");
    for (QWidget* control : std::initializer_list<QWidget*>{
             config.SpeedBar, config.StarBar, config.RotBox, config.FixedBox, config.Label8,
             config.Label9, config.BackBox}) {
        EXPECT_FALSE(control->isEnabled());
    }
    // Nothing outside the star section is disabled.
    for (QWidget* control : std::initializer_list<QWidget*>{
             config.XBar, config.YBar, config.ZBar, config.StarBox, config.OkBtn, config.CancelBtn,
             config.DefaultBtn, config.Label1}) {
        EXPECT_TRUE(control->isEnabled());
    }
    EXPECT_EQ(display::CubeCentre.X, 52);
    EXPECT_EQ(display::CubeCentre.Y, 52);
    EXPECT_FALSE(IniExists());
}

TEST_F(ConfTest, LabelsFollowTheBars) {
    TConfig& config = CreateForms(false);
    const int narrow = config.Label1->width();
    config.XBar->setValue(-3);
    EXPECT_EQ(config.Label1->text(), "X Speed: -3");
    EXPECT_EQ(config.Label1->x(), 72);
    EXPECT_GT(config.Label1->width(), narrow);

    config.StarBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(config.Label9->text(), "Amount: 510");
    config.StarBar->setValue(500);
    config.StarBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(config.Label9->text(), "Amount: 490");

    // Every label is rewritten whichever bar moved, and only a real change fires.
    config.Label2->setText("stale");
    config.YBar->setValue(config.YBar->value());
    EXPECT_EQ(config.Label2->text(), "stale");
    config.SpeedBar->setValue(20);
    EXPECT_EQ(config.Label8->text(), "Speed: 10");
    EXPECT_EQ(config.Label2->text(), "Y Speed: 1");
}

// ---- the enabling rule ---------------------------------------------------------------------

TEST_F(ConfTest, EnablingRuleThroughClicks) {
    TConfig& config = CreateForms(false);
    config.show();
    struct Step {
        QCheckBox* TConfig::*box;
        bool stars, fixed;  // the check boxes after the click
        bool amount, speed; // StarBar and SpeedBar enabled
    };
    const Step steps[] = {
        {&TConfig::StarBox, true, false, true, true},
        {&TConfig::FixedBox, true, true, true, false},
        {&TConfig::StarBox, false, true, false, false},
        {&TConfig::StarBox, true, true, true, false},
        {&TConfig::FixedBox, true, false, true, true},
        {&TConfig::BackBox, true, false, true, true},
    };
    for (const Step& step : steps) {
        (config.*step.box)->click();
        EXPECT_EQ(config.StarBox->isChecked(), step.stars);
        EXPECT_EQ(config.FixedBox->isChecked(), step.fixed);
        EXPECT_EQ(config.StarBar->isEnabled(), step.amount);
        EXPECT_EQ(config.SpeedBar->isEnabled(), step.speed);
        ExpectEnablingRule(config);
    }
    // A disabled box keeps its check and cannot be clicked.
    config.StarBox->click();
    config.FixedBox->click();
    EXPECT_FALSE(config.FixedBox->isChecked());
    EXPECT_TRUE(config.BackBox->isChecked());
}

TEST_F(ConfTest, LoadingEnablesAsTheRuleSays) {
    const char* files[] = {"[Stars]\nEnabled=1\n", "[Stars]\nEnabled=1\nFixed=1\n",
                           "[Stars]\nFixed=1\n", "[Stars]\nEnabled=0\nFixed=0\n"};
    for (const char* file : files) {
        WriteIni(file);
        platform::SetMainForm(nullptr);
        delete options::Config;
        options::Config = nullptr;
        SCOPED_TRACE(file);
        ExpectEnablingRule(CreateForms(false));
    }
}

// ---- buttons and keys ----------------------------------------------------------------------

TEST_F(ConfTest, DefaultPutsTheFactoryValuesIntoTheControls) {
    const std::string file = "[Orlix]\nX=-7\nY=2\nZ=9\n[Stars]\nStarSpeed=4\nAmount=800\n"
                             "Enabled=1\nFixed=1\nBackwards=1\nRotation=2\n";
    WriteIni(file);
    TConfig& config = CreateForms();
    config.show();
    config.DefaultBtn->click();
    EXPECT_EQ(ControlValues(config), Settings{});
    EXPECT_EQ(config.Label1->text(), "X Speed: 1");
    EXPECT_EQ(config.Label3->text(), "Z Speed: 1");
    EXPECT_EQ(config.Label8->text(), "Speed: 1");
    EXPECT_EQ(config.Label9->text(), "Amount: 500");
    ExpectEnablingRule(config);
    EXPECT_FALSE(config.StarBar->isEnabled());
    EXPECT_TRUE(config.isVisible());
    EXPECT_EQ(IniText(), file);
}

TEST_F(ConfTest, OkSavesAndCloses) {
    TConfig& config = CreateForms();
    config.show();
    config.ZBar->setValue(-2);
    config.OkBtn->click();
    EXPECT_FALSE(config.isVisible());
    EXPECT_EQ(platform::ReadProfileString(IniPath(), "Orlix", "Z"), "-2");
    EXPECT_EQ(platform::ReadProfileString(IniPath(), "Stars", "Rotation"), "0");
}

struct Discard {
    const char* name;
    std::function<void(TConfig&)> close;
};

void PrintTo(const Discard& d, std::ostream* os) {
    *os << d.name;
}

class DiscardingClose : public ConfTest, public ::testing::WithParamInterface<Discard> {};

TEST_P(DiscardingClose, SavesNothing) {
    WriteIni("[Orlix]\nX=3\n");
    TConfig& config = CreateForms();
    config.show();
    config.XBar->setValue(-9);
    config.StarBox->setChecked(true);
    GetParam().close(config);
    EXPECT_FALSE(config.isVisible());
    EXPECT_EQ(IniText(), "[Orlix]\nX=3\n");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DiscardingClose,
    ::testing::Values(Discard{"Cancel", [](TConfig& c) { c.CancelBtn->click(); }},
                      Discard{"Escape",
                              [](TConfig& c) {
                                  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                  QApplication::sendEvent(&c, &press);
                              }},
                      Discard{"CloseCommand", [](TConfig& c) { c.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfTest, OkWithAFailingWriteShowsTheErrorAndStaysOpen) {
    WriteIni("[Orlix]\nX=3\n");
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    TConfig& config = CreateForms();
    config.show();
    config.XBar->setValue(6);

    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            seen = true;
            box->accept();
        }
    });
    closer.start();
    config.OkBtn->click(); // returns once the error box is closed
    closer.stop();

    EXPECT_TRUE(seen);
    EXPECT_EQ(text, "Unable to write to ORLIXSS.INI.");
    EXPECT_EQ(title, platform::kApplicationTitle);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(config.isVisible());
    EXPECT_EQ(config.XBar->value(), 6);
    EXPECT_EQ(IniText(), "[Orlix]\nX=3\n");

    // Cancel still closes it.
    config.CancelBtn->click();
    EXPECT_FALSE(config.isVisible());
}

} // namespace
} // namespace options_test
