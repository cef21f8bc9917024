// The preview cube's pixels, and the dialog's picture for the documentation.
#include "ConfFixture.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/QtDialog.h"
#include "support/Framing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <map>

namespace options_test {
namespace {

// Drives the options dialog's cube preview by hand and checks what lands on its canvas. The
// fixture creates the dialog, stops its timer and shows it; a test then sets the three speed bars
// and calls the timer handler itself, so a pose depends on the number of ticks and not on the
// clock. The turn builds up from tick to tick in the shared options::PreviewFaces, which some
// tests read beside the pixels. Colours keep red in the lowest byte.
constexpr platform::Colour kRed = 0x0000FF;
constexpr platform::Colour kGreen = 0x00FF00;
constexpr platform::Colour kWhite = 0xFFFFFF;
constexpr platform::Colour kMagenta = 0xFF00FF;

class PreviewTest : public ConfTest {
protected:
    void SetUp() override {
        ConfTest::SetUp();
        options::TConfig& config = CreateForms();
        EXPECT_TRUE(config.Timer1->Enabled());
        EXPECT_EQ(config.Timer1->TickInterval(), 55);
        config.Timer1->SetEnabled(false); // ticks come from the test alone
        config.Show();                    // the show event sets the preview's projection centre
    }

    // Usable only after CreateForms has run, because the pointer is dereferenced without a check.
    static options::TConfig& Config() { return *options::Config; }

    // One step of a bar is one degree per tick: speed 1 for 90 ticks gives the quarter turn
    // expected below.
    static void SetSpeeds(int x, int y, int z) {
        Config().XBar->SetPosition(x);
        Config().YBar->SetPosition(y);
        Config().ZBar->SetPosition(z);
    }

    // Calls the handler directly, so it needs neither a running timer nor an event loop.
    static void Tick(int count) {
        for (int i = 0; i < count; ++i) {
            Config().Timer1Timer();
        }
    }

    // How many pixels of each colour the preview holds.
    static std::map<platform::Colour, int> Histogram() {
        std::map<platform::Colour, int> counts;
        const platform::Canvas& image = Config().SmlScn;
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x) {
                // A colour met for the first time starts at zero, so the map's size is the number
                // of different colours present.
                ++counts[image.Pixel(x, y)];
            }
        }
        return counts;
    }

    // The one colour besides the background and the black outline.
    static void ExpectOnlyFaceColour(platform::Colour colour) {
        std::map<platform::Colour, int> counts = Histogram();
        counts.erase(Config().ButtonFaceColour());
        counts.erase(platform::kBlack);
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(counts.size(), 1u) << std::hex << counts.begin()->first;
        EXPECT_EQ(counts.begin()->first, colour) << std::hex << counts.begin()->first;
        // The same 42-pixel square as the front face, within rounding.
        EXPECT_NEAR(counts.begin()->second, 41 * 41, 2 * 41);
    }
};

TEST_F(PreviewTest, FirstTickAtRestDrawsTheFrontFace) {
    SetSpeeds(0, 0, 0);
    Tick(1);
    const platform::Canvas& image = Config().SmlScn;
    const platform::Colour face = Config().ButtonFaceColour();
    // The corners lie 21 pixels either side of the centre at 52: 52 - 21 = 31 and 52 + 21 = 73.
    for (const auto& [x, y] : {std::pair{31, 31}, {31, 73}, {73, 73}, {73, 31}}) {
        EXPECT_EQ(image.Pixel(x, y), platform::kBlack) << x << "," << y;
    }
    // The outline runs along the edges; inside is full red, outside the background.
    for (int i = 31; i <= 73; ++i) {
        EXPECT_EQ(image.Pixel(i, 31), platform::kBlack);
        EXPECT_EQ(image.Pixel(31, i), platform::kBlack);
        EXPECT_EQ(image.Pixel(30, i), face);
        EXPECT_EQ(image.Pixel(74, i), face);
    }
    EXPECT_EQ(image.Pixel(52, 52), kRed);
    // The pixel diagonally inside the corner is already red: the fill reaches the outline without
    // a gap.
    EXPECT_EQ(image.Pixel(32, 32), kRed);
    EXPECT_EQ(image.Pixel(0, 0), face);
    EXPECT_EQ(image.Pixel(104, 104), face);
    ExpectOnlyFaceColour(kRed);
}

struct QuarterTurn {
    const char* name;
    int x, y, z;
    platform::Colour colour;
};

void PrintTo(const QuarterTurn& c, std::ostream* os) {
    *os << c.name;
}

class PreviewQuarterTurn : public PreviewTest, public ::testing::WithParamInterface<QuarterTurn> {};

// Ninety degrees set the cube square to the viewer again, so a single face shows. The two signs of
// X bring different faces forward, while Y turns the red face within the screen and leaves it in
// front.
TEST_P(PreviewQuarterTurn, NinetyTicksBringAnotherFaceToTheFront) {
    SetSpeeds(GetParam().x, GetParam().y, GetParam().z);
    Tick(90);
    ExpectOnlyFaceColour(GetParam().colour);
    EXPECT_EQ(Config().SmlScn.Pixel(52, 52), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PreviewQuarterTurn,
                         ::testing::Values(QuarterTurn{"XForward", 1, 0, 0, kMagenta},
                                           QuarterTurn{"XBackward", -1, 0, 0, kWhite},
                                           QuarterTurn{"YInTheScreenPlane", 0, 1, 0, kRed},
                                           QuarterTurn{"ZAboutTheVertical", 0, 0, 1, kGreen}),
                         [](const auto& info) { return std::string(info.param.name); });

// The square and its colour look the same after this quarter turn as before it, so the histogram
// cannot prove that anything moved. Following one corner can.
TEST_F(PreviewTest, TurnInTheScreenPlaneMovesCornerZero) {
    SetSpeeds(0, 1, 0);
    Tick(90);
    const cube::ScreenPoint corner = options::PreviewFaces[0].CornerScreen[0];
    EXPECT_EQ(corner.X, 73);
    EXPECT_EQ(corner.Y, 31);
    EXPECT_EQ(Config().SmlScn.Pixel(73, 31), platform::kBlack);
}

TEST_F(PreviewTest, SpeedsOfZeroFreezeTheCurrentPose) {
    SetSpeeds(3, 2, 1);
    Tick(20);
    SetSpeeds(0, 0, 0);
    // One tick at zero speed comes before the snapshot, so both pictures compared below are drawn
    // by ticks that turn nothing.
    Tick(1);
    // The deep copy keeps later drawing on the canvas from changing the picture held for
    // comparison.
    const QImage frozen = platform::ImageOf(Config().SmlScn).copy();
    const auto corners = options::PreviewFaces;
    Tick(10);
    EXPECT_EQ(platform::ImageOf(Config().SmlScn), frozen);
    for (std::size_t f = 0; f < corners.size(); ++f) {
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_NEAR(options::PreviewFaces[f].Corners[c].X, corners[f].Corners[c].X, 1e-9);
            EXPECT_NEAR(options::PreviewFaces[f].Corners[c].Y, corners[f].Corners[c].Y, 1e-9);
            EXPECT_NEAR(options::PreviewFaces[f].Corners[c].Z, corners[f].Corners[c].Z, 1e-9);
        }
    }
    // Not the pose at rest: more than the front face shows.
    std::map<platform::Colour, int> counts = Histogram();
    // At rest there are three colours: background, black and red. A fourth means that a second
    // face is visible.
    EXPECT_GT(counts.size(), 3u);
}

TEST_F(PreviewTest, TimerTurnsThePreviewOnlyWhileShown) {
    SetSpeeds(5, 5, 5);
    Tick(1);
    QImage before = platform::ImageOf(Config().SmlScn).copy();
    Config().Timer1->SetEnabled(true);
    // No events are processed between enabling the timer and hiding the dialog, so no tick can
    // slip in while it is still shown.
    Config().Hide();
    QElapsedTimer hidden;
    hidden.start();
    // 150 ms leaves room for two ticks of 55 ms, so a timer still turning the hidden preview would
    // change the picture.
    while (hidden.elapsed() < 150) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(platform::ImageOf(Config().SmlScn), before);
    Config().Show();
    QElapsedTimer shown;
    shown.start();
    // Ends at the first changed picture; the two seconds only bound the wait on a slow machine.
    while (platform::ImageOf(Config().SmlScn) == before && shown.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    Config().Timer1->SetEnabled(false);
    EXPECT_NE(platform::ImageOf(Config().SmlScn), before);
}

TEST_F(PreviewTest, GeometryIsBuiltOnceAtCreation) {
    options::BuildPreviewGeometry();
    // Every face's normal points away from the centre and the faces take the six colours.
    for (std::size_t f = 0; f < options::PreviewFaces.size(); ++f) {
        const auto& c = options::PreviewFaces[f].Corners;
        // The cross product of two edges from corner 0 gives the normal, whose sign depends on the
        // corner order. For (-1,-1,1), (1,-1,1), (1,1,1) it is (0,0,4); with the face's middle at
        // (0,0,1) the product is 4, so it points outwards. The reverse order would give -4.
        const cube::Point3 a{c[1].X - c[0].X, c[1].Y - c[0].Y, c[1].Z - c[0].Z};
        const cube::Point3 b{c[2].X - c[0].X, c[2].Y - c[0].Y, c[2].Z - c[0].Z};
        const cube::Point3 n{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
        const cube::Point3 mid{(c[0].X + c[2].X) / 2, (c[0].Y + c[2].Y) / 2, (c[0].Z + c[2].Z) / 2};
        EXPECT_GT(n.X * mid.X + n.Y * mid.Y + n.Z * mid.Z, 0) << f;
        EXPECT_EQ(options::PreviewFaces[f].ColourBase, cube::FaceColourBase[f]);
    }
}

// The dialog as the user first sees it, with stars enabled, written to the build folder for
// the documentation.
TEST_F(PreviewTest, EveryFaceShownIsFramedWithNoFillOutsideAndNoHoleInside) {
    for (const std::array<int, 3> speeds :
         {std::array{0, 1, 0}, std::array{1, 1, 1}, std::array{-3, 10, 7}}) {
        // Ticks add to the current pose, so each set of speeds starts again from freshly built
        // geometry.
        options::BuildPreviewGeometry();
        SetSpeeds(speeds[0], speeds[1], speeds[2]);
        // Stops after the first tick with a failure, which keeps one bad pose from flooding the
        // output.
        for (int tick = 0; tick < 360 && !HasFailure(); ++tick) {
            Tick(1);
            for (const cube::Facelet& face : options::PreviewFaces) {
                if (!(face.Facing > options::kPreviewThreshold)) {
                    continue;
                }
                std::vector<platform::CanvasPoint> corners;
                for (const cube::ScreenPoint& p : face.CornerScreen) {
                    corners.push_back({p.X, p.Y});
                }
                // Each visible face is drawn and checked on its own, always in red, so
                // neighbouring faces cannot hide a gap or a spill.
                const framing::Faults faults =
                    framing::DrawAndCheck(corners, Config().ButtonFaceColour(), kRed);
                EXPECT_EQ(faults.FillOutside + faults.HolesInside, 0)
                    << "tick " << tick + 1 << ", " << framing::Describe(corners) << ": "
                    << faults.First;
            }
        }
    }
}

// Built on ConfTest directly, since the environment has to be changed before the dialog is
// created.
TEST_F(ConfTest, PictureOfTheDialog) {
    const QByteArray oldHome = qgetenv("HOME");
    // With the settings folder inside this HOME the caption can shorten the path to a tilde,
    // whatever machine runs the test.
    qputenv("HOME", QByteArray::fromStdString(Folder().Path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Folder().File(".config")));
    options::TConfig& config = CreateForms();
    config.Timer1->SetEnabled(false);
    config.StarBox->SetChecked(true);
    config.Show();
    for (int i = 0; i < 35; ++i) {
        config.Timer1Timer();
    }
    const QPixmap picture = platform::WidgetOf(config)->grab();
    qputenv("HOME", oldHome);
    EXPECT_EQ(config.Label5->Caption(), "Settings: ~/.config/ORLIXSS.INI");
    EXPECT_EQ(picture.size(), QSize(361, 385));
    // The preview's background is the dialog's.
    const QPalette palette = platform::WidgetOf(config)->palette();
    // If these two differed, the preview would stand out as a square patch in the dialog.
    EXPECT_EQ(palette.color(QPalette::Window), palette.color(QPalette::Button));
    EXPECT_TRUE(picture.save(QStringLiteral(ORLIXSS_BINARY_DIR "/dialog.png")));
}

} // namespace
} // namespace options_test
