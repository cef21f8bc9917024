// Saving onto a full disk: a tiny tmpfs filled to the last byte (or the last inode). The write
// fails with the settings file's error, and the old file is left as it was.

#include "platform/profile/IniFile.h"
#include "platform/rtl/Error.h"
#include "support/ProfileKeys.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::FolderEntries;
using testsupport::ReadText;
using testsupport::WriteText;

const std::string kOriginal = "[Orlix]\nX=1\nY=1\nZ=1\n\n[Stars]\nStarSpeed=1\nAmount=500\n"
                              "Enabled=0\nFixed=0\nBackwards=0\nRotation=0\n";

// Bytes leaves no room for data; Inodes leaves room for data but lets no further file be created.
enum class Fill { Bytes, Inodes };

struct DiskCase {
    const char* name;
    Fill fill;
    const char* section;
    const char* key;
    std::int32_t value;
};

// The SameLength row replaces one digit by another and needs no extra byte, yet it has to fail
// too: the new text goes into a second file beside the old one, and that file finds no room. In
// NoInodeLeft that second file cannot even be created.
const DiskCase kDiskCases[] = {
    {"ChangedValue", Fill::Bytes, "Stars", "Amount", 999},
    {"NewKey", Fill::Bytes, "Stars", "Extra", 7},
    {"NewSection", Fill::Bytes, "Other", "Key", 7},
    {"SameLength", Fill::Bytes, "Orlix", "X", 5},
    {"NoInodeLeft", Fill::Inodes, "Orlix", "X", -10},
};

void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case gets a tmpfs of its own. gtest calls TearDown even when SetUp skips the test, so the
// members record how far SetUp came.
class FullDisk : public ::testing::TestWithParam<DiskCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        // mkdtemp replaces the six X in place, so it needs a string it may change.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orlixss-disk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set before the mount is tried, so that TearDown removes the folder even if mounting
        // fails.
        mountPoint_ = pattern;
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k,nr_inodes=64,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                         << "), e.g. in a container without CAP_SYS_ADMIN";
        }
        mounted_ = true;
    }

    void TearDown() override {
        // The unmount has to come first, as a folder that is still a mount point cannot be
        // removed. The files in the tmpfs go with it.
        if (mounted_) {
            EXPECT_EQ(::umount2(mountPoint_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
        if (!mountPoint_.empty()) {
            ::rmdir(mountPoint_.c_str());
        }
    }

    std::string File(const std::string& name) const { return mountPoint_ + "/" + name; }

    // Takes every byte left, then every inode when asked: the next file gets no room.
    void FillUp(Fill fill) {
        const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // Whole blocks fill the disk quickly; single bytes then use up what a block no longer fits
        // into.
        while (::write(fd, block.data(), 1) > 0) {
        }
        // The loop ends on any error, so this makes sure that it was the full disk that stopped
        // it.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
        if (fill == Fill::Inodes) {
            ::unlink(File("filler").c_str()); // bytes again, but no inode
            // There is no upper bound in the loop: the mount allows 64 inodes, so a failing open
            // ends it. O_EXCL makes sure that each pass takes a new one.
            for (int i = 0;; ++i) {
                const int made = ::open(File("empty" + std::to_string(i)).c_str(),
                                        O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (made < 0) {
                    EXPECT_EQ(errno, ENOSPC);
                    break;
                }
                ::close(made);
                fillers_.push_back("empty" + std::to_string(i));
            }
        } else {
            fillers_.push_back("filler");
        }
    }

    void FreeUp() {
        for (const std::string& name : fillers_) {
            ::unlink(File(name).c_str());
        }
    }

    std::string mountPoint_;
    bool mounted_ = false;
    // The files FreeUp has to delete to make room again; the settings file is never among them.
    std::vector<std::string> fillers_;
};

TEST_P(FullDisk, WriteFailsAndTheOldFileSurvives) {
    const DiskCase& c = GetParam();
    const std::string path = File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    FillUp(c.fill);
    // Listed after the filling, so the fillers are part of it and only a file added or lost by the
    // write makes a difference.
    std::vector<std::string> entries = FolderEntries(mountPoint_);

    platform::IniFile ini(path);
    const std::string value = std::to_string(c.value);
    const platform::ProfileSetting setting[] = {{c.section, c.key, value}};
    try {
        ini.WriteValues(setting);
        ADD_FAILURE() << "the write into a full disk was reported as done";
    } catch (const platform::EError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to ORLIXSS.INI");
    }
    EXPECT_EQ(ReadText(path), kOriginal);
    EXPECT_EQ(FolderEntries(mountPoint_), entries) << "a temporary file was left behind";
    EXPECT_EQ(testsupport::ReadKey(path, "Stars", "Amount"), "500");

    // With room again the same write goes through.
    FreeUp();
    // The same IniFile object is used again, so an earlier failure must not keep it from saving.
    ini.WriteValues(setting);
    EXPECT_EQ(testsupport::ReadKey(path, c.section, c.key), value);
    EXPECT_EQ(FolderEntries(mountPoint_), std::vector<std::string>{"ORLIXSS.INI"});
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk, ::testing::ValuesIn(kDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
