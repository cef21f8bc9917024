// The temporary files a replace of the settings file leaves beside it when its writer is killed
// go with a later write; a living writer's file never does, even when the sweep runs in another
// PID namespace, where the writer's PID means nothing. Nothing else beside the file goes.

#include "platform/profile/posix/FileReplace.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Exists;
using testsupport::FolderEntries;
using testsupport::TempFolder;

const std::string kName = "ORLIXSS.INI";

// The open folder, closed with the object.
struct Folder {
    explicit Folder(const TempFolder& temp)
        : fd(::open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Folder() { ::close(fd); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd;
};

int Replace(int folder, std::string_view contents) {
    return platform::ReplaceFile(folder, kName, contents, nullptr, 0644);
}

// A replace of the file from a process in a PID namespace of its own, in which no process of
// the test's namespace is known: its exit code (125: no namespace to be had).
int ReplaceFromAnotherPidNamespace(int folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID) != 0) {
            ::_exit(125);
        }
        const pid_t inner = ::fork();
        if (inner == 0) {
            // The first process of the new namespace is its number 1.
            ::_exit(::getpid() != 1 ? 124 : Replace(folder, "[Orlix]\nX=1\n") == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 123);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 123;
}

// A writer that replaces the file with large contents over and over, reporting each result
// (0, or the errno value) on a pipe.
class Writer {
public:
    explicit Writer(int folder) {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe[0]);
            const std::string contents(8 << 20, 'x');
            for (;;) {
                const char result = static_cast<char>(Replace(folder, contents));
                if (::write(pipe[1], &result, 1) != 1) {
                    ::_exit(0);
                }
            }
        }
        ::close(pipe[1]);
        results_ = pipe[0];
    }
    ~Writer() {
        Kill();
        ::close(results_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Stops the writer while its temporary file exists and holds data (past its creation):
    // the file's name, or empty when that did not happen within seconds.
    std::string StopWithItsFile(const TempFolder& temp) {
        const std::string prefix = "." + kName + "." + std::to_string(pid_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            ::kill(pid_, SIGSTOP);
            ::waitpid(pid_, nullptr, WUNTRACED);
            for (const std::string& name : FolderEntries(temp.Path())) {
                struct stat st {};
                if (name.rfind(prefix, 0) == 0 && ::stat(temp.File(name).c_str(), &st) == 0 &&
                    st.st_size > 0) {
                    return name;
                }
            }
            ::kill(pid_, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return "";
    }
    // The result of the replace under way, once the writer goes on.
    int ResultAfterContinuing() {
        ::kill(pid_, SIGCONT);
        pollfd ready{results_, POLLIN, 0};
        char result = -1;
        // Results of replaces before the stop were read, or had not been written: the first
        // written after this is the stopped one's, as the pipe was drained at the stop.
        if (::poll(&ready, 1, 20000) != 1 || ::read(results_, &result, 1) != 1) {
            return -1;
        }
        return result;
    }
    void Drain() {
        char buffer[256];
        while (true) {
            pollfd ready{results_, POLLIN, 0};
            if (::poll(&ready, 1, 0) != 1 || ::read(results_, buffer, sizeof(buffer)) <= 0) {
                return;
            }
        }
    }
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int results_ = -1;
};

struct WriterCase {
    const char* name;
    bool killed;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.name;
}

class SweepAcrossNamespaces : public ::testing::TestWithParam<WriterCase> {};

TEST_P(SweepAcrossNamespaces, KeepsALiveWritersFileAndRemovesADeadOnes) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for a PID namespace";
    }
    TempFolder temp;
    const Folder folder(temp);
    ASSERT_EQ(Replace(folder.fd, "[Orlix]\n"), 0);
    Writer writer(folder.fd);
    const std::string file = writer.StopWithItsFile(temp);
    ASSERT_FALSE(file.empty()) << "the writer was never caught with its temporary file";
    writer.Drain();
    if (GetParam().killed) {
        writer.Kill();
    }

    const int swept = ReplaceFromAnotherPidNamespace(folder.fd);
    if (swept == 125) {
        GTEST_SKIP() << "no PID namespace to be had";
    }
    ASSERT_EQ(swept, 0) << "the replace from another namespace failed";
    EXPECT_EQ(testsupport::ReadText(temp.File(kName)), "[Orlix]\nX=1\n");
    if (GetParam().killed) {
        EXPECT_FALSE(Exists(temp.File(file))) << "a killed writer's file stays";
    } else {
        EXPECT_TRUE(Exists(temp.File(file))) << "a living writer's file was removed";
        EXPECT_EQ(writer.ResultAfterContinuing(), 0) << "the living writer's rename failed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepAcrossNamespaces,
                         ::testing::Values(WriterCase{"LivingWriter", false},
                                           WriterCase{"KilledWriter", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names beside the file and what a sweep does with each: only our own temporary files, whose
// lock is free, go.
enum class Kind { File, HeldFile, Link, Fifo, Socket, Folder };

struct Entry {
    const char* name;
    Kind kind;
    bool removed;
};

const Entry kEntries[] = {
    {".ORLIXSS.INI.4194304-0.tmp", Kind::File, true},
    {".ORLIXSS.INI.1-99.tmp", Kind::File, true},
    {".ORLIXSS.INI.4194305-0.tmp", Kind::HeldFile, false}, // its writer runs
    {".ORLIXSS.INI.4194306-0.tmp", Kind::Link, false},
    {".ORLIXSS.INI.4194307-0.tmp", Kind::Fifo, false},
    {".ORLIXSS.INI.4194308-0.tmp", Kind::Socket, false},
    {".ORLIXSS.INI.4194309-0.tmp", Kind::Folder, false},
    {".ORLIXSS.INI.4194304.0.tmp", Kind::File, false}, // judged by its PID alone once
    {".ORLIXSS.INI.backup.tmp", Kind::File, false},
    {".ORLIXSS.INI.12-x.tmp", Kind::File, false},
    {".ORLIXSS.INI.-0.tmp", Kind::File, false},
    {".ORLIXSS.INI.12-.tmp", Kind::File, false},
    {".ORLIXSS.INI.12-1000.tmp", Kind::File, false},
    {".ORLIXSS.INI.12345678901-0.tmp", Kind::File, false},
    {".ORLIXSS.INI.12-0.tmp.orig", Kind::File, false},
    {".OTHER.INI.12-0.tmp", Kind::File, false},
    {"ORLIXSS.INI.12-0.tmp", Kind::File, false},
};

// Makes the entry; a descriptor to close at the end (the lock of a held file), or -1.
int Make(const TempFolder& temp, const Entry& entry) {
    const std::string path = temp.File(entry.name);
    switch (entry.kind) {
    case Kind::File:
    case Kind::HeldFile: {
        testsupport::WriteText(path, "half a file");
        if (entry.kind == Kind::File) {
            return -1;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        return fd;
    }
    case Kind::Link:
        EXPECT_EQ(::symlink("ORLIXSS.INI", path.c_str()), 0);
        return -1;
    case Kind::Fifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return -1;
    case Kind::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof(address.sun_path));
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        return fd;
    }
    case Kind::Folder:
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        return -1;
    }
    return -1;
}

TEST(Sweep, RemovesOnlyOurTemporaryFilesWhoseWriterEnded) {
    TempFolder temp;
    const Folder folder(temp);
    std::vector<int> held;
    for (const Entry& entry : kEntries) {
        held.push_back(Make(temp, entry));
    }
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Replace(folder.fd, "[Orlix]\n"), 0);
    // A pipe is never opened: the sweep cannot wait on it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    for (const Entry& entry : kEntries) {
        EXPECT_EQ(Exists(temp.File(entry.name)), !entry.removed) << entry.name;
    }
    for (const int fd : held) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// A writer's file carries the name the sweep looks for, and the writer holds its lock: what a
// sweep would see of a write under way.
TEST(Sweep, AWritersFileIsLockedWhileItIsWritten) {
    TempFolder temp;
    const Folder folder(temp);
    ASSERT_EQ(Replace(folder.fd, "[Orlix]\n"), 0);
    Writer writer(folder.fd);
    const std::string file = writer.StopWithItsFile(temp);
    ASSERT_FALSE(file.empty()) << "the writer was never caught with its temporary file";
    const int fd = ::open(temp.File(file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << file << " is not locked";
    ::close(fd);
    writer.Drain();
    EXPECT_EQ(writer.ResultAfterContinuing(), 0);
}

} // namespace
