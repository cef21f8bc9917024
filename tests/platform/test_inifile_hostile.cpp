// The settings file against hostile or unlucky surroundings: sizes, file kinds, other users'
// links, extended attributes.

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::kProfileSizeLimit;
using testsupport::ReadKey;
using testsupport::ReadText;
using testsupport::TempFolder;
using testsupport::WriteKey;
using testsupport::WriteText;

// Runs what in a child process; true when it ended with status 0 within the time. A hang in
// open() or read() shows as false instead of stopping the suite.
bool FinishesInChild(const std::function<bool()>& what, std::chrono::seconds within) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(what() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + within;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- sizes ---------------------------------------------------------------------------------

const std::string kSection = "[Orlix]\nX=45\n";
const std::string kAdded = "\n[Stars]\nAmount=900\n"; // what the write adds

struct SizeCase {
    const char* name;
    std::size_t fillerBefore; // newlines before the section
    std::optional<std::string> read;
    bool writable;
};

const SizeCase kSizeCases[] = {
    {"ManyShortLines", 200'000, "45", true},
    {"WrittenUpToTheLimit", kProfileSizeLimit - kSection.size() - kAdded.size(), "45", true},
    // A write that would take the file past the limit, where it could no longer be read whole.
    {"EndsAtTheLimit", kProfileSizeLimit - kSection.size(), "45", false},
    // "X=45" cut after "X=4": the cut line is not read, so no wrong value comes of it.
    {"LineCutByTheLimit", kProfileSizeLimit - kSection.size() + 2, std::nullopt, false},
    {"SectionBeyondTheLimit", kProfileSizeLimit, std::nullopt, false},
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SettingsFileSize, ReadsUpToTheLimitAndNeverReplacesALongerFile) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    const std::string original = std::string(GetParam().fillerBefore, '\n') + kSection;
    WriteText(path, original);
    EXPECT_EQ(ReadKey(path, "Orlix", "X"), GetParam().read);
    EXPECT_EQ(WriteKey(path, "Stars", "Amount", "900"), GetParam().writable);
    if (GetParam().writable) {
        EXPECT_TRUE(ReadText(path) == original + kAdded);
        EXPECT_EQ(ReadKey(path, "Stars", "Amount"), "900");
    } else {
        EXPECT_TRUE(ReadText(path) == original);
        EXPECT_EQ(testsupport::FolderEntries(folder.Path()),
                  std::vector<std::string>{"ORLIXSS.INI"});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- file kinds ----------------------------------------------------------------------------

enum class Kind { Fifo, Folder, Socket, Device, LinkToDevice };

struct KindCase {
    const char* name;
    Kind kind;
};

const KindCase kKindCases[] = {
    {"Fifo", Kind::Fifo},
    {"Folder", Kind::Folder},
    {"Socket", Kind::Socket},
    {"Device", Kind::Device},
    {"LinkToDevice", Kind::LinkToDevice},
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

// Makes the thing; false when this user or system cannot.
bool Make(Kind kind, const std::string& path, int& socketFd) {
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case Kind::Folder:
        return ::mkdir(path.c_str(), 0755) == 0;
    case Kind::Socket: {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        path.copy(address.sun_path, path.size());
        return ::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    case Kind::Device: // a null device of the test's own, so that a fault breaks no system file
        return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
    case Kind::LinkToDevice:
        return ::symlink("/dev/null", path.c_str()) == 0;
    }
    return false;
}

class SettingsFileKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(SettingsFileKind, ReadsAsNoFileAndRefusesTheWrite) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    int socketFd = -1;
    if (!Make(GetParam().kind, path, socketFd)) {
        GTEST_SKIP() << "cannot make a " << GetParam().name << " here";
    }
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    EXPECT_TRUE(
        FinishesInChild([&] { return !ReadKey(path, "Orlix", "X"); }, std::chrono::seconds(5)));
    EXPECT_TRUE(FinishesInChild([&] { return !WriteKey(path, "Orlix", "X", "2"); },
                                std::chrono::seconds(5)));

    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"ORLIXSS.INI"});
    if (socketFd >= 0) {
        ::close(socketFd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileKind, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- opening -------------------------------------------------------------------------------
// Opening alone acts on some devices: a watchdog arms, a tape rewinds, a serial line raises its
// signals. A FIFO shows an open the same way: a writer blocked in open() goes on once any reader
// has opened the other end, even for a moment.

class BlockedWriter {
public:
    explicit BlockedWriter(std::string fifo) : fifo_(std::move(fifo)) {
        thread_ = std::thread([this] {
            tid_.store(::gettid());
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
            opened_.store(true);
            if (fd >= 0) {
                ::close(fd);
            }
        });
        // Until the thread sleeps in its open.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Sleeping() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BlockedWriter() {
        const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0) {
            ::close(reader);
        }
    }
    BlockedWriter(const BlockedWriter&) = delete;
    BlockedWriter& operator=(const BlockedWriter&) = delete;

    // Whether a reader opened the FIFO (the writer got through) within the time.
    bool SawAReader(std::chrono::milliseconds within) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!opened_.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return opened_.load();
    }

private:
    bool Sleeping() const {
        const pid_t tid = tid_.load();
        if (tid == 0) {
            return false;
        }
        const std::string stat = ReadText("/proc/self/task/" + std::to_string(tid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
    }

    std::string fifo_;
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

enum class Access { Read, Write };

struct OpenCase {
    const char* name;
    Access access;
};

const OpenCase kOpenCases[] = {{"Read", Access::Read}, {"Write", Access::Write}};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SettingsFileOpen, ChecksTheKindBeforeOpeningThroughALink) {
    TempFolder folder;
    const std::string device = folder.File("device");
    ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    const std::string path = folder.File("ORLIXSS.INI");
    ASSERT_EQ(::symlink("device", path.c_str()), 0);
    const BlockedWriter writer(device);
    if (GetParam().access == Access::Read) {
        EXPECT_EQ(ReadKey(path, "Orlix", "X"), std::nullopt);
    } else {
        EXPECT_FALSE(WriteKey(path, "Orlix", "X", "2"));
    }
    EXPECT_FALSE(writer.SawAReader(std::chrono::milliseconds(300)));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsFileOpen, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without /proc the file cannot be reopened from the descriptor whose kind was checked, only
// by its name again: safe where no other user can put something else under that name.
struct NoProcCase {
    const char* name;
    mode_t folderMode;
    bool used; // read and written
};

const NoProcCase kNoProcCases[] = {
    {"PrivateFolder", 0755, true},
    {"SharedFolder", 01777, false},
};

void PrintTo(const NoProcCase& c, std::ostream* os) {
    *os << c.name;
}

class WithoutProc : public ::testing::TestWithParam<NoProcCase> {};

TEST_P(WithoutProc, OpensByNameOnlyWhereNoOtherUserCanSwapTheFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "hiding /proc needs root";
    }
    TempFolder folder;
    const std::string config = folder.File("config");
    ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(config.c_str(), GetParam().folderMode), 0);
    const std::string path = config + "/ORLIXSS.INI";
    WriteText(path, "[Orlix]\nX=3\n");
    const pid_t child = ::fork();
    if (child == 0) {
        // Its own mounts, with an empty tmpfs over /proc.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) {
            ::_exit(77);
        }
        const bool read = ReadKey(path, "Orlix", "X") == "3";
        const bool written = WriteKey(path, "Orlix", "X", "4");
        ::_exit((read ? 1 : 0) | (written ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot hide /proc here";
    }
    EXPECT_EQ((WEXITSTATUS(status) & 1) != 0, GetParam().used) << "read";
    EXPECT_EQ((WEXITSTATUS(status) & 2) != 0, GetParam().used) << "written";
    EXPECT_EQ(ReadText(path), GetParam().used ? "[Orlix]\nX=4\n" : "[Orlix]\nX=3\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutProc, ::testing::ValuesIn(kNoProcCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- path length ---------------------------------------------------------------------------
// The reader opens the path whole, and the kernel takes at most PATH_MAX - 1 bytes of it.

struct LengthCase {
    const char* name;
    std::size_t length;
    bool reached;
};

const LengthCase kLengthCases[] = {
    {"LongestThatOpens", PATH_MAX - 1, true},
    {"TooLongToOpen", PATH_MAX, false},
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

// A path of exactly length bytes in folder: folders of 200 bytes, then the file's name.
std::string PathOfLength(const std::string& folder, std::size_t length) {
    std::string path = folder;
    while (length - path.size() > 251) {
        path += "/" + std::string(200, 'd');
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

class SettingsPathLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(SettingsPathLength, IsWrittenOnlyWhereItIsReadBack) {
    TempFolder folder;
    const std::string path = PathOfLength(folder.Path(), GetParam().length);
    ASSERT_EQ(path.size(), GetParam().length);
    EXPECT_EQ(WriteKey(path, "Orlix", "X", "2"), GetParam().reached);
    EXPECT_EQ(ReadKey(path, "Orlix", "X"),
              GetParam().reached ? std::optional<std::string>("2") : std::nullopt);
    if (!GetParam().reached) {
        EXPECT_TRUE(testsupport::FolderEntries(folder.Path()).empty()) << "folders were made";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsPathLength, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- links and owners ----------------------------------------------------------------------
// Another user ("alice", played by nobody) points her settings file, or her configuration
// folder, at a file or folder of root's; root then saves with her path.

enum class LinkAt { File, Folder };
enum class Owner { Writer, Root, Other };

struct LinkCase {
    const char* name;
    LinkAt at;
    Owner linkOwner;
    bool writerIsOrdinary; // the writer is nobody rather than root
    bool written;
};

const LinkCase kLinkCases[] = {
    {"OwnFileLink", LinkAt::File, Owner::Writer, false, true},
    {"OwnFolderLink", LinkAt::Folder, Owner::Writer, false, true},
    {"OtherUsersFileLink", LinkAt::File, Owner::Other, false, false},
    {"OtherUsersFolderLink", LinkAt::Folder, Owner::Other, false, false},
    {"OrdinaryUsersOwnFileLink", LinkAt::File, Owner::Writer, true, true},
    {"RootsFileLinkForAnOrdinaryUser", LinkAt::File, Owner::Root, true, true},
    {"RootsFolderLinkForAnOrdinaryUser", LinkAt::Folder, Owner::Root, true, true},
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SettingsLink, IsFollowedForWritingOnlyWhenTheWriterOrRootOwnsIt) {
    const LinkCase& c = GetParam();
    const bool needsRoot = c.linkOwner != Owner::Writer || c.writerIsOrdinary;
    if (needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    TempFolder folder;
    // The target: a file in a folder, both owned by the writer.
    const std::string target = folder.File("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    const std::string original = "[Orlix]\nX=1\n";
    WriteText(target + "/ORLIXSS.INI", original);
    const uid_t writer = c.writerIsOrdinary ? testsupport::OrdinaryUid() : ::geteuid();
    const gid_t writerGroup = c.writerIsOrdinary ? testsupport::OrdinaryGid() : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), writer, writerGroup), 0);
    ASSERT_EQ(::chown((target + "/ORLIXSS.INI").c_str(), writer, writerGroup), 0);
    // The linking user's folder, open to the writer.
    const std::string home = folder.File("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0);
    const std::string link = home + (c.at == LinkAt::File ? "/ORLIXSS.INI" : "/config");
    ASSERT_EQ(::symlink(c.at == LinkAt::File ? "../target/ORLIXSS.INI" : "../target", link.c_str()),
              0);
    const uid_t owner = c.linkOwner == Owner::Writer ? writer
                        : c.linkOwner == Owner::Root ? 0
                                                     : testsupport::OrdinaryUid();
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    const std::string path = c.at == LinkAt::File ? link : link + "/ORLIXSS.INI";

    bool written = false;
    std::optional<std::string> read;
    {
        std::optional<testsupport::AsOrdinaryUser> user;
        if (c.writerIsOrdinary) {
            user.emplace();
        }
        written = WriteKey(path, "Orlix", "X", "2");
        read = ReadKey(path, "Orlix", "X");
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ReadText(target + "/ORLIXSS.INI"), c.written ? "[Orlix]\nX=2\n" : original);
    EXPECT_EQ(testsupport::FolderEntries(target), std::vector<std::string>{"ORLIXSS.INI"});
    // Reading follows any link.
    EXPECT_EQ(read, c.written ? "2" : "1");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what a replace keeps ------------------------------------------------------------------

TEST(SettingsReplace, KeepsExtendedAttributes) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, "[Orlix]\nX=1\n");
    const std::string tag = "mine";
    if (::setxattr(path.c_str(), "user.orlixss.test", tag.data(), tag.size(), 0) != 0) {
        GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    ASSERT_TRUE(WriteKey(path, "Orlix", "X", "2"));
    ASSERT_EQ(ReadText(path), "[Orlix]\nX=2\n");
    char value[16] = {};
    const ssize_t got = ::getxattr(path.c_str(), "user.orlixss.test", value, sizeof value);
    EXPECT_EQ(std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0), tag);
}

} // namespace
