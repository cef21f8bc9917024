// The settings file on Windows: the replace that keeps every foreign byte and the old file's
// attributes, the files that are never replaced, the size limit, and where the file lives.

#include <windows.h>

#include "platform/profile/IniFile.h"
#include "platform/profile/UserFolder.h"
#include "platform/rtl/Error.h"
#include "platform/rtl/win32/Wide.h"
#include "support/Privilege.h"
#include "support/ProfileKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadText;
using testsupport::TempFolder;
using testsupport::WriteText;

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(platform::Widen(path).c_str());
}

// The names in the folder: a replace leaves no temporary file behind.
std::vector<std::string> Names(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(platform::Widen(folder.Path())))) {
        names.push_back(platform::Narrow(entry.path().filename().wstring()));
    }
    return names;
}

TEST(WindowsSettingsFile, AWriteChangesOneValueAndKeepsEveryOtherByteAndTheAttributes) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    // What the system's own profile calls would rewrite: blanks around '=', tabs, trailing
    // blanks, blank lines, and LF and lone CR line ends.
    const std::string before = "; mine\r\n[Other]\r\nX = 3\t\r\n\r\n[Orlix]\nX=1  \rSpeed=4\r\n"
                               "\tforeign line\r\n";
    WriteText(path, before);
    ASSERT_TRUE(SetFileAttributesW(platform::Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN));

    ASSERT_TRUE(testsupport::WriteKey(path, "Orlix", "Speed", "9"));
    EXPECT_EQ(ReadText(path), "; mine\r\n[Other]\r\nX = 3\t\r\n\r\n[Orlix]\nX=1  \rSpeed=9\r\n"
                              "\tforeign line\r\n");
    EXPECT_NE(Attributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"ORLIXSS.INI"});
    EXPECT_EQ(testsupport::ReadKey(path, "other", "x"), "3");
}

TEST(WindowsSettingsFile, ANewFileAndItsFoldersAreMadeWithCrlfLineEnds) {
    TempFolder folder;
    const std::string path = folder.Path() + "\\a\\b\\ORLIXSS.INI";
    ASSERT_TRUE(testsupport::WriteKey(path, "Orlix", "X", "2"));
    EXPECT_EQ(ReadText(path), "[Orlix]\r\nX=2\r\n");
    // A file with no line end yet takes the system's too; one with LF keeps its own.
    const std::string note = folder.File("NOTE.INI");
    WriteText(note, "; a note");
    ASSERT_TRUE(testsupport::WriteKey(note, "Orlix", "X", "2"));
    EXPECT_EQ(ReadText(note), "; a note\r\n\r\n[Orlix]\r\nX=2\r\n");
    const std::string lfFile = folder.File("UNIX.INI");
    WriteText(lfFile, "[Orlix]\nX=1\n");
    ASSERT_TRUE(testsupport::WriteKey(lfFile, "Stars", "Fixed", "1"));
    EXPECT_EQ(ReadText(lfFile), "[Orlix]\nX=1\n\n[Stars]\nFixed=1\n");
}

// A process that ended, by its id.
DWORD EndedProcessId() {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = L"cmd.exe /c exit 0";
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
        return 0;
    }
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

// A write killed before its move leaves its temporary file: the next write removes it, but
// never one of a process still running.
TEST(WindowsSettingsFile, AWriteRemovesTheTemporaryFilesOfEndedWrites) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    const DWORD ended = EndedProcessId();
    ASSERT_NE(ended, 0u);
    const std::string stale = folder.File(".ORLIXSS.INI." + std::to_string(ended) + ".0.tmp");
    const std::string running =
        folder.File(".ORLIXSS.INI." + std::to_string(GetCurrentProcessId()) + ".7.tmp");
    const std::string foreign = folder.File(".ORLIXSS.INI.backup.tmp");
    for (const std::string& file : {stale, running, foreign}) {
        WriteText(file, "half a file");
    }
    ASSERT_TRUE(testsupport::WriteKey(path, "Orlix", "X", "1"));
    EXPECT_FALSE(testsupport::Exists(stale));
    EXPECT_TRUE(testsupport::Exists(running));
    EXPECT_TRUE(testsupport::Exists(foreign));
    EXPECT_EQ(ReadText(path), "[Orlix]\r\nX=1\r\n");
}

// A failed write leaves the file as it was, and the save reports it with the file's name.
struct RefusedCase {
    const char* Name;
    std::string Text;       // the file before
    DWORD Attributes;       // set on it
    std::size_t ValueBytes; // of the value written
};

class WindowsRefusedWrite : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WindowsRefusedWrite, LeavesTheFileAsItWasAndRaisesTheUsualError) {
    const RefusedCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, c.Text);
    ASSERT_TRUE(SetFileAttributesW(platform::Widen(path).c_str(), c.Attributes));
    const std::string value(c.ValueBytes, '7');
    platform::IniFile ini(path);
    const platform::ProfileSetting setting{"Orlix", "X", value};
    try {
        ini.WriteValues({&setting, 1});
        ADD_FAILURE() << "the write went through";
    } catch (const platform::EError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to ORLIXSS.INI");
    }
    SetFileAttributesW(platform::Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadText(path), c.Text);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"ORLIXSS.INI"});
}

const std::string kSmall = "[Orlix]\r\nX=1\r\n";
// Whole lines that fill the limit exactly.
const std::string kNearLimit =
    kSmall + std::string(platform::kProfileSizeLimit - kSmall.size() - 2, ';') + "\r\n";

INSTANTIATE_TEST_SUITE_P(Cases, WindowsRefusedWrite,
                         ::testing::Values(RefusedCase{"ReadOnlyFile", kSmall,
                                                       FILE_ATTRIBUTE_READONLY, 1},
                                           RefusedCase{"FileOverTheLimit", kNearLimit + "X=2\r\n",
                                                       FILE_ATTRIBUTE_NORMAL, 1},
                                           RefusedCase{"WriteGrowingPastTheLimit", kNearLimit,
                                                       FILE_ATTRIBUTE_NORMAL, 200}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(WindowsSettingsFile, AReadStopsAtTheLastWholeLineWithinTheLimit) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    // The second key's line crosses the limit: it is not read, the first one is.
    const std::string padded =
        kSmall + std::string(platform::kProfileSizeLimit - kSmall.size() - 3, ';');
    WriteText(path, padded + "\r\nY=5\r\n");
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "X"), "1");
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "Y"), std::nullopt);
}

// A link planted in place of the file is neither written through nor replaced. (Wine's links
// do not show as reparse points: there the case is skipped.)
TEST(WindowsSettingsFile, ALinkInPlaceOfTheFileIsNotWrittenThrough) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    const std::string target = folder.File("elsewhere.txt");
    WriteText(target, "precious\r\n");
    const DWORD attributes =
        CreateSymbolicLinkW(platform::Widen(path).c_str(), platform::Widen(target).c_str(), 0x2)
            ? Attributes(path)
            : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic links here";
    }
    EXPECT_FALSE(testsupport::WriteKey(path, "Orlix", "X", "1"));
    EXPECT_EQ(ReadText(target), "precious\r\n");
    EXPECT_NE(Attributes(path) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

TEST(WindowsSettingsFile, LivesInTheRoamingApplicationDataFolder) {
    const char* roaming = std::getenv("APPDATA");
    ASSERT_NE(roaming, nullptr);
    EXPECT_EQ(platform::UserSettingsFile("ORLIXSS.INI"), std::string(roaming) + "\\ORLIXSS.INI");
}

} // namespace
