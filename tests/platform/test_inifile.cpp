/*
 * Checks how single keys are read from and written to INI files, comparing whole files byte for
 * byte. Three tables drive the parameterized tests: one for reading, one for turning text into
 * integers and one for writing, where each case gives the file before and after. The tests of
 * failing writes then block the write by permissions, an immutable flag or a size limit, and
 * expect the old bytes and no extra file in the folder. The last test goes through the IniFile
 * class, where a failed write raises an error instead of returning false.
 */
#include "platform/profile/IniFile.h"
#include "platform/profile/posix/TrustedPath.h"
#include "platform/rtl/Error.h"
#include "support/ProfileKeys.h"

#include "support/Privilege.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadKey;
using testsupport::ReadText;
using testsupport::TempFolder;
using testsupport::WriteKey;
using testsupport::WriteText;

// ---- reading -------------------------------------------------------------------------------

struct ReadCase {
    const char* name;
    // A std::string rather than a C string, so that a case can hold NUL bytes.
    std::string text;
    const char* section;
    const char* key;
    // nullopt means that the read gives no value at all.
    std::optional<std::string> expected;
};

// The factor 37 is odd, so each run of 256 steps gives every byte value once, and 4096 steps give
// each of them 16 times. Line ends, brackets, equals signs and NUL are thus all in it, and the
// text is the same on every run.
std::string Junk() {
    std::string junk;
    for (int i = 0; i < 4096; ++i) {
        junk.push_back(static_cast<char>((i * 37 + 11) % 256));
    }
    return junk;
}

// The rules behind the less obvious rows: a header without its closing bracket still opens the
// section, a line without an equals sign is passed over, and only the first section of a name is
// searched. A value of 300 characters comes back as its first 255. The byte order mark is skipped
// at the start of the file only; before a later header it keeps that line from being one. The NUL
// row states its length, 17, because the literal would otherwise end at its first NUL byte.
const ReadCase kReadCases[] = {
    {"Plain", "[Orlix]\nX=5\n", "Orlix", "X", "5"},
    {"Crlf", "[Orlix]\r\nX=5\r\nY=6\r\n", "Orlix", "Y", "6"},
    {"NoFinalNewline", "[Orlix]\nX=5", "Orlix", "X", "5"},
    {"CaseOfNames", "[oRLIX]\nx=7\n", "Orlix", "X", "7"},
    {"BlanksAroundNames", "  [ Orlix ]  \n\t X \t=  8 \t\n", "Orlix", "X", "8"},
    {"BlanksInsideValueKept", "[Orlix]\nX= 3 4 \n", "Orlix", "X", "3 4"},
    {"EqualsInValue", "[Orlix]\nX=a=b\n", "Orlix", "X", "a=b"},
    {"EmptyValue", "[Orlix]\nX=\n", "Orlix", "X", ""},
    {"FirstKeyWins", "[Orlix]\nX=1\nx=2\n", "Orlix", "X", "1"},
    {"FirstSectionWins", "[Orlix]\nX=1\n[orlix]\nX=2\n", "Orlix", "X", "1"},
    {"OnlyFirstSectionSearched", "[Orlix]\nY=1\n[Orlix]\nX=2\n", "Orlix", "X", std::nullopt},
    {"KeyOfOtherSection", "[Stars]\nX=1\n[Orlix]\nY=2\n", "Orlix", "X", std::nullopt},
    {"KeyBeforeAnySection", "X=1\n[Orlix]\n", "Orlix", "X", std::nullopt},
    {"CommentIsNoKey", "[Orlix]\n;X=1\n", "Orlix", "X", std::nullopt},
    {"LineWithoutEquals", "[Orlix]\nX\nX=4\n", "Orlix", "X", "4"},
    {"UnclosedHeader", "[Orlix\nX=9\n", "Orlix", "X", "9"},
    {"MissingSection", "[Stars]\nAmount=5\n", "Orlix", "X", std::nullopt},
    {"EmptyFile", "", "Orlix", "X", std::nullopt},
    {"LongValueCut", "[Orlix]\nX=" + std::string(300, '7') + "\n", "Orlix", "X",
     std::string(255, '7')},
    {"NulBytes", std::string("[Orlix]\nY=\0\0\nX=2\n", 17), "Orlix", "X", "2"},
    {"BinaryJunk", Junk(), "Orlix", "X", std::nullopt},
    {"JunkThenSection", Junk() + "\n[Orlix]\nX=3\n", "Orlix", "X", "3"},
    {"ByteOrderMark", "\xEF\xBB\xBF[Orlix]\nX=5\n", "Orlix", "X", "5"},
    {"MarkOnlyAtTheStart", "[Stars]\n\xEF\xBB\xBF[Orlix]\nX=5\n", "Orlix", "X", std::nullopt},
    {"CarriageReturnsAlone", "[Stars]\rAmount=5\r[Orlix]\rX=6\rY=7", "Orlix", "Y", "7"},
    {"CarriageReturnEndsTheSection", "[Orlix]\r[Stars]\rX=6\r", "Orlix", "X", std::nullopt},
    {"MixedLineEnds", "[Orlix]\nX=1\r\nY=2\rZ=3\n", "Orlix", "Z", "3"},
    {"CrThenCrlf", "[Orlix]\nX=8\r\r\n", "Orlix", "X", "8"},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ReadCase.
// Without it a failure would print the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadProfile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadProfile, GivesTheFirstMatchingValue) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, GetParam().text);
    EXPECT_EQ(ReadKey(path, GetParam().section, GetParam().key), GetParam().expected);
}

// gtest takes only letters, digits and underscores in these names and wants each one once, so a
// new row needs a name of its own in that form.
INSTANTIATE_TEST_SUITE_P(Cases, ReadProfile, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second read is given the folder itself as the file. Neither path may raise an error or give
// a value.
TEST(ReadProfileFile, MissingFileOrFolderGivesNothing) {
    TempFolder folder;
    EXPECT_EQ(ReadKey(folder.File("ORLIXSS.INI"), "Orlix", "X"), std::nullopt);
    EXPECT_EQ(ReadKey(folder.Path(), "Orlix", "X"), std::nullopt);
}

// ---- integers ------------------------------------------------------------------------------

struct IntCase {
    const char* text;
    std::int32_t expected; // with default 77; a number beyond 32 bits is out of range
};

// Only text that is a number to its very end is clamped: twenty nines give INT32_MAX, but the same
// digits with an x behind them give the default. Hexadecimal digits are taken as a 32-bit pattern,
// so $FFFFFFFF is -1, while 0x100000000 needs a 33rd bit and is clamped. Spaces may stand before a
// decimal number, but not before 0x, not behind the digits, and a tab is not accepted.
const IntCase kIntCases[] = {
    {"5", 5},
    {"-5", -5},
    {"+5", 5},
    {"   12", 12},
    {"0x5", 5},
    {"0X1f", 31},
    {"$5", 5},
    {"$fF", 255},
    {"-$10", -16},
    {"0", 0},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"2147483648", INT32_MAX},
    {"-2147483649", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"0x100000000", INT32_MAX},
    {"-$100000000", INT32_MIN},
    {"99999999999999999999", INT32_MAX},
    {"-99999999999999999999", INT32_MIN},
    {"99999999999999999999x", 77},
    {"3abc", 77},
    {"5 ", 77},
    {"", 77},
    {"0x", 77},
    {"$", 77},
    {"-", 77},
    {"0x-5", 77},
    {" 0x5", 77},
    {"--5", 77},
    {"yes", 77},
    {"1.5", 77},
    {"\t5", 77},
};

// The quotes make leading and trailing blanks visible, as in "5 ".
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntegerText : public ::testing::TestWithParam<IntCase> {};

// No well-formed text in the table has the value 77, so a result of 77 shows that the default was
// used.
TEST_P(IntegerText, ConvertsOrGivesTheDefault) {
    EXPECT_EQ(platform::StrToIntClamped(GetParam().text, 77), GetParam().expected)
        << '"' << GetParam().text << '"';
}

// The case's number, then its text with the signs spelt out.
std::string IntCaseName(const ::testing::TestParamInfo<IntCase>& info) {
    // The index keeps names apart when different signs turn into the same underscore. The ninth
    // row, -$10, has index 8 and becomes Case8_MinusDollar10.
    std::string name = "Case" + std::to_string(info.index) + "_";
    for (const char* c = info.param.text; *c != '\0'; ++c) {
        const bool plain =
            (*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        // The first branch is a std::string, which makes the whole expression one; the literals in
        // the other branches are converted to it.
        name += plain       ? std::string(1, *c)
                : *c == '-' ? "Minus"
                : *c == '+' ? "Plus"
                : *c == '$' ? "Dollar"
                            : "_";
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, IntegerText, ::testing::ValuesIn(kIntCases), IntCaseName);

// ---- writing -------------------------------------------------------------------------------

struct WriteCase {
    const char* name;
    std::string before; // nullopt-like: "<none>" for no file
    const char* section;
    const char* key;
    const char* value;
    // The whole file, so a changed blank, comment or line end anywhere fails the case.
    std::string after;
};

// A new key goes behind the last key of its section, before the blank lines and comments that
// follow; in a section without keys it goes right below the header, even above a commented-out
// key. A new section is set off by an empty line unless the file holds nothing, or nothing but the
// mark. Replacing a value keeps the blanks around it. Added lines use the file's own line end: in
// the mixed file the new line ends in \n, as its first line does, although the line just before it
// ends in \r.
const WriteCase kWriteCases[] = {
    {"NewFile", "<none>", "Orlix", "X", "1", "[Orlix]\nX=1\n"},
    {"ReplaceKeepsEverythingElse", "; my notes\n[Other]\nX=9\n\n[Orlix]\n  x = 5   \nY=2\n; tail\n",
     "Orlix", "X", "-3", "; my notes\n[Other]\nX=9\n\n[Orlix]\n  x = -3   \nY=2\n; tail\n"},
    {"ReplaceEmptyValue", "[Orlix]\nX=\nY=2\n", "Orlix", "X", "4", "[Orlix]\nX=4\nY=2\n"},
    {"ReplaceInCrlf", "[Orlix]\r\nX=5\r\nY=6\r\n", "Orlix", "Y", "10",
     "[Orlix]\r\nX=5\r\nY=10\r\n"},
    {"AddKeyAfterLastKeyOfSection", "[Orlix]\nX=1\n\n; stars below\n[Stars]\nAmount=5\n", "Orlix",
     "Y", "2", "[Orlix]\nX=1\nY=2\n\n; stars below\n[Stars]\nAmount=5\n"},
    {"AddKeyToEmptySection", "[Orlix]\n[Stars]\n", "Orlix", "X", "1", "[Orlix]\nX=1\n[Stars]\n"},
    {"AddKeyInCrlf", "[Orlix]\r\nX=1\r\n", "Orlix", "Y", "2", "[Orlix]\r\nX=1\r\nY=2\r\n"},
    {"AddKeyAtEndWithoutNewline", "[Orlix]\nX=1", "Orlix", "Y", "2", "[Orlix]\nX=1\nY=2\n"},
    {"AddSectionAtEnd", "[Orlix]\nX=1\n", "Stars", "Amount", "500",
     "[Orlix]\nX=1\n\n[Stars]\nAmount=500\n"},
    {"AddSectionAfterTextWithoutNewline", "; only a note", "Orlix", "X", "1",
     "; only a note\n\n[Orlix]\nX=1\n"},
    {"AddSectionInCrlf", "[Orlix]\r\nX=1\r\n", "Stars", "Fixed", "0",
     "[Orlix]\r\nX=1\r\n\r\n[Stars]\r\nFixed=0\r\n"},
    {"IntoFirstOfDuplicateSections", "[Orlix]\nY=1\n[ORLIX]\nX=2\n", "Orlix", "X", "3",
     "[Orlix]\nY=1\nX=3\n[ORLIX]\nX=2\n"},
    {"FirstOfDuplicateKeys", "[Orlix]\nX=1\nX=2\n", "Orlix", "X", "3", "[Orlix]\nX=3\nX=2\n"},
    {"CommentedKeyLeftAlone", "[Orlix]\n;X=1\n", "Orlix", "X", "2", "[Orlix]\nX=2\n;X=1\n"},
    {"SameValueChangesNothing", "[orlix]\n x=1 ", "Orlix", "X", "1", "[orlix]\n x=1 "},
    {"ReplaceAfterByteOrderMark", "\xEF\xBB\xBF[Orlix]\r\nX=1\r\n", "Orlix", "X", "2",
     "\xEF\xBB\xBF[Orlix]\r\nX=2\r\n"},
    {"AddKeyAfterByteOrderMark", "\xEF\xBB\xBF[Orlix]\n", "Orlix", "Y", "2",
     "\xEF\xBB\xBF[Orlix]\nY=2\n"},
    {"MarkAloneIsAnEmptyFile", "\xEF\xBB\xBF", "Orlix", "X", "1", "\xEF\xBB\xBF[Orlix]\nX=1\n"},
    {"ReplaceInCarriageReturns", "[Orlix]\rX=1\rY=2\r", "Orlix", "X", "3", "[Orlix]\rX=3\rY=2\r"},
    {"AddKeyInCarriageReturns", "[Orlix]\rX=1\r[Stars]\r", "Orlix", "Y", "2",
     "[Orlix]\rX=1\rY=2\r[Stars]\r"},
    {"AddSectionInCarriageReturns", "[Orlix]\rX=1", "Stars", "Fixed", "0",
     "[Orlix]\rX=1\r\r[Stars]\rFixed=0\r"},
    {"MixedLinesKeepTheirEnds", "[Orlix]\nX=1\r\nY=2\r[Stars]\r\n", "Orlix", "Z", "3",
     "[Orlix]\nX=1\r\nY=2\rZ=3\n[Stars]\r\n"},
    {"BinaryJunkKept", std::string("\x01\xff\0zz\n", 6), "Orlix", "X", "1",
     std::string("\x01\xff\0zz\n", 6) + "\n[Orlix]\nX=1\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteProfile : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteProfile, ChangesOnlyTheOneValue) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    // For a case without a file nothing is written here, so WriteKey has to create it.
    if (GetParam().before != "<none>") {
        WriteText(path, GetParam().before);
    }
    ASSERT_TRUE(WriteKey(path, GetParam().section, GetParam().key, GetParam().value));
    EXPECT_EQ(ReadText(path), GetParam().after);
    EXPECT_EQ(ReadKey(path, GetParam().section, GetParam().key), GetParam().value);
    // Only the INI file may be in the folder, so a temporary file left after a successful write
    // fails the case.
    EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"ORLIXSS.INI"});
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteProfile, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of these would be read back as something else. The line break in the value would open a
// section Evil, the key X=Y would be read as X with the value Y=1, the bracket would close the
// header early, and a leading semicolon would turn the key into a comment.
TEST(WriteProfileFile, RefusesWhatWouldBreakALine) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, "[Orlix]\nX=1\n");
    EXPECT_FALSE(WriteKey(path, "Orlix", "X", "1\n[Evil]"));
    EXPECT_FALSE(WriteKey(path, "Orlix", "X=Y", "1"));
    EXPECT_FALSE(WriteKey(path, "Or]lix", "X", "1"));
    EXPECT_FALSE(WriteKey(path, "Orlix", "", "1"));
    EXPECT_FALSE(WriteKey(path, "Orlix", ";X", "1"));
    EXPECT_EQ(ReadText(path), "[Orlix]\nX=1\n");
}

// Both a and b are missing, so more than one level of folders has to be made.
TEST(WriteProfileFile, CreatesTheFolder) {
    TempFolder folder;
    const std::string path = folder.Path() + "/a/b/ORLIXSS.INI";
    ASSERT_TRUE(WriteKey(path, "Stars", "Amount", "500"));
    EXPECT_EQ(ReadText(path), "[Stars]\nAmount=500\n");
}

// Putting a new file in the place of the given path would turn the link into a plain file, and the
// new file would have default permissions. The write has to follow the link and carry the mode
// over.
TEST(WriteProfileFile, KeepsPermissionsAndLinks) {
    TempFolder folder;
    const std::string real = folder.File("real.ini");
    const std::string link = folder.File("ORLIXSS.INI");
    WriteText(real, "[Orlix]\nX=1\n");
    // 0640 is not what a new file gets under the common umask 022, which would be 0644, so a mode
    // that was not carried over shows.
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative, so it has to be resolved from the folder of the link and not from
    // the working directory.
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);

    ASSERT_TRUE(WriteKey(link, "Orlix", "X", "2"));

    struct stat st {};
    // lstat looks at the link itself; the stat below follows it to the file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(real), "[Orlix]\nX=2\n");
}

// A new file starts from 0666, and the umask 027 takes away the group's write bit and all bits of
// the others: 0666 & ~027 = 0640.
TEST(WriteProfileFile, NewFileFollowsTheUmask) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    // The umask belongs to the whole process. The result is kept in a variable so that the old
    // mask is back before an ASSERT can leave the test.
    const mode_t old = ::umask(027);
    const bool written = WriteKey(path, "Orlix", "X", "1");
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// ---- failing writes ------------------------------------------------------------------------

constexpr const char* kOriginal = "[Orlix]\nX=1\n; keep me\n";

// Fits only tests that wrote kOriginal as the one file in the folder. The listing catches a
// temporary file that a failed write left behind.
void ExpectUntouched(const TempFolder& folder, const std::string& path) {
    EXPECT_EQ(ReadText(path), kOriginal);
    EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"ORLIXSS.INI"});
}

TEST(FailingWrite, WriteProtectedFileForThisUser) {
    // Also when running as root: the user's write protection is honoured.
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(platform::WriteProtectedAt(AT_FDCWD, path.c_str(), 0));
    EXPECT_FALSE(WriteKey(path, "Orlix", "X", "2"));
    // This write would add a section instead of replacing a value; the protection has to stop
    // both.
    EXPECT_FALSE(WriteKey(path, "Stars", "Amount", "500"));
    ExpectUntouched(folder, path);
}

TEST(FailingWrite, WriteBitsOfOwnerGroupAndOthers) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    // Owned by us: only the owner's bit counts.
    ASSERT_EQ(::chmod(path.c_str(), 0466), 0);
    // In 0466 the owner may only read while group and others may write, so looking at any write
    // bit at all would give the wrong answer.
    EXPECT_TRUE(platform::WriteProtectedAt(AT_FDCWD, path.c_str(), 0));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(platform::WriteProtectedAt(AT_FDCWD, path.c_str(), 0));
    // Giving a file to another user takes root, so the rest is left out for other users.
    if (::geteuid() == 0) {
        // Owned by someone else, group not ours: the others' bit counts.
        ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        // With 0664 the owner and the group may write, but this process is neither, and the
        // others' 4 has no write bit.
        EXPECT_TRUE(platform::WriteProtectedAt(AT_FDCWD, path.c_str(), 0));
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        EXPECT_FALSE(platform::WriteProtectedAt(AT_FDCWD, path.c_str(), 0));
    }
}

TEST(FailingWrite, OrdinaryUserWritesTheirOwnFile) {
    // The control case for the tests below: the ordinary user's own file in their own folder.
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    // The folder has to be the user's as well, because the write makes its temporary file there.
    // The -1 leaves the group as it is.
    ASSERT_EQ(::chown(folder.Path().c_str(), testsupport::OrdinaryUid(), -1), 0);
    ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), -1), 0);
    bool written = false;
    {
        testsupport::AsOrdinaryUser user;
        written = WriteKey(path, "Orlix", "X", "2");
    }
    // The result is checked outside the block, after the AsOrdinaryUser object has been destroyed.
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadText(path), "[Orlix]\nX=2\n; keep me\n");
}

TEST(FailingWrite, WriteProtectedFileAsOrdinaryUser) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    // The folder is the user's own, so only the file's protection stands in the way.
    ASSERT_EQ(::chown(folder.Path().c_str(), testsupport::OrdinaryUid(), -1), 0);
    ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), -1), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Starts as true, the wrong answer for this test, so only a refusal by WriteKey can make it
    // pass.
    bool written = true;
    {
        testsupport::AsOrdinaryUser user;
        written = WriteKey(path, "Orlix", "X", "2");
    }
    EXPECT_FALSE(written);
    ExpectUntouched(folder, path);
}

// Root is not held back by the kernel's check of the folder's mode, so when the test runs as root
// the refusal has to come from WriteKey itself.
TEST(FailingWrite, UnwritableFolder) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    EXPECT_FALSE(WriteKey(path, "Orlix", "X", "2"));
    // Creating a file is refused like replacing one, and the listing below shows that NEW.INI did
    // not appear.
    EXPECT_FALSE(WriteKey(folder.File("NEW.INI"), "Orlix", "X", "2"));
    ExpectUntouched(folder, path);
}

TEST(FailingWrite, UnwritableFolderAsOrdinaryUser) {
    // The file is the user's and writable, but the kernel refuses the temporary file beside
    // it in a folder the user may not write.
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Without root the folder belongs to the user who runs the test, so its write bit has to be
    // taken away.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    }
    bool written = true;
    bool created = true;
    {
        testsupport::AsOrdinaryUser user;
        written = WriteKey(path, "Orlix", "X", "2");
        // Here the missing folder sub would have to be made first. The listing below would show it
        // if it had been.
        created = WriteKey(folder.Path() + "/sub/NEW.INI", "Orlix", "X", "2");
    }
    EXPECT_FALSE(written);
    EXPECT_FALSE(created);
    ExpectUntouched(folder, path);
}

// An immutable file cannot be written, deleted or replaced by a rename, not even by root and
// although the folder is writable.
TEST(FailingWrite, ImmutableFile) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The flags are read first and changed in a copy, so that flags still holds the old value for
    // taking the immutable bit away again. If reading them fails, nothing is set.
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && [&] {
        int immutable = flags | FS_IMMUTABLE_FL;
        return ::ioctl(fd, FS_IOC_SETFLAGS, &immutable) == 0;
    }();
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "the file system or the user cannot make a file immutable here";
    }
    const bool written = WriteKey(path, "Orlix", "X", "2");
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    // Checked only after the flag is gone, since a file that is still immutable could not be
    // deleted with its folder.
    EXPECT_FALSE(written);
    ExpectUntouched(folder, path);
}

TEST(FailingWrite, NoTruncatedFileWhenTheDiskRefusesMore) {
    // A file-size limit below the new file's size makes the kernel refuse part of the write,
    // as a full disk would.
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    std::string original = kOriginal;
    // The lines add about 42 KB, some ten times the limit of 4096 bytes set below, so a new copy
    // of the file cannot fit. The original is written before the limit is in force.
    for (int i = 0; i < 2000; ++i) {
        original += "Filler" + std::to_string(i) + "=0123456789\n";
    }
    WriteText(path, original);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit without
    // special rights.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. With the signal ignored, the write that goes past the
    // limit fails with an error that WriteKey can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteKey(path, "Orlix", "X", "2");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadText(path), original);
    EXPECT_EQ(testsupport::FolderEntries(folder.Path()), std::vector<std::string>{"ORLIXSS.INI"});
}

// Mode 0200 lets the user write the file but not read it. Its other lines cannot be carried into a
// new file, so the write has to fail rather than replace them with the one new key.
TEST(FailingWrite, UnreadableFileIsNotReplaced) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, kOriginal);
    ASSERT_EQ(::chown(folder.Path().c_str(), testsupport::OrdinaryUid(), -1), 0);
    ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), -1), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    bool written = true;
    {
        testsupport::AsOrdinaryUser user;
        written = WriteKey(path, "Orlix", "X", "2");
    }
    EXPECT_FALSE(written);
    ::chmod(path.c_str(), 0644);
    ExpectUntouched(folder, path);
}

// ---- the INI-file class --------------------------------------------------------------------

TEST(IniFileClass, ReadsAndWritesManyAndRaisesOnAFailedWrite) {
    TempFolder folder;
    const std::string path = folder.File("ORLIXSS.INI");
    WriteText(path, "[Stars]\nAmount=0x20\nEnabled=-1\nFixed=yes\n");
    platform::IniFile ini(path);
    // Each entry names a section and a key and has room for the value, which ReadValues fills in
    // place. The second entry differs from the file in case only and still matches; the third
    // stays empty.
    platform::ProfileEntry entries[] = {
        {"Stars", "Amount", {}}, {"stars", "FIXED", {}}, {"Stars", "Missing", {}}};
    ini.ReadValues(entries);
    // The value is the text as it stands in the file; nothing turns 0x20 into 32 here.
    EXPECT_EQ(entries[0].value, "0x20");
    EXPECT_EQ(entries[1].value, "yes");
    EXPECT_EQ(entries[2].value, std::nullopt);

    const platform::ProfileSetting settings[] = {{"Stars", "Amount", "-7"},
                                                 {"Stars", "Fixed", "1"}};
    ini.WriteValues(settings);
    // Both settings came in through one call, and Enabled, which was not among them, kept its
    // line.
    EXPECT_EQ(ReadText(path), "[Stars]\nAmount=-7\nEnabled=-1\nFixed=1\n");

    // The message names the file without its folder.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const platform::ProfileSetting unset[] = {{"Stars", "Fixed", "0"}};
    try {
        ini.WriteValues(unset);
        // Reached only when WriteValues returns normally, which would hide the failed save from
        // the caller.
        ADD_FAILURE() << "no error raised";
    } catch (const platform::EError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to ORLIXSS.INI");
    }
    EXPECT_EQ(ReadText(path), "[Stars]\nAmount=-7\nEnabled=-1\nFixed=1\n");
}

} // namespace
