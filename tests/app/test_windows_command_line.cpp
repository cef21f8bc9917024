// The command line of the Windows screen-saver settings: which run each asks for and the window
// it names, from the whole line the system gives the program. Pure: both systems run it.

#include "app/WindowsCommandLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using app::Mode;

// Gives the parser lists of argument strings and checks the two values it returns, a run mode and
// a window number in which 0 means none. A second test covers the step before it, where
// CommandLineTail cuts the program's name off the whole line, and finally hands such a tail to the
// parser to show that the two fit together. A preview with an unusable handle stays Hosted with
// window 0, while words that are not recognised fall back to Options.
struct WindowsCase {
    const char* Name;
    std::vector<std::string> Arguments;
    Mode RunMode;
    std::uintptr_t Window;
};

class WindowsCommandLineModes : public ::testing::TestWithParam<WindowsCase> {};

// Both fields are checked in every row, so a mode that is right with a stray window number still
// fails.
TEST_P(WindowsCommandLineModes, RunWhatTheSettingsAskForWithTheirWindow) {
    const WindowsCase& c = GetParam();
    const app::WindowsCommandLine line = app::ParseWindowsCommandLine(c.Arguments);
    EXPECT_EQ(line.RunMode, c.RunMode);
    EXPECT_EQ(line.Window, c.Window);
}

// A handle may follow in the next string, in the same string after blanks, or after a colon:
// "\t/p\t77 extra" gives 77 and drops the rest. It must be digits throughout, decimal or hex after
// 0x, so "12x" gives 0 and not 12. The largest value is 2^64 - 1; one more, in decimal or as 0x1
// with sixteen zeros, gives 0 instead of wrapping or stopping at the limit. Names become part of
// the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsCommandLineModes,
    ::testing::Values(
        WindowsCase{"Nothing", {}, Mode::Options, 0},
        WindowsCase{"SaverLower", {"/s"}, Mode::Saver, 0},
        WindowsCase{"SaverUpperWithMore", {"/S", "1234"}, Mode::Saver, 0},
        WindowsCase{"PreviewNextWord", {"/p", "1234"}, Mode::Hosted, 1234},
        WindowsCase{"PreviewUpperInOneString", {"/P 525318"}, Mode::Hosted, 525318},
        WindowsCase{"PreviewColon", {"/p:1234"}, Mode::Hosted, 1234},
        WindowsCase{"PreviewHex", {"/P:0x1A2b"}, Mode::Hosted, 0x1A2B},
        WindowsCase{"PreviewTabs", {"\t/p\t77 extra"}, Mode::Hosted, 77},
        WindowsCase{
            "PreviewLargestHandle", {"/p", "18446744073709551615"}, Mode::Hosted, UINTPTR_MAX},
        // A preview never opens the dialog: without a handle it does not start.
        WindowsCase{"PreviewWithout", {"/p"}, Mode::Hosted, 0},
        WindowsCase{"PreviewEmptyAfterColon", {"/p:"}, Mode::Hosted, 0},
        WindowsCase{"PreviewZero", {"/p", "0"}, Mode::Hosted, 0},
        WindowsCase{"PreviewSigned", {"/p", "-5"}, Mode::Hosted, 0},
        WindowsCase{"PreviewPlus", {"/p", "+5"}, Mode::Hosted, 0},
        WindowsCase{"PreviewTrailing", {"/p", "12x"}, Mode::Hosted, 0},
        WindowsCase{"PreviewBareHexPrefix", {"/p", "0x"}, Mode::Hosted, 0},
        WindowsCase{"PreviewOverflow", {"/p", "18446744073709551616"}, Mode::Hosted, 0},
        WindowsCase{"PreviewHexOverflow", {"/p:0x10000000000000000"}, Mode::Hosted, 0},
        WindowsCase{"DialogAlone", {"/c"}, Mode::Options, 0},
        WindowsCase{"DialogOwnedColon", {"/c:4321"}, Mode::Options, 4321},
        WindowsCase{"DialogOwnedUpper", {"/C:4321"}, Mode::Options, 4321},
        WindowsCase{"DialogOwnedNextWord", {"/c", "4321"}, Mode::Options, 4321},
        WindowsCase{"DialogOwnerNotAHandle", {"/c:desk"}, Mode::Options, 0},
        // Words the settings do not use: the dialog, with no owner.
        WindowsCase{"PreviewLetterWithDigits", {"/P1234"}, Mode::Options, 0},
        WindowsCase{"SaverWithColon", {"/s:1"}, Mode::Options, 0},
        WindowsCase{"SaverWord", {"/SAVE"}, Mode::Options, 0},
        WindowsCase{"DashSaver", {"-s"}, Mode::Options, 0},
        WindowsCase{"QuotedSaver", {"\"/s\""}, Mode::Options, 0},
        WindowsCase{"Password", {"/a", "1234"}, Mode::Options, 0},
        WindowsCase{"LinuxHost", {"--window-id", "1234"}, Mode::Options, 0},
        WindowsCase{"SlashAlone", {"/", "1234"}, Mode::Options, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// A quoted name ends at its closing quote, even with no blank after it, so "orlixss.scr"/c:5
// leaves /c:5; without a closing quote the name takes the whole line. An unquoted name ends at the
// first blank, and the blanks before the next word are dropped too.
TEST(WindowsCommandLineTail, SkipsTheProgramsNameAsTheSystemDoes) {
    struct Case {
        const char* Whole;
        const char* Tail;
    };
    for (const Case& c : {
             Case{"\"C:\\Program Files\\orlixss.scr\" /p 1234", "/p 1234"},
             Case{"C:\\WINDOWS\\system32\\orlixss.scr /s", "/s"},
             Case{"\"orlixss.scr\"/c:5", "/c:5"},
             Case{"orlixss.scr \t  /s extra", "/s extra"},
             Case{"orlixss.scr", ""},
             Case{"\"unterminated /s", ""},
             Case{"", ""},
             // The quotes around a word after the name stay: "/s" quoted is no saver.
             Case{"orlixss.scr \"/s\"", "\"/s\""},
         }) {
        EXPECT_EQ(app::CommandLineTail(c.Whole), c.Tail) << c.Whole;
    }
    // The tail goes in as one string with its quotes, which keep the word from matching /s, so the
    // result is the dialog.
    EXPECT_EQ(app::ParseWindowsCommandLine({app::CommandLineTail("orlixss.scr \"/s\"")}).RunMode,
              Mode::Options);
}

} // namespace
