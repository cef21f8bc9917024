// Twenty copies of the built program started at the same instant: the lock lets exactly one
// run, the others end at once with zero, and a killed holder leaves the lock to the next start;
// whatever folders the copies find for the lock, or none.

#include "support/Privilege.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kProgram = ORLIXSS_BINARY_DIR "/bin/orlixss";
constexpr int kCopies = 20;

// What the copies find for the lock: a private runtime folder; none, and a home folder that
// cannot be written (a plain user's, or one read-only for root); or half the copies a runtime
// folder and half no variable, each with a home folder of its own.
enum class Home { AsItIs, ReadOnly, OwnForEachCopy };

struct ContentionCase {
    const char* name;
    bool plainUser;  // run as nobody, whose home (/nonexistent) cannot be made
    Home home;       // root's home as the copies see it (each in a mount namespace of its own)
    int withRuntime; // copies given XDG_RUNTIME_DIR; the others have it unset
};

const ContentionCase kCases[] = {
    {"APrivateRuntimeFolder", false, Home::AsItIs, kCopies},
    {"NoRuntimeFolderAndAHomeThePlainUserCannotMake", true, Home::AsItIs, 0},
    {"NoRuntimeFolderAndAReadOnlyHome", false, Home::ReadOnly, 0},
    {"HalfWithARuntimeFolderHalfWithTheirOwnHome", false, Home::OwnForEachCopy, kCopies / 2},
};

void PrintTo(const ContentionCase& c, std::ostream* os) {
    *os << c.name;
}

// Children of ours, started from a prepared argv and environment: between fork and exec a
// child only waits on the start pipe, so every copy reaches exec at the same moment.
class Contention : public ::testing::TestWithParam<ContentionCase> {
protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        const ContentionCase& c = GetParam();
        if ((c.plainUser || c.home != Home::AsItIs) && geteuid() != 0) {
            GTEST_SKIP() << "needs root to be another user or to mount a home";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        const std::string root = home.path().toStdString();
        const auto ours = [](const std::string& entry) {
            for (const char* name : {"QT_QPA_PLATFORM=", "HOME=", "XDG_CONFIG_HOME=",
                                     "XDG_RUNTIME_DIR=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
                if (entry.rfind(name, 0) == 0) {
                    return true;
                }
            }
            return false;
        };
        for (char** variable = environ; *variable != nullptr; ++variable) {
            if (!ours(*variable)) {
                environment_.emplace_back(*variable);
            }
        }
        environment_.push_back("QT_QPA_PLATFORM=offscreen");
        environment_.push_back("HOME=" + root);
        environment_.push_back("XDG_CONFIG_HOME=" + root + "/config");
        // Every copy of a user on a display meets the others: a display of this test alone.
        environment_.push_back("DISPLAY=contention-" + std::to_string(getpid()) + ":0");
        for (std::string& entry : environment_) {
            envp_.push_back(entry.data());
        }
        envp_.push_back(nullptr);
        withRuntime_ = envp_;
        runtime_ = "XDG_RUNTIME_DIR=" + root + "/run";
        withRuntime_.insert(withRuntime_.end() - 1, runtime_.data());
        const passwd* user = getpwuid(0);
        rootHome_ = user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/root";
        uid_ = testsupport::OrdinaryUid();
        gid_ = testsupport::OrdinaryGid();
    }
    void TearDown() override {
        for (const pid_t child : children_) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // In the child, before exec: the identity and the home of the case. Only system calls.
    void Prepare() const {
        const ContentionCase& c = GetParam();
        if (c.home != Home::AsItIs) {
            const unsigned long readOnly = c.home == Home::ReadOnly ? MS_RDONLY : 0;
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", rootHome_.c_str(), "tmpfs", readOnly, "mode=0700") != 0 ||
                (access("/run/user", F_OK) == 0 &&
                 mount("tmpfs", "/run/user", "tmpfs", MS_RDONLY, "mode=0755") != 0)) {
                _exit(126);
            }
        }
        if (c.plainUser) {
            if (setgroups(1, &gid_) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) {
                _exit(126);
            }
        }
    }

    // Forks count children that exec the program once the returned descriptor is closed.
    int Spawn(int count) {
        int gate[2];
        if (pipe(gate) != 0) {
            ADD_FAILURE() << "pipe: " << errno;
            return -1;
        }
        std::string program = kProgram;
        std::string mode = "/S";
        char* argv[] = {program.data(), mode.data(), nullptr};
        for (int i = 0; i < count; ++i) {
            char* const* envp = i < GetParam().withRuntime ? withRuntime_.data() : envp_.data();
            const pid_t child = fork();
            if (child == 0) {
                close(gate[1]);
                Prepare();
                char byte = 0;
                while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                close(gate[0]);
                execve(argv[0], argv, envp);
                _exit(127);
            }
            if (child < 0) {
                ADD_FAILURE() << "fork: " << errno;
                break;
            }
            children_.push_back(child);
        }
        close(gate[0]);
        return gate[1];
    }

    // Reaps children that ended within the time, keeping their wait status.
    void Reap(std::chrono::milliseconds within, std::size_t until) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (ended_.size() < until && std::chrono::steady_clock::now() < deadline) {
            for (auto it = children_.begin(); it != children_.end();) {
                int status = 0;
                if (waitpid(*it, &status, WNOHANG) == *it) {
                    ended_.push_back(status);
                    it = children_.erase(it);
                } else {
                    ++it;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QTemporaryDir home;
    std::vector<std::string> environment_;
    std::vector<char*> envp_;        // without XDG_RUNTIME_DIR
    std::vector<char*> withRuntime_; // with it
    std::string runtime_;
    std::string rootHome_;
    uid_t uid_ = 0; // the plain user's
    gid_t gid_ = 0;
    std::vector<pid_t> children_; // still running (not reaped)
    std::vector<int> ended_;      // wait statuses of those that ended
};

TEST_P(Contention, OneOfTwentySimultaneousCopiesRunsAndTheLockPassesOnAfterSigkill) {
    const int gate = Spawn(kCopies);
    ASSERT_EQ(children_.size(), static_cast<std::size_t>(kCopies));
    close(gate); // all children see end of file at once and exec

    // A loaded machine may take a while to bring up twenty processes.
    Reap(std::chrono::seconds(10), kCopies - 1);
    ASSERT_EQ(ended_.size(), static_cast<std::size_t>(kCopies - 1));
    for (const int status : ended_) {
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The one that took the lock goes on running.
    Reap(std::chrono::milliseconds(700), kCopies);
    ASSERT_EQ(children_.size(), 1U) << "the holder ended on its own";
    // The holder may be any copy: its lock file is in the runtime folder when all have one.
    if (GetParam().withRuntime == kCopies) {
        EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("run/ORLIXSS.lock"))));
    }

    const pid_t holder = children_.front();
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    children_.clear();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    // The kernel dropped the lock with the process: the next start takes it and runs.
    ended_.clear();
    close(Spawn(1));
    ASSERT_EQ(children_.size(), 1U);
    Reap(std::chrono::milliseconds(700), 1);
    EXPECT_TRUE(ended_.empty()) << "the next start ended within 700 ms";
}

INSTANTIATE_TEST_SUITE_P(Cases, Contention, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
