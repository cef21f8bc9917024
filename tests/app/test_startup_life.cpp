// The built program's start and end as a daemon or a user meets them, on a virtual X server:
// closed standard descriptors and few descriptors, a window destroyed by another client,
// authority files and servers that never answer, a start that stalls, a signal during start-up,
// runtime folders Qt will not take, and what a run leaves behind.

#include "tests/support/Privilege.h"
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
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");

QString Hex(std::uint32_t window) {
    return QStringLiteral("0x%1").arg(window, 0, 16);
}

// A display that takes connections (the kernel's backlog) and never says a word. Given a real
// server's display, the first connection (the program's display check) is passed through to
// it: a server that stops answering right after the check, as a stopped Xvfb does.
class SilentDisplay {
public:
    explicit SilentDisplay(const QString& answerFirstFrom = {}) {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int number = 100; socket_ >= 0 && number < 400; ++number) {
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(socket_, 8) == 0) {
                display_ = QStringLiteral("127.0.0.1:%1").arg(number);
                break;
            }
        }
        if (!display_.isEmpty() && !answerFirstFrom.isEmpty()) {
            const QByteArray path = "/tmp/.X11-unix/X" + answerFirstFrom.mid(1).toLatin1();
            relay_ = std::thread([this, path] { RelayFirst(path); });
        }
    }
    ~SilentDisplay() {
        stop_ = true;
        if (relay_.joinable()) {
            relay_.join();
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }
    SilentDisplay(const SilentDisplay&) = delete;
    SilentDisplay& operator=(const SilentDisplay&) = delete;
    // Empty when no port was free.
    const QString& Display() const { return display_; }

private:
    // Waits up to 100 ms for fd to be readable; false when stopped.
    bool Readable(int fd) {
        pollfd wait{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&wait, 1, 100) > 0) {
                return true;
            }
        }
        return false;
    }
    void RelayFirst(const QByteArray& path) {
        if (!Readable(socket_)) {
            return;
        }
        const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        if (client >= 0 && server >= 0 &&
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd both[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char bytes[4096];
            for (bool open = true; open && !stop_;) {
                if (::poll(both, 2, 100) <= 0) {
                    continue;
                }
                for (int i = 0; i < 2 && open; ++i) {
                    if (both[i].revents != 0) {
                        const ssize_t got = ::read(both[i].fd, bytes, sizeof bytes);
                        open = got > 0 && ::write(both[1 - i].fd, bytes, got) == got;
                    }
                }
            }
        }
        for (const int fd : {client, server}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    int socket_ = -1;
    QString display_;
    std::atomic<bool> stop_{false};
    std::thread relay_;
};

class LifeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(kProgram).isExecutable()) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        if (!server.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        client.emplace(server.Display());
        ASSERT_TRUE(client->Connected());
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
    }
    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), server.Display());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        env.remove(QStringLiteral("XAUTHORITY"));
        return env;
    }
    QProcess& Start(const QStringList& arguments, const QProcessEnvironment& env,
                    const QString& program = kProgram) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        return process;
    }
    // The program run through the shell with the given redirections, e.g. "2>&-".
    QProcess& StartRedirected(const QString& redirections, const QStringList& arguments,
                              const QProcessEnvironment& env) {
        return Start(QStringList{QStringLiteral("-c"),
                                 QStringLiteral("exec \"$0\" \"$@\" ") + redirections, kProgram} +
                         arguments,
                     env, QStringLiteral("/bin/sh"));
    }
    // The program run by the shell after the commands, e.g. "ulimit -n 8".
    QProcess& StartAfter(const QString& commands, const QStringList& arguments,
                         const QProcessEnvironment& env) {
        return Start(QStringList{QStringLiteral("-c"),
                                 commands + QStringLiteral("; exec \"$0\" \"$@\""), kProgram} +
                         arguments,
                     env, QStringLiteral("/bin/sh"));
    }
    // Waits until the saver has drawn into the window (something neither white nor black).
    bool WaitDrawn(std::uint32_t window) {
        for (int i = 0; i < 100; ++i) {
            if (!testsupport::DrawnBounds(client->Read(window)).isEmpty()) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // Waits until a top-level window that was not mapped before is mapped; 0 when none comes.
    std::uint32_t WaitNewWindow(const std::vector<std::uint32_t>& before) {
        for (int i = 0; i < 100; ++i) {
            for (const std::uint32_t window : client->MappedTopLevels()) {
                if (std::find(before.begin(), before.end(), window) == before.end()) {
                    return window;
                }
            }
            QThread::msleep(50);
        }
        return 0;
    }
    static void ExpectEndsWithZero(QProcess& process, int withinMs, const std::string& what) {
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(process.waitForFinished(withinMs + 3000)) << what << ": still running";
        EXPECT_LT(timer.elapsed(), withinMs) << what;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process.exitCode(), 0) << what;
    }

    testsupport::XServer server;
    std::optional<testsupport::XClient> client;
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// Started with stderr closed (`2>&-`), the X connection must not take its number: Qt's output
// (here its debug lines) would go into the protocol stream. With stdin closed as well, the
// connection took 0 and nothing showed.
TEST_F(LifeTest, AClosedStderrLetsEveryModeRunAndEndWithZeroOnSigterm) {
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.*=true"));
    const QString closed = QStringLiteral("2>&-");
    {
        const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
        QProcess& saver =
            StartRedirected(closed, {QStringLiteral("--window-id"), Hex(window)}, env);
        EXPECT_TRUE(WaitDrawn(window)) << "hosted: nothing drawn";
        saver.terminate();
        ExpectEndsWithZero(saver, 1000, "hosted");
        client->Destroy(window);
    }
    for (const QStringList& arguments : {QStringList{QStringLiteral("/S")}, QStringList{}}) {
        const std::vector<std::uint32_t> before = client->MappedTopLevels();
        QProcess& program = StartRedirected(closed, arguments, env);
        const std::string what = arguments.isEmpty() ? "dialog" : "saver";
        EXPECT_NE(WaitNewWindow(before), 0u) << what << ": no window";
        program.terminate();
        ExpectEndsWithZero(program, 1000, what);
    }
}

// Another client destroys the window (as `xdotool windowclose` does): the program ends with
// zero and the lock is free for the next start.
class DestroyedWindow : public LifeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DestroyedWindow, EndsTheProgramAndFreesTheLock) {
    const QStringList arguments =
        *GetParam() != '\0' ? QStringList{QString::fromLatin1(GetParam())} : QStringList{};
    const std::vector<std::uint32_t> before = client->MappedTopLevels();
    QProcess& program = Start(arguments, Environment());
    const std::uint32_t window = WaitNewWindow(before);
    ASSERT_NE(window, 0u);
    QThread::msleep(300); // settled
    client->Destroy(window);
    ExpectEndsWithZero(program, 2000, "after the destroy");
    QProcess& next = Start(arguments, Environment());
    EXPECT_FALSE(next.waitForFinished(700)) << "the next start did not get the lock";
}

INSTANTIATE_TEST_SUITE_P(Modes, DestroyedWindow, ::testing::Values("", "/S"), [](const auto& info) {
    return std::string(*info.param ? "Saver" : "Dialog");
});

// A display that cannot be used: the copy ends with one line and exit code 1 in bounded time,
// and never holds the lock meanwhile, so a clean copy started next to it runs.
enum class Unusable { FifoAuthority, DevZeroAuthority, SilentServer };

struct UnusableCase {
    const char* Name;
    Unusable What;
    int WithinMs;
};

void PrintTo(const UnusableCase& c, std::ostream* os) {
    *os << c.Name;
}

class UnusableDisplay : public LifeTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableDisplay, EndsWithOneLineAndLeavesTheLockToACleanCopy) {
    QProcessEnvironment env = Environment();
    const SilentDisplay silent;
    switch (GetParam().What) {
    case Unusable::FifoAuthority: {
        const QString fifo = home.filePath(QStringLiteral("authority"));
        ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        env.insert(QStringLiteral("XAUTHORITY"), fifo);
        break;
    }
    case Unusable::DevZeroAuthority:
        env.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/dev/zero"));
        break;
    case Unusable::SilentServer:
        ASSERT_FALSE(silent.Display().isEmpty());
        env.insert(QStringLiteral("DISPLAY"), silent.Display());
        break;
    }
    QProcess& bad = Start({QStringLiteral("/S")}, env);
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(200);
    QProcess& clean = Start({QStringLiteral("/S")}, Environment());
    ASSERT_TRUE(bad.waitForFinished(GetParam().WithinMs + 3000)) << "the check does not end";
    EXPECT_LT(timer.elapsed(), GetParam().WithinMs);
    EXPECT_FALSE(clean.waitForFinished(1000)) << "the clean copy found the lock taken";
    EXPECT_EQ(bad.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bad.exitCode(), 1);
    const QByteArray error = bad.readAllStandardError();
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.startsWith("orlixss: cannot open display")) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableDisplay,
    ::testing::Values(UnusableCase{"FifoAuthority", Unusable::FifoAuthority, 1500},
                      UnusableCase{"DevZeroAuthority", Unusable::DevZeroAuthority, 1500},
                      UnusableCase{"SilentServer", Unusable::SilentServer, 7000}),
    [](const auto& info) { return std::string(info.param.Name); });

// A daemon may end a saver the moment it started it: SIGTERM during the start ends the copy
// through its usual path, with zero. A signal that comes before the program's first
// instruction (the starter blocked it) is delivered once the program unblocks it; one that
// comes while the display is slow to answer ends the wait.
enum class When { BeforeTheProgramRuns, WhileTheDisplayIsSlow };

void PrintTo(When when, std::ostream* os) {
    *os << (when == When::BeforeTheProgramRuns ? "BeforeTheProgramRuns" : "WhileTheDisplayIsSlow");
}

class EarlyTerm : public LifeTest, public ::testing::WithParamInterface<When> {};

TEST_P(EarlyTerm, EndsTheHostedCopyWithZero) {
    const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
    processes.push_back(std::make_unique<QProcess>());
    QProcess& saver = *processes.back();
    QProcessEnvironment env = Environment();
    const SilentDisplay silent;
    if (GetParam() == When::WhileTheDisplayIsSlow) {
        ASSERT_FALSE(silent.Display().isEmpty());
        env.insert(QStringLiteral("DISPLAY"), silent.Display());
    } else {
        saver.setChildProcessModifier([] {
            sigset_t term;
            sigemptyset(&term);
            sigaddset(&term, SIGTERM);
            sigprocmask(SIG_BLOCK, &term, nullptr);
        });
    }
    saver.setProcessEnvironment(env);
    saver.start(kProgram, {QStringLiteral("--window-id"), Hex(window)});
    ASSERT_TRUE(saver.waitForStarted(5000));
    if (GetParam() == When::WhileTheDisplayIsSlow) {
        EXPECT_FALSE(saver.waitForFinished(300));
    }
    ::kill(static_cast<pid_t>(saver.processId()), SIGTERM);
    ExpectEndsWithZero(saver, 1000, "after SIGTERM");
    EXPECT_EQ(saver.readAllStandardError().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Start, EarlyTerm,
                         ::testing::Values(When::BeforeTheProgramRuns, When::WhileTheDisplayIsSlow),
                         [](const auto& info) {
                             return std::string(info.param == When::BeforeTheProgramRuns
                                                    ? "BeforeTheProgramRuns"
                                                    : "WhileTheDisplayIsSlow");
                         });

// The processes on this machine whose environment holds the entry: what a process started
// inherited from it.
std::vector<pid_t> ProcessesWith(const QByteArray& entry) {
    std::vector<pid_t> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = static_cast<pid_t>(name.toInt(&number));
        if (!number || pid == ::getpid()) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry)) {
            found.push_back(pid);
        }
    }
    return found;
}

// As mate-screensaver starts its savers: no session bus address, no runtime folder. The run
// starts no bus that outlives it, and leaves the daemon's log empty.
TEST_F(LifeTest, AStrippedEnvironmentLeavesNoProcessAndAnEmptyLog) {
    // Without dbus-launch (dbus-x11) no bus could be started: only the log is tried then.
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // What the run starts inherits this entry.
    const QString run = QString::number(::getpid()) + QLatin1Char('-') + server.Display();
    env.insert(QStringLiteral("ORLIXSS_TEST_RUN"), run);
    const QByteArray mark = "ORLIXSS_TEST_RUN=" + run.toLocal8Bit();
    const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
    QProcess& saver = Start({QStringLiteral("--window-id"), Hex(window)}, env);
    EXPECT_TRUE(WaitDrawn(window));
    QThread::msleep(300);
    saver.terminate();
    ExpectEndsWithZero(saver, 1000, "hosted");
    EXPECT_EQ(saver.readAllStandardError().toStdString(), "");
    EXPECT_EQ(saver.readAllStandardOutput().toStdString(), "");
    QThread::msleep(300); // a bus being started would be up by now
    const std::vector<pid_t> left = ProcessesWith(mark);
    for (const pid_t pid : left) {
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        command.open(QIODevice::ReadOnly);
        ADD_FAILURE() << "left running: " << command.readAll().replace('\0', ' ').toStdString();
    }
    for (const pid_t pid : left) {
        ::kill(pid, SIGKILL); // started by the program under test
    }
}

// A start that stalls after the display check, before the loop runs: the server stops
// answering (the first connection, the check's, is answered), or Qt cannot make the thread of
// its session-bus connection, which the accessibility bridge makes for a label's text
// (`ulimit -v`), and waits for ever. Either held the lock for good and ignored the quit signals,
// so no later copy of the user's ever ran.
enum class Stall { Server, Threads };

void PrintTo(Stall stall, std::ostream* os) {
    *os << (stall == Stall::Server ? "Server" : "Threads");
}

class StalledStart : public LifeTest, public ::testing::WithParamInterface<Stall> {
protected:
    QProcess& StartStalled(const QStringList& arguments, const SilentDisplay& stalling) {
        QProcessEnvironment env = Environment();
        if (GetParam() == Stall::Server) {
            env.insert(QStringLiteral("DISPLAY"), stalling.Display());
            return Start(arguments, env);
        }
        return StartAfter(QStringLiteral("ulimit -v 100000"), arguments, env);
    }
};

TEST_P(StalledStart, AQuitSignalEndsItAtOnceWithZeroAndFreesTheLock) {
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam() == Stall::Threads) {
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under ulimit -v";
    }
#endif
    for (const QStringList& arguments : {QStringList{QStringLiteral("/S")}, QStringList{}}) {
        const SilentDisplay stalling(server.Display());
        ASSERT_FALSE(stalling.Display().isEmpty());
        QProcess& stalled = StartStalled(arguments, stalling);
        const std::string what = arguments.isEmpty() ? "dialog" : "saver";
        EXPECT_FALSE(stalled.waitForFinished(1000))
            << what << ": " << stalled.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(stalled.processId()), SIGTERM);
        ExpectEndsWithZero(stalled, 1000, what + " after SIGTERM");
        QProcess& next = Start(arguments, Environment());
        EXPECT_FALSE(next.waitForFinished(1000)) << what << ": the next copy found the lock taken";
        next.terminate();
        ExpectEndsWithZero(next, 1000, what + ": the next copy");
    }
}

INSTANTIATE_TEST_SUITE_P(Start, StalledStart, ::testing::Values(Stall::Server, Stall::Threads),
                         [](const auto& info) {
                             return std::string(info.param == Stall::Server ? "Server" : "Threads");
                         });

// Left alone, a start stalled by the server gets the display check's time: one line, exit 1.
TEST_F(LifeTest, AServerThatStopsAfterTheCheckEndsTheStartWithOneLineInTheChecksTime) {
    const SilentDisplay stalling(server.Display());
    ASSERT_FALSE(stalling.Display().isEmpty());
    QProcessEnvironment env = Environment();
    env.insert(QStringLiteral("DISPLAY"), stalling.Display());
    QProcess& stalled = Start({QStringLiteral("/S")}, env);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(stalled.waitForFinished(10000)) << "the start does not end";
    EXPECT_GT(timer.elapsed(), 4000);
    EXPECT_LT(timer.elapsed(), 7500);
    EXPECT_EQ(stalled.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stalled.exitCode(), 1);
    EXPECT_EQ(stalled.readAllStandardError().toStdString(),
              "orlixss: start-up did not finish within 5 s\n");
}

// A process limit that leaves the display check no child: it said the display could not be
// opened. Root's processes are not counted, so the copy runs as an ordinary user, one process
// allowed.
TEST_F(LifeTest, NoProcessForTheDisplayCheckIsOneTrueLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "LeakSanitizer needs a process of its own at the exit, which the limit denies";
#endif
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the copy as another user";
    }
    processes.push_back(std::make_unique<QProcess>());
    QProcess& program = *processes.back();
    const uid_t uid = testsupport::OrdinaryUid();
    const gid_t gid = testsupport::OrdinaryGid();
    program.setChildProcessModifier([uid, gid] {
        const rlimit one{1, 1};
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &one) != 0) {
            _exit(99);
        }
    });
    program.setProcessEnvironment(Environment());
    program.start(kProgram, {QStringLiteral("/S")});
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(),
              "orlixss: cannot check display '" + server.Display().toStdString() +
                  "' (Resource temporarily unavailable)\n");
}

// Few descriptors: GLib ended the start with a trap (`ulimit -n 8`), and with 5 or 6 the display
// check failed for want of them and said the display could not be opened. A soft limit is
// raised as far as the hard one allows; below what the program needs, one line says so.
struct DescriptorCase {
    const char* Name;
    const char* Limit;
    const char* Line; // nullptr: the program runs
};

void PrintTo(const DescriptorCase& c, std::ostream* os) {
    *os << c.Name;
}

class FewDescriptors : public LifeTest, public ::testing::WithParamInterface<DescriptorCase> {};

TEST_P(FewDescriptors, RunOrEndWithOneTrueLine) {
    const DescriptorCase& c = GetParam();
    for (const QStringList& arguments : {QStringList{QStringLiteral("/S")}, QStringList{}}) {
        const std::string what = arguments.isEmpty() ? "dialog" : "saver";
        const std::vector<std::uint32_t> before = client->MappedTopLevels();
        QProcess& program = StartAfter(QString::fromLatin1(c.Limit), arguments, Environment());
        if (c.Line == nullptr) {
            EXPECT_NE(WaitNewWindow(before), 0u) << what << ": no window";
            program.terminate();
            ExpectEndsWithZero(program, 1000, what);
            EXPECT_EQ(program.readAllStandardError().toStdString(), "") << what;
            continue;
        }
        ASSERT_TRUE(program.waitForFinished(5000)) << what;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(program.exitCode(), 1) << what;
        EXPECT_EQ(program.readAllStandardError().toStdString(), std::string(c.Line) + "\n") << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FewDescriptors,
    ::testing::Values(DescriptorCase{"Five", "ulimit -n 5",
                                     "orlixss: too few file descriptors (limit 5, 32 needed)"},
                      DescriptorCase{"Six", "ulimit -n 6",
                                     "orlixss: too few file descriptors (limit 6, 32 needed)"},
                      DescriptorCase{"Eight", "ulimit -n 8",
                                     "orlixss: too few file descriptors (limit 8, 32 needed)"},
                      DescriptorCase{"Nine", "ulimit -n 9",
                                     "orlixss: too few file descriptors (limit 9, 32 needed)"},
                      DescriptorCase{"SoftEightUnderAHigherHardLimit", "ulimit -S -n 8", nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

// An inherited runtime folder Qt will not take (another user's, not private, missing) or none:
// Qt noted so on stderr, made /tmp/runtime-<user> (here under TMPDIR) that outlived the run,
// and made a missing folder the variable named.
enum class Runtime { NotOurs, ReadOnly, Missing, Unset };

struct RuntimeCase {
    const char* Name;
    Runtime What;
};

void PrintTo(const RuntimeCase& c, std::ostream* os) {
    *os << c.Name;
}

class UnusableRuntime : public LifeTest, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(UnusableRuntime, LeavesNoNoteAndNoFolderBehind) {
    QProcessEnvironment env = Environment();
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    const QString temporary = home.filePath(QStringLiteral("tmp"));
    env.insert(QStringLiteral("TMPDIR"), temporary);
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const QByteArray path = runtime.toLocal8Bit();
    switch (GetParam().What) {
    case Runtime::NotOurs:
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
        ASSERT_EQ(::chown(path.constData(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()),
                  0);
        break;
    case Runtime::ReadOnly:
        ASSERT_EQ(::mkdir(path.constData(), 0500), 0);
        break;
    case Runtime::Missing:
        break;
    case Runtime::Unset:
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        break;
    }
    if (GetParam().What != Runtime::Unset) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }
    // Ended by SIGTERM, and by SIGKILL, which runs nothing of ours.
    for (const bool killed : {false, true}) {
        const std::uint32_t window = client->CreateWindow(0, 0, 320, 240);
        QProcess& saver = Start({QStringLiteral("--window-id"), Hex(window)}, env);
        EXPECT_TRUE(WaitDrawn(window));
        if (killed) {
            saver.kill();
            ASSERT_TRUE(saver.waitForFinished(3000));
        } else {
            saver.terminate();
            ExpectEndsWithZero(saver, 1000, "hosted");
        }
        EXPECT_EQ(saver.readAllStandardError().toStdString(), "");
        EXPECT_EQ(QDir(temporary)
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .join(' ')
                      .toStdString(),
                  "")
            << (killed ? "killed" : "ended");
        EXPECT_EQ(QFileInfo::exists(runtime),
                  GetParam().What == Runtime::NotOurs || GetParam().What == Runtime::ReadOnly);
        client->Destroy(window);
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, UnusableRuntime,
                         ::testing::Values(RuntimeCase{"NotOurs", Runtime::NotOurs},
                                           RuntimeCase{"ReadOnly", Runtime::ReadOnly},
                                           RuntimeCase{"Missing", Runtime::Missing},
                                           RuntimeCase{"Unset", Runtime::Unset}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
