// The settings file at the dialog's level against hostile files and stripped environments.

#include "ConfFixture.h"

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"
#include "support/ScopedVariable.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace options_test {
namespace {

// ---- files the save must not touch ---------------------------------------------------------

struct HostileCase {
    // Also the suffix of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    // Makes the settings file at path; false when this user cannot.
    std::function<bool(const testsupport::TempFolder&, const std::string& path)> make;
    // What the controls show after the load. A file that the save refuses may still be read, so
    // this is not always the factory set.
    Settings loaded;
};

// The first two lines take 12 bytes, so the text is 12 bytes over the limit. The key stands at the
// very start, where the load still finds it although the save refuses the file.
const std::string kLongFile = "[Orlix]\nX=4\n" + std::string(platform::kProfileSizeLimit, '\n');

// Opening a FIFO for reading normally waits for a writer, so a load that did not check the kind of
// file would hang the test. In the link case lchown changes the owner of the link itself, not of
// its target, and a group of -1 leaves the group as it is.
const HostileCase kHostileCases[] = {
    {"Fifo",
     [](const auto&, const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; },
     {}},
    {"LongerThanTheLimit",
     [](const auto&, const std::string& path) {
         testsupport::WriteText(path, kLongFile);
         return true;
     },
     {.X = 4}},
    {"AnotherUsersLinkToRootsFile",
     [](const testsupport::TempFolder& folder, const std::string& path) {
         const std::string target = folder.File("roots.ini");
         testsupport::WriteText(target, "[Orlix]\nX=7\n");
         // The check for root comes first, so an ordinary user gets false without a link being
         // made, and the test is skipped.
         return ::geteuid() == 0 && ::symlink(target.c_str(), path.c_str()) == 0 &&
                ::lchown(path.c_str(), testsupport::OrdinaryUid(), static_cast<gid_t>(-1)) == 0;
     },
     {.X = 7}},
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileSettings : public ConfTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileSettings, LoadsWhatCanBeReadAndRefusesTheSave) {
    // The file is made here and not in the table because the folder and the path exist only while
    // a test runs.
    if (!GetParam().make(Folder(), IniPath())) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    // Uses lstat so that a link is examined itself. With stat, a link replaced by a regular file
    // could go unnoticed.
    struct stat before {};
    ASSERT_EQ(::lstat(IniPath().c_str(), &before), 0);
    // A FIFO has no stored text, and reading it here would wait for a writer, so its contents are
    // left out of the comparison.
    const std::string contents = S_ISFIFO(before.st_mode) ? "" : IniText();
    options::TConfig& config = CreateForms(false);
    EXPECT_EQ(ControlValues(config), GetParam().loaded);
    config.XBar->SetPosition(-5);
    ExpectWriteError(config);
    struct stat after {};
    ASSERT_EQ(::lstat(IniPath().c_str(), &after), 0);
    // The same inode shows that the file was not replaced by a new one under the old name. The
    // mode compared next includes the type bits, so a link must still be a link and a FIFO a FIFO.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!S_ISFIFO(after.st_mode)) {
        EXPECT_EQ(IniText(), contents);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSettings, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfTest, ByteOrderMarkIsKeptAndTheSectionFound) {
    WriteIni("\xEF\xBB\xBF[Orlix]\r\nX=3\r\n");
    options::TConfig& config = CreateForms(false);
    EXPECT_EQ(config.XBar->Position(), 3);
    config.SaveConfig();
    // The three mark bytes stay in front, and the X line is not repeated, which shows that its
    // section was recognised behind them. The added lines and the new section take the file's
    // CRLF.
    EXPECT_EQ(IniText(),
              "\xEF\xBB\xBF[Orlix]\r\nX=3\r\nY=1\r\nZ=1\r\n\r\n[Stars]\r\nStarSpeed=1\r\n"
              "Amount=500\r\nEnabled=0\r\nFixed=0\r\nBackwards=0\r\nRotation=0\r\n");
}

// ---- one read per load ---------------------------------------------------------------------

class OneRead : public ConfTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OneRead, OfTheFilePerLoadInEitherMode) {
    WriteIni("[Orlix]\nX=2\n[Stars]\nAmount=800\n");
    // Non-blocking, so that the loop below ends when the queue is empty. A blocking read would
    // wait there for an event that never comes.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Reads, not opens: the kind of the file is checked through a descriptor that some kernels
    // report as an open too. An open between two reads keeps inotify from merging them.
    ASSERT_GE(::inotify_add_watch(watch, IniPath().c_str(), IN_OPEN | IN_ACCESS), 0);
    const bool saverMode = GetParam();
    if (saverMode) {
        platform::CreateForm(display::Form1);
        platform::CreateForm(options::Config);
    } else {
        CreateForms();
    }
    int reads = 0;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            reads += (event->mask & IN_ACCESS) != 0;
            // Events vary in length: a fixed header is followed by len bytes of name, so the next
            // one starts after both.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // With a single read the nine values come from one state of the file. Reading key by key could
    // mix two states if another program saved in between.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(options::Config->XBar->Position(), 2);
    EXPECT_EQ(options::Config->StarBar->Position(), 800);
}

INSTANTIATE_TEST_SUITE_P(Modes, OneRead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Saver" : "Options"; });

// ---- environments --------------------------------------------------------------------------

using testsupport::ScopedVariable;

struct EnvironmentCase {
    const char* name;
    // An empty optional means that the variable is not set at all, which is a different case from
    // one set to an empty text.
    std::optional<std::string> configHome; // "@" stands for the test's folder
    std::optional<std::string> home;
    std::string expected; // "@" the test's folder, "~" the user database's home folder
};

// A relative path in either variable is passed over: XDG_CONFIG_HOME gives way to HOME, and HOME
// to the user database. The last case needs the path kept byte for byte, since a detour through
// Unicode text would replace the invalid bytes.
const EnvironmentCase kEnvironmentCases[] = {
    {"ConfigHome", "@/config", "@/home", "@/config/ORLIXSS.INI"},
    {"NoConfigHome", std::nullopt, "@/home", "@/home/.config/ORLIXSS.INI"},
    {"EmptyConfigHome", "", "@/home", "@/home/.config/ORLIXSS.INI"},
    {"RelativeConfigHomeIgnored", "config", "@/home", "@/home/.config/ORLIXSS.INI"},
    {"NeitherVariable", std::nullopt, std::nullopt, "~/.config/ORLIXSS.INI"},
    {"RelativeHome", std::nullopt, "home", "~/.config/ORLIXSS.INI"},
    {"BytesThatAreNotUtf8", "@/c\xEF\xBB\xE9\xFF", "@/home", "@/c\xEF\xBB\xE9\xFF/ORLIXSS.INI"},
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

// Replaces a marker in first position and leaves other text alone: with the folder /tmp/t,
// "@/config" becomes "/tmp/t/config", while "config" stays relative.
std::string Filled(std::string text, const std::string& folder) {
    if (text.starts_with("@")) {
        text = folder + text.substr(1);
    } else if (text.starts_with("~")) {
        const passwd* user = ::getpwuid(::getuid());
        text = std::string(user != nullptr ? user->pw_dir : "") + text.substr(1);
    }
    return text;
}

std::optional<std::string> Filled(const std::optional<std::string>& text,
                                  const std::string& folder) {
    return text ? std::optional(Filled(*text, folder)) : std::nullopt;
}

class SettingsEnvironment : public ConfTest,
                            public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(SettingsEnvironment, SaverAndDialogFindTheSameFile) {
    const EnvironmentCase& c = GetParam();
    const std::string folder = Folder().Path();
    // Both objects must live to the end of the test, because the path is worked out from the
    // environment again when the forms are created and when they save.
    const ScopedVariable configHome("XDG_CONFIG_HOME", Filled(c.configHome, folder));
    const ScopedVariable home("HOME", Filled(c.home, folder));
    const std::string expected = Filled(c.expected, folder);
    EXPECT_EQ(options::SettingsFilePath(), expected);
    if (!expected.starts_with(folder)) {
        return; // the real home: not written by a test
    }
    // Saved by the dialog, found by the saver's load, and nowhere else.
    options::TConfig& config = CreateForms(false);
    // Differs from the factory value 1, so a saver that looked in another place and found no file
    // would be noticed.
    config.XBar->SetPosition(-7);
    config.SaveConfig();
    EXPECT_EQ(testsupport::ReadKey(expected, "Orlix", "X"), "-7");
    // Removes the dialog and its main form, so that the saver's forms start afresh and take -7
    // from the file.
    delete options::Config;
    options::Config = nullptr;
    platform::SetMainForm(nullptr);
    platform::CreateForm(display::Form1);
    platform::CreateForm(options::Config);
    EXPECT_EQ(options::Config->XBar->Position(), -7);
    // The test makes no folders itself, so the one entry is what the save created: "config" or
    // "home", for example, but not both.
    const std::vector<std::string> entries = testsupport::FolderEntries(folder);
    EXPECT_EQ(entries.size(), 1u) << "a second folder was made beside the intended one";
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsEnvironment, ::testing::ValuesIn(kEnvironmentCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace options_test
