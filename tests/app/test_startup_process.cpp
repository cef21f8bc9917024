// The built program as a real process: exit codes, the single-instance lock in each mode, and
// under a virtual X server which window each mode shows and that input ends the saver.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "tests/support/XServer.h"

#include <chrono>
#include <thread>

namespace {

// The directory is a string literal supplied by the build and joined to the rest at compile time,
// so the tests run the program from that build tree, not one found through PATH.
const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");

// Runs the program in a throwaway home. Environment builds the variables, Start launches with
// them, WaitRunning confirms that start-up is over and Stop ends the process. Processes of one
// test share the home and display name, which is how a second copy can meet the first.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so a missing binary reads as
        // skipped, not failed.
        if (!QFileInfo(kProgram).isExecutable()) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        // The XDG rules want the runtime directory to be accessible to its owner alone, hence mode
        // 0700.
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
    }
    // Starts from the caller's environment and overrides what would lead to the real session or
    // the user's own settings.
    QProcessEnvironment Environment(const QString& platform = QStringLiteral("offscreen")) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        // Every copy of a user on a display meets the others: a display of this test alone.
        env.insert(QStringLiteral("DISPLAY"),
                   QStringLiteral("process-%1:0").arg(QCoreApplication::applicationPid()));
        return env;
    }
    // ASSERT_TRUE needs a void function and returns from this helper only, not from the calling
    // test.
    void Start(QProcess& process, const QStringList& arguments,
               const QProcessEnvironment& env) const {
        process.setProcessEnvironment(env);
        process.start(kProgram, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    // Waits until the lock exists and the process still runs: it got past start-up.
    void WaitRunning(QProcess& process) const {
        const QString lock = home.filePath(QStringLiteral("run/ORLIXSS.lock"));
        // Polls for at most 100 x 20 ms, about 2 seconds.
        for (int i = 0; i < 100 && !QFileInfo::exists(lock); ++i) {
            QThread::msleep(20);
        }
        ASSERT_TRUE(QFileInfo::exists(lock));
        EXPECT_FALSE(process.waitForFinished(700)) << "ended on its own";
    }
    // Does nothing for a process that has already ended. Waiting after the kill matters: the next
    // start must not find the lock still held.
    static void Stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // gtest builds a new fixture per test, so the folder is fresh for each test but shared by the
    // loop rounds inside it.
    QTemporaryDir home;
};

TEST_F(ProcessTest, ASecondCopyEndsAtOnceWithZeroInEitherMode) {
    for (const QStringList& first : {QStringList{QStringLiteral("/S")}, QStringList{}}) {
        QProcess running;
        Start(running, first, Environment());
        WaitRunning(running);
        // Taken once the first copy is up, so what that one created counts as before. Only
        // top-level names are compared; a change inside run would not show.
        const QStringList entriesBefore =
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QStringList& second :
             {QStringList{QStringLiteral("/S")}, QStringList{}, QStringList{"/c"}}) {
            QProcess copy;
            // The clock includes the launch. A copy that needs 2.5 seconds passes the 3 second
            // wait but fails the 2 second limit.
            const auto started = std::chrono::steady_clock::now();
            Start(copy, second, Environment());
            ASSERT_TRUE(copy.waitForFinished(3000));
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
            EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(copy.exitCode(), 0);
            EXPECT_TRUE(copy.readAllStandardError().isEmpty());
        }
        // The copies created nothing: no settings file, no folder.
        EXPECT_EQ(
            QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            entriesBefore);
        EXPECT_EQ(running.state(), QProcess::Running);
        Stop(running);
    }
}

TEST_F(ProcessTest, TheLockGoesWithTheProcess) {
    QProcess first;
    Start(first, {QStringLiteral("/S")}, Environment());
    WaitRunning(first);
    Stop(first); // killed: the kernel drops the lock
    QProcess next;
    Start(next, {QStringLiteral("/s")}, Environment());
    // A killed process cannot delete its lock file, so the file's existence would prove nothing
    // here. Still running after 700 ms is the evidence, since a copy that meets a held lock exits
    // at once.
    EXPECT_FALSE(next.waitForFinished(700)) << "took the lock and runs";
    Stop(next);
}

TEST_F(ProcessTest, EachModeShowsItsWindowAndInputEndsTheSaverWithZero) {
    testsupport::XServer x;
    if (!x.Running()) {
        GTEST_SKIP() << "no Xvfb / xwininfo";
    }
    QProcessEnvironment env = Environment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    struct Case {
        QStringList arguments;
        bool saver;
    };
    // Saver mode needs /s or /S as the whole first argument: a further argument does no harm,
    // while /SAVE, -S and no argument give the other mode.
    for (const Case& c :
         {Case{{QStringLiteral("/s"), QStringLiteral("more")}, true},
          Case{{QStringLiteral("/S")}, true}, Case{{}, false},
          Case{{QStringLiteral("/SAVE")}, false}, Case{{QStringLiteral("-S")}, false}}) {
        // Resets the start point for the moves below, as an earlier saver round leaves the pointer
        // at 660.
        ASSERT_TRUE(x.WarpPointer(640, 400));
        QProcess program;
        Start(program, c.arguments, env);
        const QString saverWindow = QStringLiteral("\"Form1\"");
        if (c.saver) {
            ASSERT_TRUE(x.WaitFor(QStringLiteral("1280x800+0+0"))) << x.Tree().toStdString();
            EXPECT_TRUE(x.Tree().contains(saverWindow));
            QThread::msleep(300);
            // 643 is 3 px across from 640, so the saver stays although the pointer also moves 300
            // px down.
            ASSERT_TRUE(x.WarpPointer(643, 700)); // within 5 px across: goes on
            EXPECT_FALSE(program.waitForFinished(500));
            // 660 is 20 px from the start and 17 px from the last position, beyond 5 px by either
            // measure.
            ASSERT_TRUE(x.WarpPointer(660, 400));
            ASSERT_TRUE(program.waitForFinished(5000)) << "the move did not end the saver";
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
        } else {
            // A window's absence cannot be waited for, so a fixed pause precedes one snapshot that
            // serves both checks.
            QThread::msleep(800);
            const QString tree = x.Tree();
            EXPECT_EQ(program.state(), QProcess::Running);
            EXPECT_FALSE(tree.contains(QStringLiteral("1280x800+0+0"))) << tree.toStdString();
            EXPECT_FALSE(tree.contains(saverWindow)) << tree.toStdString();
            // Without this the process would keep the lock and the next round's program would end
            // at once.
            Stop(program);
        }
    }
}

} // namespace

namespace {

// Without a display to reach, every mode says so in one line and ends with 1, not with Qt's
// abort and a core dump.
TEST_F(ProcessTest, NoDisplayIsOneLineAndExitOneInEveryMode) {
    struct Case {
        const char* Display; // nullptr: unset
        const char* Platform;
        const char* Expected;
    };
    for (const Case& c : {Case{nullptr, nullptr, "orlixss: cannot open display"},
                          Case{":1999", nullptr, "orlixss: cannot open display ':1999'"},
                          Case{":1999", "xcb", "orlixss: cannot open display ':1999'"}}) {
        for (const QStringList& arguments :
             {QStringList{"/S"}, QStringList{}, QStringList{"--root"},
              QStringList{"--window-id", "0x123"}}) {
            QProcessEnvironment env = Environment();
            // Environment sets DISPLAY and the offscreen platform, which needs no display, and
            // WAYLAND_DISPLAY may be inherited. All three must go before the case adds its own
            // values.
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                env.remove(QString::fromLatin1(name));
            }
            if (c.Display != nullptr) {
                env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.Display));
            }
            if (c.Platform != nullptr) {
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.Platform));
            }
            QProcess program;
            program.setProcessChannelMode(QProcess::SeparateChannels);
            Start(program, arguments, env);
            ASSERT_TRUE(program.waitForFinished(5000));
            const QString what = arguments.join(' ') + " with DISPLAY " +
                                 QString::fromLatin1(c.Display ? c.Display : "unset");
            // An abort would show as CrashExit, so this is checked along with the code.
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << what.toStdString();
            EXPECT_EQ(program.exitCode(), 1) << what.toStdString();
            const QByteArray error = program.readAllStandardError();
            EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
            // True for --root and --window-id. Without DISPLAY these expect the "no X11 display"
            // text; with :1999 they expect the same text as the other modes. The isEmpty test
            // comes first because front() needs a non-empty list.
            const bool hosted = !arguments.isEmpty() && arguments.front() != "/S";
            EXPECT_TRUE(error.startsWith(hosted && c.Display == nullptr
                                             ? QByteArray("orlixss: no X11 display")
                                             : QByteArray(c.Expected)))
                << what.toStdString() << ": " << error.toStdString();
        }
    }
}

} // namespace
