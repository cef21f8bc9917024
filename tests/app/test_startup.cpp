// Start-up in the test's own process: the mode from the command line, both forms in the order
// of the mode, the settings read once, and what each mode shows.

#include "app/Startup.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/forms/qt/QtDialog.h"
#include "stars/StarField.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each row pairs an argument list with the mode expected for it, and an argument may hold blanks
// of its own. In {"", "/S"} the empty first argument is passed over, so the saver is chosen; in
// {"/C", "/S"} the first word decides and the later "/S" does not count.
TEST(SelectMode, OnlyTheFirstArgumentUpperCasedAndExactlySlashS) {
    struct Case {
        std::vector<std::string> arguments;
        app::Mode mode;
    };
    const std::vector<Case> cases{
        {{}, app::Mode::Options},
        {{"/S"}, app::Mode::Saver},
        {{"/s"}, app::Mode::Saver},
        {{"/S", "extra"}, app::Mode::Saver},
        {{"/s", "/C"}, app::Mode::Saver},
        {{"/C"}, app::Mode::Options},
        {{"-S"}, app::Mode::Options},
        {{"/S1"}, app::Mode::Options},
        {{"/SAVE"}, app::Mode::Options},
        {{"/C", "/S"}, app::Mode::Options},
        {{""}, app::Mode::Options},
        // one old command line: blanks and control characters separate, no quoting
        {{"/S extra"}, app::Mode::Saver},
        {{" \t/s"}, app::Mode::Saver},
        {{"", "/S"}, app::Mode::Saver},
        {{"\"/S\""}, app::Mode::Options},
        {{"/\xC5\xBF"}, app::Mode::Options}, // only a to z are upper-cased
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep the arguments apart in a failure message: {"/S", "extra"} prints as
        // [/S][extra], while {"/S extra"} prints as [/S extra].
        for (const std::string& a : c.arguments) {
            shown += "[" + a + "]";
        }
        EXPECT_EQ(app::SelectMode(c.arguments), c.mode) << shown;
    }
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown closes the forms; without this Qt could take the last closed window as a reason
        // to quit the application that later tests share.
        QApplication::setQuitOnLastWindowClosed(false);
        settings = dir.filePath(QStringLiteral("ORLIXSS.INI"));
        WriteSettings(5);
        options::SetSettingsFilePath(settings.toStdString());
        platform::SetFixedCursorPos({10, 10});
        // The forms are globals that TearDown closes but does not delete, so those of the previous
        // test go here; for the first test a null pointer makes the delete a no-op. Nulling them
        // afterwards lets a test see that CreateForms made new ones.
        delete display::Form1;
        delete options::Config;
        display::Form1 = nullptr;
        options::Config = nullptr;
        platform::SetMainForm(nullptr);
    }
    // Both pointers are used unchecked, so every test of this fixture must have called
    // CreateForms.
    void TearDown() override {
        display::Form1->Close();
        options::Config->Close();
        QCoreApplication::processEvents();
    }
    void WriteSettings(int xSpeed) {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Orlix]\nX=%1\n").arg(xSpeed).toLatin1());
    }
    QTemporaryDir dir;
    QString settings;
};

TEST_F(StartupTest, SaverModeMakesTheSaverWindowTheMainFormAndShowsIt) {
    app::CreateForms(app::Mode::Saver);
    ASSERT_NE(display::Form1, nullptr);
    ASSERT_NE(options::Config, nullptr);
    EXPECT_EQ(platform::MainForm(), display::Form1);
    EXPECT_EQ(options::Config->XBar->Position(), 5);
    // The new value differs from the 5 that SetUp wrote, so a second read would move XBar off 5 by
    // the check after the wait.
    WriteSettings(-3); // read once, at the dialog's creation: never again
    app::ShowMainForm(app::Mode::Saver);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(*display::Form1)));
    EXPECT_TRUE(display::Form1->Visible());
    EXPECT_FALSE(options::Config->Visible());
    EXPECT_EQ(platform::CursorCounter(), -1);
    // qWait keeps the event loop running, so timers can fire; a plain sleep would leave the angle
    // unchanged.
    QTest::qWait(120);
    EXPECT_EQ(options::Config->XBar->Position(), 5);
    EXPECT_GT(display::CubeAngles.X, 0);
}

TEST_F(StartupTest, OptionsModeNeverShowsTheSaverNorHidesTheCursor) {
    app::CreateForms(app::Mode::Options);
    EXPECT_EQ(platform::MainForm(), options::Config);
    EXPECT_EQ(options::Config->XBar->Position(), 5);
    app::ShowMainForm(app::Mode::Options);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(*options::Config)));
    // Gives a timer started by mistake time to act before the checks that nothing happened.
    QTest::qWait(120);
    EXPECT_FALSE(display::Form1->Visible());
    EXPECT_FALSE(display::Form1->Timer1->Enabled());
    EXPECT_EQ(platform::CursorCounter(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(stars::StarArray, nullptr);
    EXPECT_EQ(display::TurnPhase, 0);
}

} // namespace
