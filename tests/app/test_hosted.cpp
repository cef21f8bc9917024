// The saver hosted in a window another client owns, as the screen-saver daemons run it: the
// test plays the daemon on its own X server, hands over windows, and reads back from the
// server what the saver drew there.

#include "platform/session/InstanceLock.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

// Runs the real saver binary against a private X server and judges it by the pixels, exit code,
// error output and memory it shows. HostedTest holds that server, a client connection playing the
// daemon, a temporary home folder and the started processes. A test creates a window, starts the
// saver on it, waits for a drawn frame and then signals, resizes or destroys. The environment
// built for each saver points display, home, settings and runtime folder at the fixture, so the
// user's own session is left out. SetUp must have run before the client is used, and the tests are
// skipped when the program or the X server is not there.
const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");

// The three speeds are fixed and the stars are on at a high amount, so that a run that reads this
// file soon has star pixels to count. The text ends inside the Stars section, so lines appended to
// it land there.
const QByteArray kStarsOn = "[Orlix]\nX=1\nY=2\nZ=3\n[Stars]\nEnabled=1\nAmount=999\n";

// Field width 0 means no padding: window 4194307 becomes "0x400003".
QString Hex(std::uint32_t window) {
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

class HostedTest : public ::testing::Test {
protected:
    // The screen goes to the server at construction, before SetUp, so a derived fixture that wants
    // another depth has to pass it here.
    explicit HostedTest(const QString& screen = QStringLiteral("1280x800x24")) : server(screen) {}
    void SetUp() override {
        if (!QFileInfo(kProgram).isExecutable()) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        if (!server.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        // The client can only connect once the server is known to run, which is why it is emplaced
        // here and not built with the fixture.
        client.emplace(server.Display());
        ASSERT_TRUE(client->Connected());
        QDir(home.path()).mkpath(QStringLiteral("config"));
        QDir(home.path()).mkpath(QStringLiteral("run"));
        // The XDG rules ask for a runtime folder only its owner can enter, and Qt prints a warning
        // about other modes. Some tests compare the saver's whole error output, so a stray warning
        // could fail them.
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        WriteSettings("[Orlix]\nX=1\nY=2\nZ=3\n");
    }
    void TearDown() override {
        // Runs after a failed or skipped test too, so a saver whose test stopped early does not
        // outlive the fixture. The list is empty when SetUp skipped.
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    // Truncates, so a test can replace the settings SetUp wrote. The file is closed when the
    // function returns, and the text is on disk before a saver starts.
    void WriteSettings(const QByteArray& text) {
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QString SettingsPath() const { return home.filePath(QStringLiteral("config/ORLIXSS.INI")); }
    // Starts from the test's own environment and replaces what would lead to the user's session.
    // The daemon's variable is removed first: one inherited from a real daemon would otherwise
    // name a window on another server. An empty argument leaves it unset.
    QProcessEnvironment Environment(const QString& screenSaverWindow = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), server.Display());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        if (!screenSaverWindow.isEmpty()) {
            env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), screenSaverWindow);
        }
        return env;
    }
    // Each process lives behind its own pointer, so the returned reference stays valid when a
    // later Start makes the vector grow. The check is an EXPECT because a fatal assertion needs a
    // function returning void.
    QProcess& Start(const QStringList& arguments, const QProcessEnvironment& env) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(env);
        process.start(kProgram, arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        return process;
    }
    // Waits until the saver has filled the window black and drawn the whole cube in it.
    QImage WaitDrawn(std::uint32_t window, QSize size) {
        QImage shown;
        // At most 100 reads with 50 ms between them, about five seconds. When the time runs out
        // the last image is returned as it is, and the caller's assertions tell what was wrong
        // with it.
        for (int i = 0; i < 100; ++i) {
            shown = client->Read(window);
            if (shown.size() == size && testsupport::CountColour(shown, 0xFFFFFF) == 0 &&
                testsupport::IsWholeCube(testsupport::DrawnBounds(shown))) {
                break;
            }
            QThread::msleep(50);
        }
        return shown;
    }
    // The cube drawn whole and centred in a window of size.
    static void ExpectCentredCube(const QImage& shown, QSize size) {
        // A fatal assertion here leaves only this helper; the test that called it goes on.
        ASSERT_EQ(shown.size(), size);
        EXPECT_EQ(testsupport::CountColour(shown, 0xFFFFFF), 0) << "not all covered";
        const QRect cube = testsupport::DrawnBounds(shown);
        ASSERT_FALSE(cube.isEmpty());
        // The middle may be off by up to 30 pixels, since the bounds change as the cube turns. In
        // a window 640 wide it may lie from 290 to 350.
        EXPECT_NEAR(cube.center().x(), size.width() / 2, 30) << cube.x() << "+" << cube.width();
        EXPECT_NEAR(cube.center().y(), size.height() / 2, 30) << cube.y() << "+" << cube.height();
        // Drawing that reaches a border may have been cut off there, so the outermost pixels must
        // stay free. QRect's right() is the last column inside: in a window 640 wide it may be 638
        // at most.
        EXPECT_GT(cube.left(), 0);
        EXPECT_GT(cube.top(), 0);
        EXPECT_LT(cube.right(), size.width() - 1);
        EXPECT_LT(cube.bottom(), size.height() - 1);
    }
    // The wait allows five seconds although the limit is shorter, so a slow exit is reported with
    // its time and not just as a timeout. A normal exit status means the saver ended by itself; a
    // process killed by an unhandled signal would show a crash exit. Call it right after whatever
    // should end the saver, because the clock starts here.
    static void ExpectEndsWithZero(QProcess& process, int withinMs) {
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_LT(timer.elapsed(), withinMs);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Members are destroyed in reverse order: the processes and the home folder go first, then the
    // client's connection, and the server last.
    testsupport::XServer server;
    std::optional<testsupport::XClient> client;
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// How a daemon may name the window: the command line or the environment, in hex or decimal.
struct Handover {
    const char* Name;
    QStringList Arguments; // "%1" stands for the window's hex id, "%2" for its decimal one
    QString Environment;
};

class HandoverTest : public HostedTest, public ::testing::WithParamInterface<Handover> {};

TEST_P(HandoverTest, DrawsTheCubeCentredAndMapsNoWindowOfItsOwn) {
    const QSize size(640, 480);
    const std::uint32_t window = client->CreateWindow(10, 20, size.width(), size.height());
    // Takes its text by value because replace changes it in place. For window 4194307, "%1" gives
    // "0x400003" and "%2" gives "4194307". Text without a placeholder passes through, so an empty
    // variable stays empty and Environment leaves it out.
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("%1"), Hex(window))
            .replace(QStringLiteral("%2"), QString::number(window));
    };
    QStringList arguments;
    for (const QString& argument : GetParam().Arguments) {
        arguments << fill(argument);
    }
    // Taken after the test's window is created and before the saver starts, so a difference later
    // comes from a window the saver mapped.
    const std::vector<std::uint32_t> before = client->MappedTopLevels();
    QProcess& saver = Start(arguments, Environment(fill(GetParam().Environment)));
    ExpectCentredCube(WaitDrawn(window, size), size);
    EXPECT_EQ(client->MappedTopLevels(), before);
    saver.terminate();
    ExpectEndsWithZero(saver, 1000);
}

// The cases mix one and two dashes, hex and decimal, option and variable, so that each spelling is
// taken at least once. The name of a case becomes part of the test's name, where gtest takes only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Daemons, HandoverTest,
                         ::testing::Values(Handover{"WindowIdHex", {"--window-id", "%1"}, {}},
                                           Handover{
                                               "WindowIdDecimalOneDash", {"-window-id", "%2"}, {}},
                                           Handover{"RootWithDecimalVariable", {"--root"}, "%2"},
                                           Handover{"OneDashRootWithHexVariable", {"-root"}, "%1"},
                                           Handover{"SaverWithVariable", {"/S"}, "%1"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HostedTest, FollowsTheWindowWhenItIsResized) {
    const std::uint32_t window = client->CreateWindow(0, 0, 640, 480);
    Start({QStringLiteral("--window-id"), Hex(window)}, Environment());
    ExpectCentredCube(WaitDrawn(window, {640, 480}), {640, 480});
    client->Resize(window, 1000, 700);
    // WaitDrawn compares the size first, so a frame still read at 640x480 cannot pass for the new
    // one.
    ExpectCentredCube(WaitDrawn(window, {1000, 700}), {1000, 700});
}

TEST_F(HostedTest, ASmallWindowShowsTheWholeCubeScaledDown) {
    // The 260-pixel square StarPixels keeps for the cube would not fit into 200x150, so an
    // unscaled cube would reach the borders and fail the edge checks.
    const QSize size(200, 150);
    const std::uint32_t window = client->CreateWindow(0, 0, size.width(), size.height());
    Start({QStringLiteral("--window-id"), Hex(window)}, Environment());
    ExpectCentredCube(WaitDrawn(window, size), size);
}

TEST_F(HostedTest, TwoSaversDrawIntoTwoWindowsAtOnceWithoutALock) {
    const std::uint32_t left = client->CreateWindow(0, 0, 600, 400);
    const std::uint32_t right = client->CreateWindow(640, 0, 600, 400);
    QProcess& first = Start({QStringLiteral("--root")}, Environment(Hex(left)));
    // One saver gets its id in hex and the other in decimal, both through the variable.
    QProcess& second = Start({QStringLiteral("--root")}, Environment(QString::number(right)));
    ExpectCentredCube(WaitDrawn(left, {600, 400}), {600, 400});
    ExpectCentredCube(WaitDrawn(right, {600, 400}), {600, 400});
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(second.state(), QProcess::Running);
    // Neither holds the single-instance lock of the saver and the dialog.
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toLocal8Bit());
    // The test's own process gets the same runtime folder and display as the savers, so that its
    // lock is looked for where theirs would be. Both variables stay set after this test;
    // Environment inserts its own values for later savers.
    qputenv("DISPLAY", server.Display().toLocal8Bit());
    // Taken while both savers should still be drawing. Had one of them held the lock, this would
    // report a previous instance.
    const platform::InstanceLock lock("ORLIXSS");
    EXPECT_FALSE(lock.PreviousInstance());
}

TEST_F(HostedTest, EndsWithZeroOnEachSignalAndWhenTheWindowGoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
        QProcess& saver = Start({QStringLiteral("--window-id"), Hex(window)}, Environment());
        // Waiting for the first frame lets the saver get through its start-up, so the signal meets
        // a running saver and not one still setting up.
        WaitDrawn(window, {320, 240});
        ::kill(static_cast<pid_t>(saver.processId()), signal);
        ExpectEndsWithZero(saver, 1000);
        // The window goes only after the saver has ended, so each exit in the loop was caused by
        // the signal alone.
        client->Destroy(window);
    }
    const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
    QProcess& saver = Start({QStringLiteral("--window-id"), Hex(window)}, Environment());
    WaitDrawn(window, {320, 240});
    // No signal this time: losing the window must be enough to end the saver, and with 0 as well.
    client->Destroy(window);
    ExpectEndsWithZero(saver, 1000);
}

// Stars outside the cube's rectangle in the middle of the window.
int StarPixels(const QImage& shown) {
    // The cube's own pixels are not black, so its square is left out. In 800x600 that is x from
    // 270 to 529 and y from 170 to 429.
    const QRect cube(shown.width() / 2 - 130, shown.height() / 2 - 130, 260, 260);
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The mask drops the alpha byte, without which opaque black would count as drawn. The
            // conditional binds more loosely than the && before it, so a pixel adds 1 only when it
            // is both outside the square and not black.
            count += !cube.contains(x, y) && (shown.pixel(x, y) & 0xFFFFFFu) != 0 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(HostedTest, OptionsOverrideTheSettingsFileForTheRunAndNothingIsWritten) {
    struct Case {
        QByteArray File;
        QStringList Options;
        bool Stars;
    };
    const QByteArray starsOff = "[Orlix]\nX=1\n[Stars]\nEnabled=0\n";
    // The pairs run the same file with and without options: stars in the file lose to --no-stars,
    // a file without stars loses to --stars, and of two options that disagree the later one wins.
    for (const Case& c : {Case{kStarsOn, {}, true}, Case{kStarsOn, {"--no-stars"}, false},
                          Case{starsOff, {}, false}, Case{starsOff, {"--stars", "999"}, true},
                          Case{starsOff, {"--stars", "700", "--no-stars"}, false},
                          Case{starsOff, {"-stars", "5000", "--fixed", "--x-speed", "99"}, true}}) {
        WriteSettings(c.File);
        const std::uint32_t window = client->CreateWindow(0, 0, 800, 600);
        QProcess& saver = Start(QStringList{QStringLiteral("--window-id"), Hex(window)} + c.Options,
                                Environment());
        WaitDrawn(window, {800, 600});
        // Stars that should be there get time to appear, and stars that should not be there get
        // time to give themselves away.
        QThread::msleep(400); // some ticks with the stars
        EXPECT_EQ(StarPixels(client->Read(window)) > 0, c.Stars)
            << c.Options.join(' ').toStdString();
        saver.terminate();
        ExpectEndsWithZero(saver, 1000);
        // Read after the saver has ended, so a write on its way out would be noticed as well. The
        // bytes must be the same, not just the values.
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.File);
        client->Destroy(window);
    }
}

// A window that is not there, not a window id, no window at all, or a window nothing can be
// drawn into (input-only): one line saying so, and exit code 1.
TEST_F(HostedTest, AWindowThatIsNotThereGetsOneLineAndExitOne) {
    // Created before the table, since the id appears both in the arguments and in the line
    // expected back.
    const QString inputOnly = Hex(client->CreateInputOnlyWindow(320, 240));
    struct Case {
        QStringList Arguments;
        QString Line;
    };
    for (const Case& c :
         {Case{{"--window-id", "0x7fffff0"},
               "orlixss: cannot draw into window '0x7fffff0': no such window"},
          Case{{"--window-id", "banana"},
               "orlixss: cannot draw into window 'banana': not a window id"},
          Case{{"--window-id"}, "orlixss: --window-id needs a window"},
          Case{{"--window-id", inputOnly},
               "orlixss: cannot draw into window '" + inputOnly + "': it is input-only"}}) {
        QProcess& saver = Start(c.Arguments, Environment());
        ASSERT_TRUE(saver.waitForFinished(5000));
        const std::string what = c.Arguments.join(' ').toStdString();
        EXPECT_EQ(saver.exitCode(), 1) << what;
        // The whole error output is compared, newline included. A second line or a library's
        // warning fails the case just as a wrong text does, and the window is quoted exactly as it
        // was given.
        EXPECT_EQ(saver.readAllStandardError().toStdString(), (c.Line + "\n").toStdString())
            << what;
    }
}

} // namespace

namespace {

// mate-screensaver starts its savers with little of the session's environment: no
// XDG_CONFIG_HOME, no XDG_RUNTIME_DIR. The settings are still the ones in ~/.config.
TEST_F(HostedTest, AStrippedEnvironmentStillFindsTheSettingsInTheHomeFolder) {
    // This is the default folder under HOME, not the "config" folder SetUp filled. The settings
    // there have no stars, so stars on screen prove that this file was read.
    QDir(home.path()).mkpath(QStringLiteral(".config"));
    QFile file(home.filePath(QStringLiteral(".config/ORLIXSS.INI")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kStarsOn);
    // Closing writes out the buffered text before the saver can read it.
    file.close();
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const std::uint32_t window = client->CreateWindow(0, 0, 800, 600);
    Start({QStringLiteral("--window-id"), Hex(window)}, env);
    WaitDrawn(window, {800, 600});
    QThread::msleep(400);
    EXPECT_GT(StarPixels(client->Read(window)), 0);
}

} // namespace

namespace {

// A line of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), or -1.
long StatusKb(QProcess& process, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon belongs to the prefix, so a field whose name merely begins the same does not
    // match. From "VmRSS:   51200 kB" the rest is trimmed to "51200 kB", and its first word gives
    // 51200.
    const QByteArray prefix = QByteArray(field) + ':';
    // The file is read whole and then split, because files under /proc report a size of 0 and
    // cannot be walked by size.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// The saver's peak memory over its first moments in a window of size (it allocates, fills and
// presents its frame at once), or -1 when it did not run that long.
long PeakKb(testsupport::XClient& client, QSize size,
            const std::function<QProcess&(const QStringList&)>& start) {
    const std::uint32_t window = client.CreateWindow(0, 0, size.width(), size.height());
    QProcess& saver = start({QStringLiteral("--window-id"), Hex(window)});
    long peak = -1;
    // VmHWM is the kernel's high-water mark, so a peak between two samples is not lost. A failed
    // reading gives -1, and max keeps the earlier value. Fifteen steps of 100 ms make about a
    // second and a half.
    for (int i = 0; i < 15 && saver.state() == QProcess::Running; ++i) {
        QThread::msleep(100);
        peak = std::max(peak, StatusKb(saver, "VmHWM"));
    }
    const bool ran = saver.state() == QProcess::Running;
    // Only the memory matters here, so the saver is killed outright, and before its window goes.
    saver.kill();
    saver.waitForFinished(5000);
    client.Destroy(window);
    return ran ? peak : -1;
}

TEST_F(HostedTest, PeakMemoryStaysNearAFourKWindowsWhateverTheWindowsShape) {
    // The return type is spelled out because a lambda would otherwise return by value, and a
    // QProcess cannot be copied. The lambda also gives the free function PeakKb access to the
    // fixture's protected Start.
    const auto start = [this](const QStringList& arguments) -> QProcess& {
        return Start(arguments, Environment());
    };
    const long fourK = PeakKb(*client, {3840, 2160}, start);
    ASSERT_GT(fourK, 0);
    // Narrow, as narrow and as tall as a window gets, and large both ways.
    for (const QSize size : {QSize(1, 8000), QSize(1, 65535), QSize(8000, 8000)}) {
        const long peak = PeakKb(*client, size, start);
        EXPECT_GT(peak, 0) << size.width() << "x" << size.height() << " did not run";
        // The sizes are in kB, so the allowance is 48 MB. At four bytes a pixel a 3840x2160 frame
        // takes about 32 MB and an 8000x8000 one about 244 MB, so a buffer as large as the window
        // would go far over the limit.
        EXPECT_LT(peak, fourK + 48 * 1024)
            << size.width() << "x" << size.height() << ": " << peak / 1024 << " MB against "
            << fourK / 1024 << " MB";
    }
}

TEST_F(HostedTest, AResizeStormLeavesTheSaverAtItsSteadySize) {
    const std::uint32_t window = client->CreateWindow(0, 0, 640, 480);
    QProcess& saver = Start({QStringLiteral("--window-id"), Hex(window)}, Environment());
    WaitDrawn(window, {640, 480});
    QThread::msleep(300);
    // The resident size now, not the peak: the storm passes through larger windows, whose frames
    // may raise the peak but must be given back.
    const long steady = StatusKb(saver, "VmRSS");
    ASSERT_GT(steady, 0);
    for (int i = 0; i < 1000; ++i) {
        // The remainder is taken before the sum, so widths run from 400 to 1899 and heights from
        // 300 to 1199. Step 41 gives 417x673. No width comes twice in the 1000 steps, so each one
        // is a real change of size.
        client->Resize(window, 400 + i * 37 % 1500, 300 + i * 53 % 900);
        QThread::usleep(1000); // as a daemon resizing while the saver draws
    }
    // Back to the first size, so that both readings are taken with the same window and differ only
    // by what the storm left behind.
    client->Resize(window, 640, 480);
    ExpectCentredCube(WaitDrawn(window, {640, 480}), {640, 480});
    QThread::msleep(300);
    const long after = StatusKb(saver, "VmRSS");
    EXPECT_LT(after, steady + 16 * 1024)
        << steady / 1024 << " MB before, " << after / 1024 << " MB after";
}

} // namespace

namespace {

// Servers whose colours are not the back buffer's 24-bit layout: true colour of 16 and 30
// bits is converted as it is drawn; 8-bit PseudoColor cannot be, and every mode says so in one
// line and ends with 1 instead of showing nothing.
struct Depth {
    const char* Name;
    const char* Screen;
    QStringList Arguments; // "%1" stands for the daemon's window
    // False expects the single line and exit code 1 in place of a drawing.
    bool Draws;
};

// gtest finds this by the argument's type and prints the name in messages; without it a parameter
// is shown as raw bytes.
void PrintTo(const Depth& depth, std::ostream* out) {
    *out << depth.Name;
}

class DepthTest : public HostedTest, public ::testing::WithParamInterface<Depth> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam can already choose
    // the server's screen here.
    DepthTest() : HostedTest(QString::fromLatin1(GetParam().Screen)) {}
};

TEST_P(DepthTest, DrawsTheCubeConvertedOrEndsWithOneLineNamingTheColours) {
    const QSize size(640, 480);
    const std::uint32_t window = client->CreateWindow(0, 0, size.width(), size.height());
    QStringList arguments;
    // A copy of each argument, because replace changes the string and the parameter is const.
    for (QString argument : GetParam().Arguments) {
        arguments << argument.replace(QStringLiteral("%1"), Hex(window));
    }
    QProcess& saver = Start(arguments, Environment());
    if (!GetParam().Draws) {
        ASSERT_TRUE(saver.waitForFinished(5000));
        EXPECT_EQ(saver.exitCode(), 1);
        // Trimming drops the final newline, which would otherwise leave an empty second entry
        // after the split.
        const QList<QByteArray> lines = saver.readAllStandardError().trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("orlixss: ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("8-bit PseudoColor")) << lines[0].toStdString();
        return;
    }
    const QImage shown = WaitDrawn(window, size);
    ExpectCentredCube(shown, size);
    // The faces in their shades as the cube turns, not one colour mangled into another layout.
    std::set<QRgb> colours;
    // Colours gather over up to 40 reads, about two seconds, and the loop stops early at 16. One
    // frame may show only a few faces, so several positions of the turning cube are put together.
    for (int i = 0; i < 40 && colours.size() < 16; ++i) {
        const QImage now = client->Read(window);
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                colours.insert(now.pixel(x, y));
            }
        }
        QThread::msleep(50);
    }
    EXPECT_GE(colours.size(), 16u);
    if (client->Depth() == 30) {
        // Ten bits a channel from eight: the top two bits repeated below.
        const std::vector<std::uint32_t> raw = client->ReadRaw(window);
        for (const std::uint32_t pixel : raw) {
            for (const int shift : {0, 10, 20}) {
                const std::uint32_t channel = pixel >> shift & 0x3FFu;
                // The eight-bit value 171 must become 686, which is 171 * 4 + 2: its low two bits
                // are 2 and so are its top two. A plain shift would give 684, whose low bits are
                // 0, and fail.
                ASSERT_EQ(channel & 3u, channel >> 8) << std::hex << pixel;
            }
        }
    }
    EXPECT_EQ(saver.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DepthTest,
    ::testing::Values(Depth{"Hosted16Bit", "1280x800x16", {"--window-id", "%1"}, true},
                      Depth{"Hosted30Bit", "1280x800x30", {"--window-id", "%1"}, true},
                      Depth{"Hosted8Bit", "1280x800x8", {"--window-id", "%1"}, false},
                      Depth{"Saver8Bit", "1280x800x8", {"/S"}, false},
                      Depth{"Dialog8Bit", "1280x800x8", {}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// XScreenSaver's page runs the saver with --factory-settings: the file's stars, on or off, do
// not win over what the page leaves out, and the file stays as it was.
TEST_F(HostedTest, FactorySettingsLeaveTheSettingsFileOutOfTheRun) {
    struct Case {
        QByteArray File;
        QStringList Options;
        bool Stars;
    };
    // The first file has the stars on and must lose to the factory values. The second case puts
    // --star-field before -factory-settings and still expects stars, so the order of those two
    // must not matter.
    for (const Case& c :
         {Case{kStarsOn + "Backwards=1\nFixed=1\n", {"--factory-settings"}, false},
          Case{"[Stars]\nEnabled=0\nAmount=200\n", {"--star-field", "-factory-settings"}, true}}) {
        WriteSettings(c.File);
        const std::uint32_t window = client->CreateWindow(0, 0, 800, 600);
        QProcess& saver = Start(QStringList{QStringLiteral("--window-id"), Hex(window)} + c.Options,
                                Environment());
        WaitDrawn(window, {800, 600});
        QThread::msleep(400);
        EXPECT_EQ(StarPixels(client->Read(window)) > 0, c.Stars)
            << c.Options.join(' ').toStdString();
        saver.terminate();
        ExpectEndsWithZero(saver, 1000);
        // In the second case --star-field alone would bring the stars, so only this check shows
        // that -factory-settings was understood. ExpectEndsWithZero reads the error output only
        // for a wrong exit code, so on success it is still there to be read.
        EXPECT_FALSE(saver.readAllStandardError().contains("unknown option"));
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.File);
        client->Destroy(window);
    }
}

} // namespace
