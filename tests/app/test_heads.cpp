// "/S" on a desktop of two monitors: the cube on the primary one, black on the other, input
// anywhere ending the saver by the usual rules, the 5-pixel rule between screen positions,
// and monitors plugged in or out while it runs. The test's server is Xorg with the dummy video
// driver, whose RandR heads Qt sees as screens.

#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");
const QRect kLeftHead(0, 0, 1280, 800);
const QRect kRightHead(1280, 0, 1280, 800);

class HeadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testsupport::XServer(testsupport::XServer::TwoHeads);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!QFileInfo(kProgram).isExecutable()) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        if (!server->Running()) {
            GTEST_SKIP() << "no Xorg with the dummy driver (xserver-xorg-video-dummy), or not root";
        }
        RestoreHeads();
        client.emplace(server->Display());
        ASSERT_TRUE(client->Connected());
        client->WhitenRoot();
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
    }
    // Both heads on, side by side, the left one primary.
    void RestoreHeads() {
        ASSERT_TRUE(server->RandR(
            {"--fb", "2560x800", "--output", "DUMMY0", "--mode", "1280x800", "--pos", "0x0"}));
        ASSERT_TRUE(server->SetSecondHead(true));
        ASSERT_TRUE(server->SetPrimary(QStringLiteral("DUMMY0")));
    }
    void TearDown() override {
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished(5000);
        }
    }
    void StartSaver() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), server->Display());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        saver.setProcessEnvironment(env);
        saver.start(kProgram, {QStringLiteral("/S")});
        ASSERT_TRUE(saver.waitForStarted(5000));
    }
    // Waits until no white is left in area and the cube shows, or gives up; the root as the
    // server shows it.
    QImage WaitCovered(const QRect& area) {
        QImage shown;
        for (int i = 0; i < 100; ++i) {
            shown = client->Read(client->Root());
            if (testsupport::CountColour(shown.copy(area), 0xFFFFFF) == 0 &&
                !testsupport::DrawnBounds(shown).isEmpty()) {
                break;
            }
            QThread::msleep(50);
        }
        return shown;
    }
    bool Ended(int withinMs) {
        return saver.waitForFinished(withinMs) && saver.exitStatus() == QProcess::NormalExit &&
               saver.exitCode() == 0;
    }

    static testsupport::XServer* server;
    std::optional<testsupport::XClient> client;
    QTemporaryDir home;
    QProcess saver;
};

testsupport::XServer* HeadsTest::server = nullptr;

TEST_F(HeadsTest, BothHeadsAreCoveredAndAMoveOverTheOtherEndsIt) {
    ASSERT_TRUE(server->WarpPointer(600, 400));
    StartSaver();
    const QImage shown = WaitCovered(kLeftHead | kRightHead);
    EXPECT_EQ(testsupport::CountColour(shown, 0xFFFFFF), 0);
    const QRect cube = testsupport::DrawnBounds(shown);
    EXPECT_TRUE(kLeftHead.contains(cube)) << cube.x() << "," << cube.y();
    EXPECT_NEAR(cube.center().x(), 640, 30);
    QThread::msleep(300);
    ASSERT_EQ(saver.state(), QProcess::Running);
    ASSERT_TRUE(server->WarpPointer(1900, 400)); // over the black cover
    EXPECT_TRUE(Ended(3000));
}

TEST_F(HeadsTest, APrimaryHeadAwayFromTheLeftEdgeKeepsTheFivePixelRule) {
    ASSERT_TRUE(server->SetPrimary(QStringLiteral("DUMMY1")));
    ASSERT_TRUE(server->WarpPointer(1900, 400));
    StartSaver();
    const QImage shown = WaitCovered(kLeftHead | kRightHead);
    const QRect cube = testsupport::DrawnBounds(shown);
    EXPECT_TRUE(kRightHead.contains(cube)) << cube.x() << "," << cube.y();
    QThread::msleep(300);
    ASSERT_TRUE(server->WarpPointer(1904, 460)); // 4 across, and down: no end
    EXPECT_FALSE(saver.waitForFinished(700));
    ASSERT_TRUE(server->WarpPointer(1912, 460));
    EXPECT_TRUE(Ended(3000));
}

TEST_F(HeadsTest, AHeadPluggedInIsCoveredAndOneUnpluggedIsDropped) {
    ASSERT_TRUE(server->SetSecondHead(false));
    ASSERT_TRUE(server->WarpPointer(600, 400));
    StartSaver();
    WaitCovered(kLeftHead);
    const std::size_t alone = client->MappedTopLevels().size();
    ASSERT_TRUE(server->SetSecondHead(true));
    client->WhitenRoot();
    const QImage shown = WaitCovered(kRightHead);
    EXPECT_EQ(testsupport::CountColour(shown.copy(kRightHead), 0xFFFFFF), 0);
    EXPECT_EQ(client->MappedTopLevels().size(), alone + 1);
    ASSERT_TRUE(server->SetSecondHead(false));
    for (int i = 0; i < 50 && client->MappedTopLevels().size() != alone; ++i) {
        QThread::msleep(50);
    }
    EXPECT_EQ(client->MappedTopLevels().size(), alone);
    EXPECT_EQ(saver.state(), QProcess::Running);
}

// The saver's own monitor unplugged: the cube goes to the monitor that is left, the new
// primary one or the first, and draws there over the cover that was on it.
TEST_F(HeadsTest, ThePrimaryHeadUnpluggedMovesTheCubeToTheOneLeft) {
    struct Case {
        const char* Name;
        QStringList Unplug;
    };
    for (const Case& c :
         {Case{"new primary", {"--output", "DUMMY1", "--off", "--output", "DUMMY0", "--primary"}},
          Case{"no primary", {"--output", "DUMMY1", "--off"}}}) {
        RestoreHeads();
        ASSERT_TRUE(server->SetPrimary(QStringLiteral("DUMMY1")));
        ASSERT_TRUE(server->WarpPointer(600, 400));
        StartSaver();
        const QRect before = testsupport::DrawnBounds(WaitCovered(kLeftHead | kRightHead));
        ASSERT_TRUE(kRightHead.contains(before)) << c.Name;
        ASSERT_TRUE(server->RandR(c.Unplug));
        client->WhitenRoot();
        const QImage shown = WaitCovered(kLeftHead);
        const QRect cube = testsupport::DrawnBounds(shown);
        EXPECT_TRUE(!cube.isEmpty() && kLeftHead.contains(cube)) << c.Name;
        EXPECT_NEAR(cube.center().x(), kLeftHead.center().x(), 30) << c.Name;
        EXPECT_EQ(testsupport::CountColour(shown.copy(kLeftHead), 0xFFFFFF), 0) << c.Name;
        EXPECT_EQ(saver.state(), QProcess::Running) << c.Name;
        saver.kill();
        saver.waitForFinished(5000);
    }
}

} // namespace
