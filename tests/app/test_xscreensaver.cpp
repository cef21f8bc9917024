// A real XScreenSaver daemon with the saver in its list: activated, it starts the saver with
// --root in its own window, where the cube shows; deactivated, it ends it. XScreenSaver will
// not run as root, so as root the daemon runs as the unprivileged user "nobody".

#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <optional>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");
// The daemon's command line, told apart from every other saver a parallel test may run.
const QString kCommand = kProgram + QStringLiteral(" --root --star-speed 7");
constexpr const char* kUser = "nobody";

class XScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("xscreensaver")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xscreensaver-command")).isEmpty()) {
            GTEST_SKIP() << "XScreenSaver is not installed";
        }
        if (!server.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        if (geteuid() == 0 && !AsUser({QStringLiteral("test"), QStringLiteral("-x"), kProgram})) {
            GTEST_SKIP() << "the user " << kUser << " cannot run " << kProgram.toStdString()
                         << " (a folder on the way is private)";
        }
        QDir(home.path()).mkpath(QStringLiteral(".config"));
        Write(QStringLiteral(".config/ORLIXSS.INI"), "[Orlix]\nX=1\nY=2\nZ=3\n");
        Write(QStringLiteral(".xscreensaver"),
              "mode: one\nselected: 0\ntimeout: 0:30:00\nlock: False\nsplash: False\n"
              "fade: False\nunfade: False\ndpmsEnabled: False\n"
              "programs: \"Orlix\" " +
                  kCommand.toLocal8Bit() + " \\n\n");
        if (geteuid() == 0) {
            QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                                   QFileDevice::ReadOther);
            ASSERT_TRUE(Run(QStringLiteral("chown"),
                            {QStringLiteral("-R"), QStringLiteral("nobody"), home.path()}));
        }
        client.emplace(server.Display());
        ASSERT_TRUE(client->Connected());
        daemon.setProgram(QStringLiteral("env"));
        daemon.setArguments(
            Command({QStringLiteral("xscreensaver"), QStringLiteral("--no-splash")}));
        daemon.setProcessChannelMode(QProcess::MergedChannels);
        daemon.start();
        ASSERT_TRUE(daemon.waitForStarted(5000));
    }
    void TearDown() override {
        if (daemon.state() != QProcess::NotRunning) {
            Control(QStringLiteral("-exit"));
            if (!daemon.waitForFinished(3000)) {
                daemon.kill();
                daemon.waitForFinished(3000);
            }
        }
    }
    void Write(const QString& name, const QByteArray& text) const {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The command as the daemon's user, in the test's home and display, with no settings of
    // the test's own environment that would lead it elsewhere.
    QStringList Command(const QStringList& command) const {
        QStringList arguments;
        if (geteuid() == 0) {
            arguments << QStringLiteral("runuser") << QStringLiteral("-u")
                      << QString::fromLatin1(kUser) << QStringLiteral("--")
                      << QStringLiteral("env");
        }
        arguments << QStringLiteral("-u") << QStringLiteral("XDG_CONFIG_HOME")
                  << QStringLiteral("-u") << QStringLiteral("XDG_RUNTIME_DIR")
                  << QStringLiteral("-u") << QStringLiteral("QT_QPA_PLATFORM")
                  << QStringLiteral("-u") << QStringLiteral("XSCREENSAVER_WINDOW")
                  << QStringLiteral("HOME=") + home.path()
                  << QStringLiteral("DISPLAY=") + server.Display();
        return arguments + command;
    }
    static bool Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }
    bool AsUser(const QStringList& command) const {
        return Run(
            QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QString::fromLatin1(kUser), QStringLiteral("--")} +
                command);
    }
    bool Control(const QString& request) const {
        return Run(QStringLiteral("env"),
                   Command({QStringLiteral("xscreensaver-command"), request}));
    }
    // Whether a saver of ours runs hosted, as the daemon starts it.
    static bool SaverRuns() {
        return Run(QStringLiteral("pgrep"), {QStringLiteral("-f"), kCommand});
    }

    testsupport::XServer server;
    std::optional<testsupport::XClient> client;
    QTemporaryDir home;
    QProcess daemon;
};

TEST_F(XScreenSaverTest, ActivationShowsTheCubeAndDeactivationEndsTheSaver) {
    bool activated = false;
    for (int i = 0; i < 40 && !activated; ++i) { // the daemon takes a moment to start
        QThread::msleep(100);
        activated = Control(QStringLiteral("-activate"));
    }
    ASSERT_TRUE(activated) << daemon.readAll().toStdString();
    QRect cube;
    for (int i = 0; i < 100 && !testsupport::IsWholeCube(cube); ++i) {
        QThread::msleep(50);
        cube = testsupport::DrawnBounds(client->Read(client->Root()));
    }
    ASSERT_FALSE(cube.isEmpty()) << daemon.readAll().toStdString();
    EXPECT_NEAR(cube.center().x(), 640, 30);
    EXPECT_NEAR(cube.center().y(), 400, 30);
    EXPECT_TRUE(SaverRuns());
    ASSERT_TRUE(Control(QStringLiteral("-deactivate")));
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) { // a loaded machine may take a moment
        QThread::msleep(50);
        ended = !SaverRuns();
    }
    EXPECT_TRUE(ended);
}

} // namespace
