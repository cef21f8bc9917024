// Where a save lands and what it creates: no configuration folder, the modes of new folders
// and files, and their owner when root saves into a user's home.

#include "ConfFixture.h"

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace options_test {
namespace {

// HOME and the umask as the test leaves them; XDG_CONFIG_HOME is the fixture's.
class SettingsFolders : public ConfTest {
protected:
    void SetUp() override {
        ConfTest::SetUp();
        if (const char* home = std::getenv("HOME")) {
            oldHome_ = home;
        }
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        if (oldHome_) {
            ::setenv("HOME", oldHome_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        ConfTest::TearDown();
    }

    static mode_t Mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
    static uid_t Owner(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_uid;
    }

private:
    std::optional<std::string> oldHome_;
    mode_t oldMask_ = 022;
};

// ---- no configuration folder ---------------------------------------------------------------

// A user id the user database does not know.
uid_t UnknownUid() {
    uid_t uid = 54321;
    while (::getpwuid(uid) != nullptr) {
        ++uid;
    }
    return uid;
}

// For the scope, the real user id is one without a home; the effective one stays root, so
// that nothing but the code under test keeps a write from landing.
class AsUserWithoutHome {
public:
    AsUserWithoutHome() { active_ = ::setresuid(UnknownUid(), 0, 0) == 0; }
    ~AsUserWithoutHome() {
        if (active_) {
            EXPECT_EQ(::setresuid(0, 0, 0), 0);
        }
    }
    AsUserWithoutHome(const AsUserWithoutHome&) = delete;
    AsUserWithoutHome& operator=(const AsUserWithoutHome&) = delete;
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

// The current folder for the scope.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : old_(::open(".", O_PATH | O_CLOEXEC)) {
        EXPECT_EQ(::chdir(folder.c_str()), 0);
    }
    ~InFolder() {
        EXPECT_EQ(::fchdir(old_), 0);
        ::close(old_);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    int old_;
};

TEST_F(SettingsFolders, WithoutAHomeTheDefaultsAreReadAndTheSaveRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to take a user id the user database does not know";
    }
    // The current folder holds a settings file that must be neither read nor written.
    WriteIni("[Orlix]\nX=5\n");
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    {
        const InFolder here(Folder().Path());
        const AsUserWithoutHome user;
        ASSERT_TRUE(user.Active());
        EXPECT_EQ(options::SettingsFilePath(), "");
        options::TConfig& config = CreateForms(false);
        EXPECT_EQ(ControlValues(config), Settings{});
        config.XBar->SetPosition(-5);
        ExpectWriteError(config);
    }
    EXPECT_EQ(IniText(), "[Orlix]\nX=5\n");
    EXPECT_EQ(testsupport::FolderEntries(Folder().Path()), std::vector<std::string>{"ORLIXSS.INI"});
}

// ---- modes of what a save creates ----------------------------------------------------------

struct ModeCase {
    const char* name;
    int oldMode; // -1: no file yet
    mode_t fileMode;
};

const ModeCase kModeCases[] = {
    {"NewFileAndFolders", -1, 0644},
    {"OldFileKeepsItsMode", 0660, 0660},
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveModes : public SettingsFolders, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SaveModes, UnderAnOpenUmaskFoldersArePrivateAndOthersNeverWrite) {
    const ModeCase& c = GetParam();
    const std::string config = Folder().File("a/b");
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", config.c_str(), 1), 0);
    const std::string file = config + "/ORLIXSS.INI";
    if (c.oldMode >= 0) {
        ASSERT_EQ(::mkdir(Folder().File("a").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
        testsupport::WriteText(file, "[Orlix]\nX=4\n");
        ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    options::TConfig& dialog = CreateForms(false);
    ::umask(0);
    dialog.SaveConfig();
    EXPECT_EQ(Mode(file), c.fileMode);
    if (c.oldMode < 0) {
        EXPECT_EQ(Mode(Folder().File("a")), 0700u);
        EXPECT_EQ(Mode(config), 0700u);
    }
    EXPECT_EQ(testsupport::ReadKey(file, "Orlix", "X"), c.oldMode >= 0 ? "4" : "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- root saving into a user's home --------------------------------------------------------

// Root (run by sudo, say) keeps the user's HOME. A folder of root's in that home would shut the
// user out of it, so root may make a folder only where it may write by the write bits.
TEST_F(SettingsFolders, RootLeavesNoFolderInAUsersHomeAndTheUserSavesLater) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const std::string home = Folder().File("home");
    const std::string config = home + "/.config";
    const uid_t user = testsupport::OrdinaryUid();
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), user, testsupport::OrdinaryGid()), 0);
    ::unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(::setenv("HOME", home.c_str(), 1), 0);
    options::TConfig& dialog = CreateForms(false);
    ExpectWriteError(dialog);
    EXPECT_TRUE(testsupport::FolderEntries(home).empty());
    dialog.XBar->SetPosition(-3);
    {
        testsupport::AsOrdinaryUser asUser;
        dialog.SaveConfig();
    }
    EXPECT_EQ(Owner(config), user);
    EXPECT_EQ(Mode(config), 0700u);
    EXPECT_EQ(Owner(config + "/ORLIXSS.INI"), user);
    EXPECT_EQ(testsupport::ReadKey(config + "/ORLIXSS.INI", "Orlix", "X"), "-3");
}

} // namespace
} // namespace options_test
