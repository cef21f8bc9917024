#pragma once
// Helpers for tests of failing writes. Root passes the kernel's permission checks, so when the
// tests run as root the code under test is run with the effective user and groups of
// "nobody" for a scope, and the kernel refuses what an ordinary user may not do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline uid_t OrdinaryUid() {
    if (::geteuid() != 0) {
        return ::geteuid();
    }
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

inline gid_t OrdinaryGid() {
    if (::geteuid() != 0) {
        return ::getegid();
    }
    const passwd* nobody = ::getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_gid : 65534;
}

// While alive, the process acts as an ordinary user (a no-op when it is one already).
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0) {
            return;
        }
        const int count = ::getgroups(0, nullptr);
        groups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0) {
            ::getgroups(count, groups_.data());
        }
        const gid_t gid = OrdinaryGid();
        active_ = ::setgroups(1, &gid) == 0 && ::setegid(gid) == 0 && ::seteuid(OrdinaryUid()) == 0;
        EXPECT_TRUE(active_) << "could not take the identity of nobody";
    }
    ~AsOrdinaryUser() {
        if (::geteuid() != 0 && ::getuid() == 0) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
            EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    std::vector<gid_t> groups_;
    bool active_ = false;
};

// A fresh folder under the temporary directory that an ordinary user may enter, removed with
// everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlixss-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        // Write bits back so that everything can be removed.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory(error)) {
                ::chmod(it->path().c_str(), 0755);
            }
        }
        ::chmod(path_.c_str(), 0755);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The names in a folder, to see that a failed write left no temporary file behind.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
