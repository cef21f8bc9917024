// Where the single-instance lock lives: only in a folder that is the user's alone, and in the
// same place whatever the environment holds.

#include "platform/session/InstanceLock.h"
#include "platform/session/posix/AbstractName.h"

#include "support/Privilege.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::InstanceLock;
using testsupport::TempFolder;

// A module of this test process alone: every copy of a user on a display meets at the
// abstract name, and the suite's cases run in parallel. The same in a child of the test.
const std::string& Module() {
    static const std::string module = "ORLIXSS-test-" + std::to_string(::getpid());
    return module;
}

enum class Runtime {
    Private,
    Missing,
    OtherUsers,
    WorldWritable,
    GroupWritable,
    AFile,
    Relative,
    LockWillNotOpen
};

struct RuntimeCase {
    const char* name;
    Runtime runtime;
    bool used; // the candidate takes the lock, rather than the private fallback
    bool asOrdinaryUser;
};

const RuntimeCase kRuntimeCases[] = {
    {"PrivateFolder", Runtime::Private, true, false},
    {"Missing", Runtime::Missing, false, false},
    {"LeftBehindByAnotherUser", Runtime::OtherUsers, false, false},
    {"SharedAndWorldWritable", Runtime::WorldWritable, false, false},
    {"GroupWritable", Runtime::GroupWritable, false, false},
    {"AFileNotAFolder", Runtime::AFile, false, false},
    {"RelativePath", Runtime::Relative, false, false},
    {"LockFileWillNotOpen", Runtime::LockWillNotOpen, false, true},
};

void PrintTo(const RuntimeCase& c, std::ostream* os) {
    *os << c.name;
}

// The candidate folder for a case, owned by owner.
std::string MakeRuntime(const TempFolder& folder, Runtime runtime, uid_t owner, gid_t group) {
    const std::string path = folder.File("run");
    if (runtime == Runtime::Relative) {
        return "run";
    }
    if (runtime == Runtime::Missing) {
        return path;
    }
    if (runtime == Runtime::AFile) {
        testsupport::WriteText(path, "");
        return path;
    }
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    const mode_t modes[] = {0700, 0, 0700, 01777, 0770, 0, 0, 0500};
    EXPECT_EQ(::chmod(path.c_str(), modes[static_cast<int>(runtime)]), 0);
    EXPECT_EQ(::chown(path.c_str(),
                      runtime == Runtime::OtherUsers ? testsupport::OrdinaryUid() : owner, group),
              0);
    return path;
}

class LockFolder : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(LockFolder, IsUsedOnlyWhenTheUsersAlone) {
    const RuntimeCase& c = GetParam();
    if ((c.runtime == Runtime::OtherUsers || c.asOrdinaryUser) && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    TempFolder folder;
    const uid_t owner = c.asOrdinaryUser ? testsupport::OrdinaryUid() : ::geteuid();
    const gid_t group = c.asOrdinaryUser ? testsupport::OrdinaryGid() : ::getegid();
    const std::string candidate = MakeRuntime(folder, c.runtime, owner, group);
    const std::string fallback = folder.File("fallback");
    // The fallback's parent: the user's own.
    ASSERT_EQ(::chown(folder.Path().c_str(), owner, group), 0);

    std::string taken;
    std::string fallbackOwner;
    {
        std::optional<testsupport::AsOrdinaryUser> user;
        if (c.asOrdinaryUser) {
            user.emplace();
        }
        const InstanceLock lock(Module(), {{candidate, false}, {fallback, true}});
        EXPECT_FALSE(lock.PreviousInstance());
        taken = lock.Path();
        // A second lock in the same place finds the first.
        const InstanceLock second(Module(), {{candidate, false}, {fallback, true}});
        EXPECT_TRUE(second.PreviousInstance());
    }
    EXPECT_EQ(taken, (c.used ? candidate : fallback) + "/" + Module() + ".lock");
    if (!c.used) {
        struct stat st {};
        ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, owner);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LockFolder, ::testing::ValuesIn(kRuntimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockFolder, AFallbackPlantedByAnotherUserIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    TempFolder folder;
    const std::string planted = folder.File("planted");
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(::chown(planted.c_str(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()), 0);
    const InstanceLock lock(Module(), {{planted, true}});
    EXPECT_FALSE(lock.PreviousInstance());
    EXPECT_EQ(lock.Path(), "");              // no lock file rather than one another user controls
    EXPECT_FALSE(lock.SocketName().empty()); // the name holds the lock
}

// Where a fallback is made: only where no other user may take its name first, or swap it for
// a folder of theirs, and with the missing folders above it.
struct FallbackCase {
    const char* name;
    mode_t parentMode;
    bool parentOtherUsers;
    const char* below; // the fallback, below the parent
    bool used;
};

const FallbackCase kFallbackCases[] = {
    {"MadeWithTheFoldersAboveIt", 0755, false, "cache/orlixss", true},
    {"NotInAFolderEveryoneMayWrite", 01777, false, "orlixss", false},
    {"NotBelowAFolderEveryoneMayWrite", 01777, false, "cache/orlixss", false},
    {"NotInAFolderTheGroupMayWrite", 0775, false, "orlixss", false},
    {"NotInAnotherUsersFolder", 0755, true, "orlixss", false},
};

void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

class FallbackPlace : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(FallbackPlace, IsOnlyWhereNoOtherUserCanClaimIt) {
    const FallbackCase& c = GetParam();
    if (c.parentOtherUsers && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to another user";
    }
    TempFolder folder;
    const std::string parent = folder.File("parent");
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
    if (c.parentOtherUsers) {
        ASSERT_EQ(::chown(parent.c_str(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()),
                  0);
    }
    const std::string fallback = parent + "/" + c.below;
    const InstanceLock lock(Module(), {{fallback, true}});
    EXPECT_FALSE(lock.PreviousInstance());
    EXPECT_EQ(lock.Path(), c.used ? fallback + "/" + Module() + ".lock" : std::string());
    // Made private, each folder on the way; or not made at all.
    for (std::string made = fallback; made != parent; made = made.substr(0, made.rfind('/'))) {
        struct stat st {};
        EXPECT_EQ(::lstat(made.c_str(), &st) == 0, c.used) << made;
        if (c.used) {
            EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FallbackPlace, ::testing::ValuesIn(kFallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The folders a lock is looked for in when the environment names none: none of them is one
// another user could make first (in /tmp, say) and so hold, or leave the user without a lock.
TEST(LockFolder, NoneOfTheDefaultsCanBeClaimedByAnotherUser) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::vector<InstanceLock::Folder> folders = InstanceLock::Folders();
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    }
    bool made = false;
    for (const InstanceLock::Folder& folder : folders) {
        made = made || folder.create;
        // The nearest folder above it that exists: where its name could be taken.
        std::string above = folder.path;
        struct stat st {};
        do {
            above = above.substr(0, std::max<std::size_t>(above.rfind('/'), 1));
        } while (::stat(above.c_str(), &st) != 0 && above != "/");
        EXPECT_TRUE(st.st_uid == ::geteuid() || st.st_uid == 0) << folder.path;
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u) << folder.path << " in " << above;
    }
    EXPECT_TRUE(made) << "no fallback to make when the runtime folders are missing";
}

using testsupport::ScopedVariable;

// The environments a saver may be started in: a desktop session's, a daemon's without the
// runtime variable, one that su left with another user's folder, one with a shared folder.
struct Environment {
    const char* name;
    std::optional<std::string> runtime; // XDG_RUNTIME_DIR, unset when nullopt
};

class SameLock : public ::testing::TestWithParam<Environment> {};

// The lock file alone: the two copies are on two displays, so only the file can meet them (as
// it meets copies in two network namespaces).
TEST_P(SameLock, FileInEveryEnvironment) {
    TempFolder folder;
    std::string runtime = GetParam().runtime.value_or("");
    if (runtime == "<other user's>" || runtime == "<shared>") {
        const bool shared = runtime == "<shared>";
        if (!shared && ::geteuid() != 0) {
            GTEST_SKIP() << "needs root to give folders to another user";
        }
        runtime = folder.File("run");
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(runtime.c_str(), shared ? 01777 : 0700), 0);
        if (!shared) {
            ASSERT_EQ(::chown(runtime.c_str(), testsupport::OrdinaryUid(), -1), 0);
        }
    }
    // The reference: a daemon's environment, without the variable.
    std::optional<ScopedVariable> variable(std::in_place, "XDG_RUNTIME_DIR", std::nullopt);
    std::optional<ScopedVariable> display(std::in_place, "DISPLAY", ":91");
    const InstanceLock first(Module());
    variable.emplace("XDG_RUNTIME_DIR", GetParam().runtime ? std::optional(runtime) : std::nullopt);
    display.emplace("DISPLAY", ":92");
    const InstanceLock second(Module());
    variable.reset();
    display.reset();

    ASSERT_FALSE(first.Path().empty());
    EXPECT_FALSE(first.PreviousInstance());
    EXPECT_TRUE(second.PreviousInstance());
    EXPECT_EQ(second.Path(), first.Path());
    ::unlink(first.Path().c_str());
}

const Environment kEnvironments[] = {
    {"Unset", std::nullopt},
    {"Empty", ""},
    {"Relative", "run"},
    {"LeftBySuForAnotherUser", "<other user's>"},
    {"SharedWorldWritable", "<shared>"},
    {"TheUsersRunFolder", "/run/user/" + std::to_string(::geteuid())},
};

INSTANTIATE_TEST_SUITE_P(Environments, SameLock, ::testing::ValuesIn(kEnvironments),
                         [](const auto& info) { return std::string(info.param.name); });

// The folders of two copies of the user on one display, which differ or do not work at all:
// a private runtime folder of its own, none, a home folder that cannot be written.
enum class Place { PrivateA, PrivateB, HomesFallback, UnwritableHome, LockWillNotOpen };

struct MeetCase {
    const char* name;
    std::vector<Place> first;
    std::vector<Place> second;
};

const MeetCase kMeetCases[] = {
    {"TwoPrivateRuntimeFolders", {Place::PrivateA}, {Place::PrivateB}},
    {"ARuntimeFolderAndNone", {Place::PrivateA}, {}},
    {"NoFolderAndARuntimeFolder", {}, {Place::PrivateA}},
    {"ARuntimeFolderAndTheHomesFallback", {Place::PrivateA}, {Place::HomesFallback}},
    {"NoFolderForEither", {}, {}},
    {"HomesThatCannotBeWritten", {Place::UnwritableHome}, {Place::UnwritableHome}},
    {"LockFilesThatWillNotOpen", {Place::LockWillNotOpen}, {Place::LockWillNotOpen}},
};

void PrintTo(const MeetCase& c, std::ostream* os) {
    *os << c.name;
}

// The folder for a place, made as an ordinary user would find it in root.
InstanceLock::Folder MakePlace(const TempFolder& root, Place place) {
    const uid_t uid = testsupport::OrdinaryUid();
    const gid_t gid = testsupport::OrdinaryGid();
    const std::string names[] = {"a", "b", "home", "readonly", "closed"};
    const std::string path = root.File(names[static_cast<int>(place)]);
    if (!testsupport::Exists(path)) {
        const mode_t modes[] = {0700, 0700, 0700, 0555, 0500};
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(::chown(path.c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod(path.c_str(), modes[static_cast<int>(place)]), 0);
    }
    const bool inHome = place == Place::HomesFallback || place == Place::UnwritableHome;
    return {inHome ? path + "/.cache/orlixss" : path, inHome};
}

std::vector<InstanceLock::Folder> MakePlaces(const TempFolder& root,
                                             const std::vector<Place>& places) {
    std::vector<InstanceLock::Folder> folders;
    for (const Place place : places) {
        folders.push_back(MakePlace(root, place));
    }
    return folders;
}

class Meet : public ::testing::TestWithParam<MeetCase> {};

TEST_P(Meet, WhateverTheFolders) {
    TempFolder root;
    const std::vector<InstanceLock::Folder> first = MakePlaces(root, GetParam().first);
    const std::vector<InstanceLock::Folder> second = MakePlaces(root, GetParam().second);
    const testsupport::AsOrdinaryUser user; // root would write the read-only folders
    const ScopedVariable display("DISPLAY", ":0");
    const InstanceLock running(Module(), first);
    EXPECT_FALSE(running.PreviousInstance());
    EXPECT_FALSE(running.SocketName().empty());
    const InstanceLock copy(Module(), second);
    EXPECT_TRUE(copy.PreviousInstance());
    EXPECT_EQ(copy.SocketName(), running.SocketName());
}

INSTANTIATE_TEST_SUITE_P(Cases, Meet, ::testing::ValuesIn(kMeetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A desktop session's private runtime folder and a daemon's environment without the variable,
// as the program itself chooses the folders.
TEST(Meet, APrivateRuntimeFolderAndNone) {
    TempFolder root;
    const std::string runtime = root.File("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const ScopedVariable display("DISPLAY", ":0");
    std::optional<ScopedVariable> variable(std::in_place, "XDG_RUNTIME_DIR", runtime);
    const InstanceLock dialog(Module());
    variable.emplace("XDG_RUNTIME_DIR", std::nullopt);
    const InstanceLock saver(Module());
    variable.reset();
    EXPECT_EQ(dialog.Path(), runtime + "/" + Module() + ".lock");
    EXPECT_FALSE(dialog.PreviousInstance());
    EXPECT_TRUE(saver.PreviousInstance());
}

// The display however DISPLAY writes it; copies on one display meet, on two they do not.
struct DisplayCase {
    const char* written;
    const char* normal;
};

const DisplayCase kDisplayCases[] = {
    {":0", ":0"},
    {":0.0", ":0"},
    {":0.1", ":0"},
    {"unix:0", ":0"},
    {"unix:0.0", ":0"},
    {"unix/:0", ":0"},
    {"unix/unix:12.3", ":12"},
    {"host:1.0", "host:1"},
    {"tcp/host:1", "tcp/host:1"},
    {"[::1]:2.0", "[::1]:2"},
    {"", ""},
    {"wayland-0", "wayland-0"},
    {"host::0", "host::0"},
    {":x", ":x"},
    {":0.x", ":0.x"},
};

TEST(DisplayName, IsTheSameHoweverWritten) {
    for (const DisplayCase& c : kDisplayCases) {
        EXPECT_EQ(platform::NormalDisplay(c.written), c.normal) << "'" << c.written << "'";
    }
}

TEST(DisplayName, CopiesOnOneDisplayMeetAndOnTwoDoNot) {
    std::optional<ScopedVariable> display(std::in_place, "DISPLAY", ":0");
    const InstanceLock running(Module(), {});
    display.emplace("DISPLAY", "unix:0.0");
    EXPECT_TRUE(InstanceLock(Module(), {}).PreviousInstance());
    display.emplace("DISPLAY", ":1");
    EXPECT_FALSE(InstanceLock(Module(), {}).PreviousInstance());
}

// A child that runs fn and then waits, killed with the object; Ready() once fn is done.
class Child {
public:
    template <typename Fn> explicit Child(Fn fn) {
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipe[0]);
            fn();
            const char byte = 1;
            [[maybe_unused]] const ssize_t put = ::write(pipe[1], &byte, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(pipe[1]);
        ready_ = pipe[0];
    }
    ~Child() { Kill(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Ready() const {
        char byte = 0;
        return ::read(ready_, &byte, 1) == 1;
    }
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            ::close(ready_);
        }
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
};

// Without any folder the lock is the name, which the kernel frees with a killed holder.
TEST(LockName, AKilledHolderFreesIt) {
    const ScopedVariable display("DISPLAY", ":0");
    const std::string module = Module();
    Child holder([&module] {
        static const InstanceLock lock(module, {}); // held until the child is killed
    });
    ASSERT_TRUE(holder.Ready());
    EXPECT_TRUE(InstanceLock(Module(), {}).PreviousInstance());
    holder.Kill();
    EXPECT_FALSE(InstanceLock(Module(), {}).PreviousInstance());
}

// Another user may bind the name first, listening or not. It is not a copy of ours: the
// program runs, and copies of ours still meet at the lock file.
class SquattedName : public ::testing::TestWithParam<bool> {};

TEST_P(SquattedName, NeitherStopsTheProgramNorLetsTwoRun) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to be another user";
    }
    const ScopedVariable display("DISPLAY", ":0");
    const bool listening = GetParam();
    const std::string name = Module() + "-" + std::to_string(::geteuid()) + "-:0";
    Child squatter([&] {
        if (::setgid(testsupport::OrdinaryGid()) != 0 ||
            ::setuid(testsupport::OrdinaryUid()) != 0) {
            ::_exit(1);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
            (listening && ::listen(fd, 1) != 0)) {
            ::_exit(1);
        }
    });
    ASSERT_TRUE(squatter.Ready());
    TempFolder folder;
    const std::string runtime = folder.File("run");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    const InstanceLock running(Module(), {{runtime, false}});
    EXPECT_FALSE(running.PreviousInstance());
    EXPECT_EQ(running.SocketName(), "");
    EXPECT_EQ(running.Path(), runtime + "/" + Module() + ".lock");
    EXPECT_TRUE(InstanceLock(Module(), {{runtime, false}}).PreviousInstance());
}

INSTANTIATE_TEST_SUITE_P(Cases, SquattedName, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Listening" : "BoundOnly"; });

} // namespace
