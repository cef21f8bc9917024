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

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");
const QRect kLeftHead(0, 0, 1280, 800);
const QRect kRightHead(1280, 0, 1280, 800);
const QRect kLowerHead(0, 800, 1280, 800);
const QRect kSmallRightHead(1280, 0, 1024, 768);

class HeadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new testsupport::XServer(testsupport::XServer::TwoHeads);
        // A second mode for the second head, to resize it with (the driver may have it made).
        server->RandR({"--newmode", "1024x768", "63.50", "1024", "1072", "1176", "1328", "768",
                       "771", "775", "798"});
        server->RandR({"--addmode", "DUMMY1", "1024x768"});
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
        // The second head first off, as it may be where the frame buffer below has no room.
        ASSERT_TRUE(server->SetSecondHead(false));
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
    void StartSaver(const QString& scaleFactor = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!scaleFactor.isEmpty()) {
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        }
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
    // Every head covered: none shows white, the cube shows on cubeHead, and there is one window
    // exactly over each head (none over another).
    bool EveryHeadCovered(const QImage& shown, const std::vector<QRect>& heads,
                          const QRect& cubeHead) {
        const QRect cube = testsupport::DrawnBounds(shown);
        return std::all_of(heads.begin(), heads.end(),
                           [&](const QRect& head) {
                               return testsupport::CountColour(shown.copy(head), 0xFFFFFF) == 0;
                           }) &&
               !cube.isEmpty() && cubeHead.contains(cube) &&
               Sorted(WindowsShown()) == Sorted(heads);
    }
    // Waits until every head is covered, or gives up; the root as the server shows it.
    QImage WaitEveryHeadCovered(const std::vector<QRect>& heads, const QRect& cubeHead) {
        QImage shown;
        for (int i = 0; i < 100; ++i) {
            shown = client->Read(client->Root());
            if (EveryHeadCovered(shown, heads, cubeHead)) {
                break;
            }
            QThread::msleep(50);
        }
        return shown;
    }
    std::vector<QRect> WindowsShown() {
        std::vector<QRect> shown;
        for (std::uint32_t window : client->MappedTopLevels()) {
            shown.push_back(client->Geometry(window));
        }
        return shown;
    }
    static std::vector<QRect> Sorted(std::vector<QRect> rects) {
        std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
            return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
        });
        return rects;
    }
    // The state after a change of the heads: what EveryHeadCovered wants, each part said;
    // whether the saver still runs.
    bool ExpectEveryHeadCovered(const std::vector<QRect>& heads, const QRect& cubeHead,
                                const std::string& name) {
        const QImage shown = WaitEveryHeadCovered(heads, cubeHead);
        for (const QRect& head : heads) {
            EXPECT_EQ(testsupport::CountColour(shown.copy(head), 0xFFFFFF), 0)
                << name << ": white on the head at " << head.x() << "," << head.y();
        }
        const QRect cube = testsupport::DrawnBounds(shown);
        EXPECT_TRUE(!cube.isEmpty() && cubeHead.contains(cube))
            << name << ": the cube at " << cube.x() << "," << cube.y();
        EXPECT_EQ(Describe(Sorted(WindowsShown())), Describe(Sorted(heads))) << name;
        const bool running = Running();
        EXPECT_TRUE(running) << name << ": " << saver.readAllStandardError().toStdString();
        return running;
    }
    static std::string Describe(const std::vector<QRect>& rects) {
        std::string text;
        for (const QRect& r : rects) {
            text += std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
                    std::to_string(r.x()) + "+" + std::to_string(r.y()) + " ";
        }
        return text;
    }
    // The state as it is now: QProcess hears of an end only while it waits.
    bool Running() {
        saver.waitForFinished(0);
        return saver.state() == QProcess::Running;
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
    ASSERT_TRUE(Running());
    ASSERT_TRUE(server->WarpPointer(1900, 400)); // over the black cover
    EXPECT_TRUE(Ended(3000));
}

// Qt's logical pixels are half the heads' here: the windows still cover each head whole.
TEST_F(HeadsTest, BothHeadsAreCoveredAtTwiceThePixelSize) {
    ASSERT_TRUE(server->WarpPointer(600, 400));
    StartSaver(QStringLiteral("2"));
    const QImage shown = WaitCovered(kLeftHead | kRightHead);
    EXPECT_EQ(testsupport::CountColour(shown, 0xFFFFFF), 0);
    const QRect cube = testsupport::DrawnBounds(shown);
    EXPECT_TRUE(kLeftHead.contains(cube)) << cube.x() << "," << cube.y();
    EXPECT_NEAR(cube.center().x(), kLeftHead.center().x(), 40);
    EXPECT_NEAR(cube.center().y(), kLeftHead.center().y(), 40);
    EXPECT_TRUE(Running());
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
    EXPECT_TRUE(Running());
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
        EXPECT_TRUE(Running()) << c.Name;
        saver.kill();
        saver.waitForFinished(5000);
    }
}

// The heads moved, swapped, turned off and on, resized while it runs: after each change the
// cube is on the primary head (or the first), a cover on each other, and nothing uncovered.
TEST_F(HeadsTest, EveryHeadIsCoveredAfterEachChangeOfTheLayout) {
    struct Step {
        QStringList Change;
        std::vector<QRect> Heads;
        QRect CubeHead;
    };
    struct Case {
        const char* Name;
        QPoint Pointer; // where it starts
        std::vector<Step> Steps;
    };
    const QStringList swap{"--output", "DUMMY0", "--pos", "1280x0",
                           "--output", "DUMMY1", "--pos", "0x0"};
    const QStringList unswap{"--output", "DUMMY0", "--pos", "0x0",
                             "--output", "DUMMY1", "--pos", "1280x0"};
    const Case cases[] = {
        {"swapped and back",
         {600, 400},
         {{swap, {kLeftHead, kRightHead}, kRightHead},
          {unswap, {kLeftHead, kRightHead}, kLeftHead}}},
        {"the second off and on",
         {600, 400},
         {{{"--output", "DUMMY1", "--off"}, {kLeftHead}, kLeftHead},
          {{"--output", "DUMMY1", "--mode", "1280x800", "--pos", "1280x0"},
           {kLeftHead, kRightHead},
           kLeftHead}}},
        {"the primary off and back at 0,0",
         {1900, 400},
         {{{"--output", "DUMMY0", "--off"}, {kLeftHead}, kLeftHead}, // xrandr moves DUMMY1 to 0,0
          {{"--output", "DUMMY0", "--mode", "1280x800", "--pos", "0x0", "--output", "DUMMY1",
            "--pos", "1280x0"},
           {kLeftHead, kRightHead},
           kLeftHead}}},
        {"the second moved below and resized",
         {600, 400},
         {{{"--fb", "1280x1600", "--output", "DUMMY1", "--pos", "0x800"},
           {kLeftHead, kLowerHead},
           kLeftHead},
          {{"--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"},
           {kLeftHead, kSmallRightHead},
           kLeftHead}}},
    };
    for (const Case& c : cases) {
        RestoreHeads();
        ASSERT_TRUE(server->WarpPointer(c.Pointer.x(), c.Pointer.y()));
        StartSaver();
        ExpectEveryHeadCovered({kLeftHead, kRightHead}, kLeftHead, c.Name);
        int step = 0;
        for (const Step& s : c.Steps) {
            const std::string name = std::string(c.Name) + ", step " + std::to_string(++step);
            ASSERT_TRUE(server->RandR(s.Change)) << name;
            client->WhitenRoot();
            if (!ExpectEveryHeadCovered(s.Heads, s.CubeHead, name)) {
                break; // the steps after tell nothing more
            }
        }
        saver.kill();
        saver.waitForFinished(5000);
    }
}

// The head under the pointer turned off (a laptop's lid closed): the server moves the pointer
// to a head that is left, which is no move of the user's. The 5-pixel rule then holds from
// where the pointer went.
TEST_F(HeadsTest, ThePointerMovedOffAHeadTurnedOffEndsNothing) {
    struct Case {
        const char* Name;
        QPoint Pointer;
        const char* Output;
    };
    // The head that is left is at 0,0 (xrandr moves DUMMY1 there).
    const QRect left = kLeftHead;
    for (const Case& c : {Case{"a cover's head", {1900, 400}, "DUMMY1"},
                          Case{"the cube's head", {600, 400}, "DUMMY0"}}) {
        RestoreHeads();
        ASSERT_TRUE(server->WarpPointer(c.Pointer.x(), c.Pointer.y()));
        StartSaver();
        ExpectEveryHeadCovered({kLeftHead, kRightHead}, kLeftHead, c.Name);
        QThread::msleep(300);
        ASSERT_TRUE(server->RandR({"--output", c.Output, "--off"})) << c.Name;
        client->WhitenRoot();
        if (!ExpectEveryHeadCovered({left}, left, c.Name)) {
            continue;
        }
        EXPECT_FALSE(saver.waitForFinished(500)) << c.Name;
        const QPoint moved = client->Pointer();
        ASSERT_TRUE(left.contains(moved) && moved != c.Pointer) << c.Name;
        const int inward = moved.x() < left.center().x() ? 1 : -1;
        ASSERT_TRUE(server->WarpPointer(moved.x() + 4 * inward, moved.y() + 50));
        EXPECT_FALSE(saver.waitForFinished(700)) << c.Name << ": 4 across from " << moved.x();
        ASSERT_TRUE(server->WarpPointer(moved.x() + 8 * inward, moved.y() + 50));
        EXPECT_TRUE(Ended(3000)) << c.Name;
    }
}

} // namespace
