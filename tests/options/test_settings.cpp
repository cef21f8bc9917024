// The nine settings between the settings file and the dialog's controls.
#include "ConfFixture.h"

#include "platform/profile/IniFile.h"
#include "support/ProfileKeys.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace options_test {
namespace {

// ---- loading -------------------------------------------------------------------------------

struct LoadCase {
    // It becomes the last part of the test's name, so it must be unique within the table and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::string text; // "<none>": no file
    // What the controls must show after the load. A designated initialiser names just the settings
    // that differ from the factory values, so {} means that nothing was taken from the file.
    Settings expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. A case then
// appears by its name, not as a dump of its members.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// Repeats a 23-byte block until the text reaches ten million bytes, which takes 434783 rounds and
// gives 10000009 bytes. The keys are spelled like the real ones but stand in a foreign section, so
// a load that ignored sections would show X=5 or Amount=900 in place of the factory values.
std::string TenMegabytes() {
    std::string text;
    text.reserve(10'500'000);
    while (text.size() < 10'000'000) {
        text += "[Other]\nX=5\nAmount=900\n";
    }
    return text;
}

std::string BinaryJunk() {
    std::string junk;
    for (int i = 0; i < 65536; ++i) {
        // The formula makes the bytes look irregular yet the same on each run: 7, 138, 18 and so
        // on. Because 251 is prime, any 251 bytes in a row hold each value from 0 to 250 once, so
        // null bytes, line ends, brackets and equals signs all occur.
        junk.push_back(static_cast<char>((i * 131 + 7) % 251));
    }
    return junk;
}

// A number outside its range moves to the nearer end (Amount=5000 gives 999), while text that is
// no number leaves the factory value (X=3abc gives 1). Rotation is the exception: a value outside
// its list becomes -1. The two long values pin the cut at 255 characters: 254 zeros and a 5 still
// read as 5, but with 255 zeros the 5 falls off and 0 remains.
const LoadCase kLoadCases[] = {
    {"NoFile", "<none>", {}},
    {"EmptyFile", "", {}},
    {"AllNine",
     "[Orlix]\nX=-2\nY=3\nZ=0\n[Stars]\nStarSpeed=7\nAmount=650\nEnabled=1\nFixed=1\n"
     "Backwards=1\nRotation=2\n",
     {.X = -2,
      .Y = 3,
      .Z = 0,
      .StarSpeed = 7,
      .Amount = 650,
      .Enabled = true,
      .Fixed = true,
      .Backwards = true,
      .Rotation = 2}},
    {"Crlf",
     "[Orlix]\r\nX=4\r\n[Stars]\r\nAmount=300\r\nEnabled=1\r\nRotation=1\r\n",
     {.X = 4, .Amount = 300, .Enabled = true, .Rotation = 1}},
    {"AmountAboveRange", "[Stars]\nAmount=5000\n", {.Amount = 999}},
    {"AmountBelowRange", "[Stars]\nAmount=10\n", {.Amount = 200}},
    {"XBelowRange", "[Orlix]\nX=-50\n", {.X = -10}},
    {"StarSpeedZero", "[Stars]\nStarSpeed=0\n", {.StarSpeed = 1}},
    {"HexWithPrefix", "[Orlix]\nX=0x5\n", {.X = 5}},
    {"HexWithDollar", "[Orlix]\nX=$5\n", {.X = 5}},
    // The whole number is clamped: no 16-bit wrap, and beyond 32 bits is out of range too.
    {"SixteenBitsWholeClamped", "[Orlix]\nX=65536\n", {.X = 10}},
    {"FortyThousandClamped", "[Orlix]\nX=40000\n", {.X = 10}},
    {"AllSixteenBitsSetClamped", "[Orlix]\nX=65535\n", {.X = 10}},
    {"LargestIntegerClamped", "[Orlix]\nX=2147483647\n", {.X = 10}},
    {"FarBelowRange", "[Orlix]\nX=-70000\n", {.X = -10}},
    {"BeyondAnyIntegerNegative", "[Orlix]\nX=-99999999999999999999\n", {.X = -10}},
    {"TrailingLetters", "[Orlix]\nX=3abc\n", {}},
    {"EmptyValue", "[Orlix]\nX=\n", {}},
    {"PrefixAlone", "[Orlix]\nX=0x\n", {}},
    {"BeyondThirtyTwoBits", "[Orlix]\nX=4294967301\n", {.X = 10}},
    {"AmountBeyondAnyInteger", "[Stars]\nAmount=99999999999999999999\n", {.Amount = 999}},
    {"EnabledTwo", "[Stars]\nEnabled=2\n", {.Enabled = true}},
    {"EnabledMinusOne", "[Stars]\nEnabled=-1\n", {.Enabled = true}},
    {"EnabledHex", "[Stars]\nEnabled=0x10\n", {.Enabled = true}},
    {"EnabledAboveSixteenBits", "[Stars]\nEnabled=65536\n", {.Enabled = true}},
    {"EnabledBeyondAnyInteger", "[Stars]\nEnabled=99999999999\n", {.Enabled = true}},
    {"EnabledYes", "[Stars]\nEnabled=yes\n", {}},
    {"EnabledZero", "[Stars]\nEnabled=0\n", {}},
    {"EnabledEmpty", "[Stars]\nEnabled=\n", {}},
    {"FixedWithoutStars", "[Stars]\nFixed=1\n", {.Fixed = true}},
    {"RotationOutOfList", "[Stars]\nRotation=3\n", {.Rotation = -1}},
    {"RotationNegative", "[Stars]\nRotation=-1\n", {.Rotation = -1}},
    {"RotationBeyondSixteenBits", "[Stars]\nRotation=65538\n", {.Rotation = -1}},
    {"DuplicateSectionsAndKeys",
     "[Orlix]\nX=2\nX=3\n[Orlix]\nX=4\nY=5\n",
     {.X = 2}}, // first section, first key; Y only in the second section
    {"OddSpacingAndCase",
     "  [ sTaRs ]  \n\t aMoUnT\t=  700  \n  [ORLIX]\nz =-3\n",
     {.Z = -3, .Amount = 700}},
    {"LongestValue", "[Orlix]\nX=" + std::string(254, '0') + "5\n", {.X = 5}},
    {"ValueBeyond255Cut", "[Orlix]\nX=" + std::string(255, '0') + "5\n", {.X = 0}},
    {"TenMegabytes", TenMegabytes(), {}},
    {"BinaryJunk", BinaryJunk(), {}},
};

class LoadConfig : public ConfTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadConfig, PutsTheFileIntoTheControls) {
    // A marker is needed because an empty text is a case of its own: EmptyFile must exist on disk,
    // NoFile must not.
    if (GetParam().text != "<none>") {
        WriteIni(GetParam().text);
    }
    // The file has to be in place before this call, since creating the forms is what loads it.
    options::TConfig& config = CreateForms(false);
    EXPECT_EQ(ControlValues(config), GetParam().expected);
    ExpectEnablingRule(config);
    // Loading never writes.
    EXPECT_EQ(IniExists(), GetParam().text != "<none>");
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadConfig, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the saver's reads ---------------------------------------------------------------------

// Each of the saver's reads with the setting it must give; a box reads as 0 or 1.
struct SaverRead {
    options::Control Setting;
    // A plain function pointer is enough because the lambdas in the table capture nothing. The
    // settings object is passed in at the call.
    int (*Read)(const display::SaverSettings&);
};
const SaverRead kSaverReads[] = {
    {options::Control::XBar, [](const display::SaverSettings& s) { return s.XSpeed(); }},
    {options::Control::YBar, [](const display::SaverSettings& s) { return s.YSpeed(); }},
    {options::Control::ZBar, [](const display::SaverSettings& s) { return s.ZSpeed(); }},
    {options::Control::SpeedBar, [](const display::SaverSettings& s) { return s.StarSpeed(); }},
    {options::Control::StarBar, [](const display::SaverSettings& s) { return s.StarAmount(); }},
    {options::Control::StarBox,
     [](const display::SaverSettings& s) { return s.StarsEnabled() ? 1 : 0; }},
    {options::Control::FixedBox,
     [](const display::SaverSettings& s) { return s.StarsFixed() ? 1 : 0; }},
    {options::Control::BackBox,
     [](const display::SaverSettings& s) { return s.StarsBackwards() ? 1 : 0; }},
    {options::Control::RotBox, [](const display::SaverSettings& s) { return s.StarRotation(); }},
};

// display/ cannot read the settings table, so its nine reads are checked against it: with one
// setting at its maximum and the rest at their factory values, only that setting's read moves,
// and every setting has a read.
TEST_F(ConfTest, EachSaverReadGivesItsOwnSetting) {
    options::TConfig& config = CreateForms(false);
    // The reads below go through this pointer, so it must lead to the dialog whose controls the
    // loop moves. The test stops here otherwise, as the loop dereferences it.
    ASSERT_EQ(display::Settings, &config);
    // Equal sizes, together with the count of one read per setting at the end of each round, make
    // the match one to one.
    ASSERT_EQ(std::size(kSaverReads), options::kSettings.size());
    for (const options::SettingRow& moved : options::kSettings) {
        // Puts back the factory values in each round, so that the maximum set in the round before
        // does not linger and upset the expected values.
        config.DefaultBtnClick();
        config.SetControlValue(moved.Holder, moved.Maximum);
        int reads = 0;
        for (const SaverRead& read : kSaverReads) {
            const options::SettingRow& row = options::SettingOf(read.Setting);
            // Rows are compared by address, which relies on SettingOf returning a reference into
            // kSettings and not a copy. With X moved, for example, XSpeed must give X's maximum
            // while YSpeed still gives 1, so two swapped reads fail in both of their rounds.
            const int expected = &row == &moved ? moved.Maximum : row.Default;
            EXPECT_EQ(read.Read(*display::Settings), expected)
                << row.Key << " with " << moved.Key << " at " << moved.Maximum;
            reads += &row == &moved ? 1 : 0;
        }
        // Zero would mean that the setting has no entry in kSaverReads, two that it is listed
        // twice.
        EXPECT_EQ(reads, 1) << moved.Section << "." << moved.Key;
    }
}

TEST_F(ConfTest, RotationOutOfListShowsNothing) {
    WriteIni("[Stars]\nRotation=3\n");
    options::TConfig& config = CreateForms(false);
    // The box has to be left without a selection. Falling back to the first entry would show a
    // rotation the file does not ask for.
    EXPECT_EQ(config.RotBox->ItemIndex(), -1);
    EXPECT_TRUE(config.RotBox->Text().empty());
}

TEST_F(ConfTest, SettingsFileIsInTheConfigurationFolder) {
    EXPECT_EQ(options::SettingsFilePath(), IniPath());
    // The path is held outside any form, so it can be changed and asked for without creating the
    // dialog.
    options::SetSettingsFilePath(Folder().File("elsewhere.ini"));
    EXPECT_EQ(options::SettingsFilePath(), Folder().File("elsewhere.ini"));
    options::SetSettingsFilePath("");
    EXPECT_EQ(options::SettingsFilePath(), IniPath());
}

TEST_F(ConfTest, ExplicitSettingsFileIsLoadedAndSaved) {
    // The test does not make the folder "other" itself. The save has to succeed at this path and
    // leave nothing at the usual place.
    const std::string path = Folder().File("other/mine.ini");
    options::SetSettingsFilePath(path);
    options::TConfig& config = CreateForms(false);
    config.XBar->SetPosition(-4);
    config.SaveConfig();
    EXPECT_FALSE(IniExists());
    EXPECT_EQ(testsupport::ReadKey(path, "Orlix", "X"), "-4");
    // Ends the override, which is not tied to the lifetime of the dialog.
    options::SetSettingsFilePath("");
}

// ---- saving --------------------------------------------------------------------------------

constexpr const char* kFactoryFile = "[Orlix]\nX=1\nY=1\nZ=1\n\n[Stars]\nStarSpeed=1\nAmount=500\n"
                                     "Enabled=0\nFixed=0\nBackwards=0\nRotation=0\n";

TEST_F(ConfTest, SavingTheFactoryValuesCreatesTheFileInOrder) {
    options::TConfig& config = CreateForms(false);
    config.SaveConfig();
    // Comparing the whole text pins the order of the sections and keys, the blank line between the
    // sections and the final line end, none of which a key-by-key check would notice.
    EXPECT_EQ(IniText(), kFactoryFile);
}

TEST_F(ConfTest, SavingCreatesTheConfigurationFolder) {
    // The variable must be set before the forms are created and the file is saved. The test makes
    // neither "home" nor ".config", so the save has to create both levels.
    const std::string home = Folder().File("home/.config");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home));
    options::TConfig& config = CreateForms(false);
    config.SaveConfig();
    EXPECT_EQ(testsupport::ReadText(home + "/ORLIXSS.INI"), kFactoryFile);
}

TEST_F(ConfTest, SavedValuesLoadAgain) {
    options::TConfig& config = CreateForms(false);
    // The values sit at the ends of their ranges where possible and differ from the factory
    // values, except for Fixed. Its box is not touched below and must come back as false.
    const Settings edited{.X = -10,
                          .Y = 10,
                          .Z = 0,
                          .StarSpeed = 10,
                          .Amount = 999,
                          .Enabled = true,
                          .Fixed = false,
                          .Backwards = true,
                          .Rotation = 1};
    config.XBar->SetPosition(edited.X);
    config.YBar->SetPosition(edited.Y);
    config.ZBar->SetPosition(edited.Z);
    config.SpeedBar->SetPosition(edited.StarSpeed);
    config.StarBar->SetPosition(edited.Amount);
    config.StarBox->SetChecked(edited.Enabled);
    config.BackBox->SetChecked(edited.Backwards);
    config.RotBox->SetItemIndex(edited.Rotation);
    config.SaveConfig();
    // The text is checked before it is loaded again. A mistake made alike in saving and loading
    // would otherwise cancel out and pass the comparison at the end.
    EXPECT_EQ(IniText(), "[Orlix]\nX=-10\nY=10\nZ=0\n\n[Stars]\nStarSpeed=10\nAmount=999\n"
                         "Enabled=1\nFixed=0\nBackwards=1\nRotation=1\n");

    // The first dialog has to go, and both global pointers with it, before CreateForms builds a
    // second one. The values compared below can then come from the file alone, not from controls
    // that still hold them.
    delete options::Config;
    options::Config = nullptr;
    platform::SetMainForm(nullptr);
    EXPECT_EQ(ControlValues(CreateForms(false)), edited);
}

TEST_F(ConfTest, NoRotationSelectedIsSavedAsMinusOne) {
    // Loading turns 3 into no selection, and the save writes that state, not the old number. A
    // later load of -1 gives no selection again, so the value is stable.
    WriteIni("[Stars]\nRotation=3\n");
    CreateForms(false).SaveConfig();
    EXPECT_EQ(testsupport::ReadKey(IniPath(), "Stars", "Rotation"), "-1");
}

TEST_F(ConfTest, SavingKeepsEveryOtherByte) {
    const std::string before = "; settings of my screen savers\r\n"
                               "[Other Saver]\r\n"
                               "X=77\r\n"
                               "\r\n"
                               "[ORLIX]\r\n"
                               "  z =  50 \r\n"
                               "; a remark\r\n"
                               "Custom=keep\r\n"
                               "x=3\r\n"
                               "\r\n"
                               "[stars]\r\n"
                               "AMOUNT=0x300\r\n"
                               "Rotation=2\r\n"
                               "Unknown = what ever\r\n";
    WriteIni(before);
    options::TConfig& config = CreateForms(false);
    config.SaveConfig();
    // Changed values are replaced in place with the spacing around them kept: 50 is clamped to 10,
    // and 0x300 is written in decimal as 768. Missing keys go to the end of their section, Y
    // before the blank line that follows it, and use the file's own CRLF. Section and key names
    // match in any case and keep their spelling, and X in the foreign section stays 77.
    EXPECT_EQ(IniText(), "; settings of my screen savers\r\n"
                         "[Other Saver]\r\n"
                         "X=77\r\n"
                         "\r\n"
                         "[ORLIX]\r\n"
                         "  z =  10 \r\n"
                         "; a remark\r\n"
                         "Custom=keep\r\n"
                         "x=3\r\n"
                         "Y=1\r\n"
                         "\r\n"
                         "[stars]\r\n"
                         "AMOUNT=768\r\n"
                         "Rotation=2\r\n"
                         "Unknown = what ever\r\n"
                         "StarSpeed=1\r\n"
                         "Enabled=0\r\n"
                         "Fixed=0\r\n"
                         "Backwards=0\r\n");
}

// ---- failing writes ------------------------------------------------------------------------

TEST_F(ConfTest, WriteProtectedFileRaisesAndStaysAsItWas) {
    WriteIni("[Orlix]\nX=4\n");
    // The test is not skipped for root, whom the kernel lets write in spite of these mode bits.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0444), 0);
    options::TConfig& config = CreateForms(false);
    config.XBar->SetPosition(-5);
    ExpectWriteError(config);
    EXPECT_EQ(IniText(), "[Orlix]\nX=4\n");
    // A failed save leaves the edited value in the control, so the user's change is not lost with
    // the error.
    EXPECT_EQ(config.XBar->Position(), -5);
}

TEST_F(ConfTest, UnwritableFolderRaisesAndCreatesNothing) {
    // As an ordinary user in a folder that is not theirs, so that the kernel refuses.
    options::TConfig& config = CreateForms(false);
    {
        testsupport::AsOrdinaryUser user;
        // The two ids are equal when the test was started by an ordinary user, who owns the
        // folder, so its write bits are taken away. When it was started by root they differ, and
        // the folder is already someone else's.
        if (::geteuid() == ::getuid()) {
            ASSERT_EQ(::chmod(Folder().Path().c_str(), 0555), 0);
        }
        ExpectWriteError(config);
    }
    EXPECT_FALSE(IniExists());
    // The list of entries is checked as well as the settings file, so a temporary file left behind
    // by the failed save would show up.
    EXPECT_TRUE(testsupport::FolderEntries(Folder().Path()).empty());
}

// A save writes all nine keys or none of them.
struct FailedSaveCase {
    const char* name;
    std::optional<std::string> before; // the file before the save; none: no file
    rlim_t sizeLimit;                  // the process's file-size limit during the save; 0: none
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << c.name;
}

// A file of exactly the size limit: any key it gains would take it past the limit.
std::string FileAtTheSizeLimit() {
    std::string text = "[Other]\n;";
    // One byte is left for the final line end, so the result has exactly kProfileSizeLimit bytes.
    // The filler is a single comment line under a foreign section, which means that all nine keys
    // are missing and the save has to add them.
    text.resize(platform::kProfileSizeLimit - 1, ';');
    return text + "\n";
}

// With X at -5 the cube's section takes 21 bytes. The blank line and the [Stars] header bring it
// to exactly 30, so the limit is reached before StarSpeed can be written.
const FailedSaveCase kFailedSaveCases[] = {
    {"FileAtTheSizeLimit", FileAtTheSizeLimit(), 0},
    // The disk takes the cube's three keys, not the star section.
    {"DiskTakesOnlyPart", std::nullopt, 30},
};

class FailedSave : public ConfTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, WritesNoKeyAndLeavesTheFileAsItWas) {
    const FailedSaveCase& c = GetParam();
    if (c.before) {
        WriteIni(*c.before);
    }
    options::TConfig& config = CreateForms(false);
    config.XBar->SetPosition(-5);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the file-size limit. Ignored, it
    // lets the write fail with an error code that the save can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (c.sizeLimit != 0) {
        rlimit small = old;
        // Lowering just the soft limit leaves the hard one alone, so the old value can be restored
        // without privileges.
        small.rlim_cur = c.sizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ExpectWriteError(config);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The handler comes back after the limit has been lifted, so no write in between can end the
    // process.
    std::signal(SIGXFSZ, previous);
    if (c.before) {
        const std::string after = IniText();
        // EXPECT_EQ would print both texts in full on a failure, and the file may be as long as
        // the size limit. The message gives the length and at most the last 60 bytes, where added
        // keys would stand.
        EXPECT_TRUE(after == *c.before)
            << "the file changed: " << after.size() << " bytes, "
            << after.substr(after.size() - std::min<std::size_t>(after.size(), 60));
        EXPECT_EQ(testsupport::FolderEntries(Folder().Path()),
                  std::vector<std::string>{"ORLIXSS.INI"});
    } else {
        EXPECT_FALSE(IniExists()) << IniText();
        EXPECT_TRUE(testsupport::FolderEntries(Folder().Path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSave, ::testing::ValuesIn(kFailedSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace options_test
