// Where the single-instance lock lives: only in a folder that is the user's alone, and in the
// same place whatever the environment holds.

#include "platform/session/InstanceLock.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::InstanceLock;
using testsupport::TempFolder;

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
        const InstanceLock lock("ORLIXSS", {{candidate, false}, {fallback, true}});
        EXPECT_FALSE(lock.PreviousInstance());
        taken = lock.Path();
        // A second lock in the same place finds the first.
        const InstanceLock second("ORLIXSS", {{candidate, false}, {fallback, true}});
        EXPECT_TRUE(second.PreviousInstance());
    }
    EXPECT_EQ(taken, (c.used ? candidate : fallback) + "/ORLIXSS.lock");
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
    const InstanceLock lock("ORLIXSS", {{planted, true}});
    EXPECT_FALSE(lock.PreviousInstance());
    EXPECT_EQ(lock.Path(), ""); // no lock rather than one another user controls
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
    const InstanceLock lock("ORLIXSS", {{fallback, true}});
    EXPECT_FALSE(lock.PreviousInstance());
    EXPECT_EQ(lock.Path(), c.used ? fallback + "/ORLIXSS.lock" : std::string());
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

// The environments a saver may be started in: a desktop session's, a daemon's without the
// runtime variable, one that su left with another user's folder, one with a shared folder.
struct Environment {
    const char* name;
    std::optional<std::string> runtime; // XDG_RUNTIME_DIR, unset when nullopt
};

class SameLock : public ::testing::TestWithParam<Environment> {};

void SetRuntime(const std::optional<std::string>& runtime) {
    if (runtime) {
        ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST_P(SameLock, InEveryEnvironment) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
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
    SetRuntime(std::nullopt);
    const InstanceLock first("ORLIXSS-test-" + std::to_string(::getpid()));
    SetRuntime(GetParam().runtime ? std::optional(runtime) : std::nullopt);
    const InstanceLock second("ORLIXSS-test-" + std::to_string(::getpid()));
    SetRuntime(saved);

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

} // namespace
