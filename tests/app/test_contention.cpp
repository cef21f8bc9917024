// Twenty copies of the built program started at the same instant: the lock lets exactly one
// run, the others end at once with zero, and a killed holder leaves the lock to the next start.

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

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const std::string kProgram = ORLIXSS_BINARY_DIR "/bin/orlixss";
constexpr int kCopies = 20;

// Children of ours, started from a prepared argv and environment: between fork and exec a
// child only waits on the start pipe, so every copy reaches exec at the same moment.
class Contention : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kProgram.c_str(), X_OK) != 0) {
            GTEST_SKIP() << "build the orlixss target first";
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
        environment_.push_back("XDG_RUNTIME_DIR=" + root + "/run");
        for (std::string& entry : environment_) {
            envp_.push_back(entry.data());
        }
        envp_.push_back(nullptr);
    }
    void TearDown() override {
        for (const pid_t child : children_) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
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
            const pid_t child = fork();
            if (child == 0) {
                close(gate[1]);
                char byte = 0;
                while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
                }
                close(gate[0]);
                execve(argv[0], argv, envp_.data());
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
    std::vector<char*> envp_;
    std::vector<pid_t> children_; // still running (not reaped)
    std::vector<int> ended_;      // wait statuses of those that ended
};

TEST_F(Contention, OneOfTwentySimultaneousCopiesRunsAndTheLockPassesOnAfterSigkill) {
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
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("run/ORLIXSS.lock"))));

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

} // namespace
