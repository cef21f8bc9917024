// The command line of a Linux saver beside the old "/S": which run it asks for, the window a
// daemon hands over, and the settings it overrides.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the command-line parser on argument lists without starting the program and checks the
// result it hands back. A table of cases covers which run is asked for and which window it draws
// in, with the screen-saver variable passed in as a plain parameter so that no case depends on the
// environment. Two further tests look at the settings and at the warnings for what could not be
// read.
struct ModeCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* Name;
    std::vector<std::string> Arguments;
    // Null stands for an unset variable, which is distinct from an empty one.
    const char* ScreenSaverWindow;
    app::Request Asked;
    app::Mode RunMode;
    // No value and an empty string differ: "--root" alone expects none, while "--window-id" with
    // nothing after it expects "".
    std::optional<std::string> Window;
};

class CommandLineModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandLineModes, AsksForTheRunTheDaemonsAndUsersMean) {
    const ModeCase& c = GetParam();
    const app::CommandLine line = app::ParseCommandLine(c.Arguments, c.ScreenSaverWindow);
    EXPECT_EQ(line.Asked, c.Asked);
    // Help and version rows still have to fill in a mode and a window, but those are placeholders
    // and go unchecked.
    if (c.Asked == app::Request::Run) {
        EXPECT_EQ(line.RunMode, c.RunMode);
        EXPECT_EQ(line.Window, c.Window);
    }
}

using app::Mode;
using app::Request;
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineModes,
    ::testing::Values(
        ModeCase{"Empty", {}, nullptr, Request::Run, Mode::Options, std::nullopt},
        ModeCase{"Saver", {"/s", "more"}, nullptr, Request::Run, Mode::Saver, std::nullopt},
        ModeCase{"OtherFirstArgument", {"/C"}, nullptr, Request::Run, Mode::Options, std::nullopt},
        ModeCase{"Help", {"--help"}, nullptr, Request::Help, Mode::Options, std::nullopt},
        ModeCase{"Version", {"--version"}, "0x1", Request::Version, Mode::Options, std::nullopt},
        ModeCase{"RootAlone", {"--root"}, nullptr, Request::Run, Mode::Hosted, std::nullopt},
        ModeCase{"RootFromVariable", {"-root"}, "4194307", Request::Run, Mode::Hosted, "4194307"},
        ModeCase{"WindowIdBeatsVariable",
                 {"--root", "--window-id", "0x400E22"},
                 "0x1",
                 Request::Run,
                 Mode::Hosted,
                 "0x400E22"},
        ModeCase{
            "OneDashWindowId", {"-window-id", "77"}, nullptr, Request::Run, Mode::Hosted, "77"},
        ModeCase{"WindowIdWithoutValue", {"--window-id"}, nullptr, Request::Run, Mode::Hosted, ""},
        ModeCase{"SaverInADaemon", {"/S"}, "0x1e00003", Request::Run, Mode::Hosted, "0x1e00003"},
        ModeCase{"DialogStaysADialog", {}, "0x1e00003", Request::Run, Mode::Options, std::nullopt},
        ModeCase{"EmptyVariableIsNone", {"/S"}, "", Request::Run, Mode::Saver, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLineOverrides, ReadEachOptionAndLetTheLastWin) {
    const app::CommandLine line = app::ParseCommandLine(
        {"--root", "--x-speed", "-3", "--y-speed", "12", "-z-speed", "0", "--stars", "700",
         "--no-stars", "--star-speed", "4", "--fixed", "--backwards", "--rotation", "left"},
        nullptr);
    const app::Overrides& o = line.Settings;
    EXPECT_EQ(o.XSpeed, -3);
    EXPECT_EQ(o.YSpeed, 12); // clamped by the bar, as the file's values are
    EXPECT_EQ(o.ZSpeed, 0);
    // The later "--no-stars" turns the stars off yet leaves the amount at 700, as the two are
    // separate settings.
    EXPECT_EQ(o.StarAmount, 700);
    EXPECT_EQ(o.StarsEnabled, false);
    EXPECT_EQ(o.StarSpeed, 4);
    EXPECT_EQ(o.Fixed, true);
    EXPECT_EQ(o.Backwards, true);
    EXPECT_EQ(o.Rotation, 1);
    EXPECT_TRUE(line.Warnings.empty());
}

TEST(CommandLineOverrides, LeaveTheFileAloneWhereAbsentOrNotUnderstood) {
    const app::CommandLine line = app::ParseCommandLine(
        {"--root", "--x-speed", "fast", "--rotation", "up", "--stars", " 5", "--bogus"}, nullptr);
    const app::Overrides& o = line.Settings;
    EXPECT_FALSE(o.XSpeed);
    EXPECT_FALSE(o.Rotation);
    EXPECT_FALSE(o.StarAmount);
    EXPECT_FALSE(o.StarsEnabled);
    EXPECT_FALSE(o.YSpeed);
    EXPECT_FALSE(o.Fixed);
    // One warning each for "fast", "up", " 5" with its leading space, and the unknown "--bogus";
    // "--root" adds none.
    EXPECT_EQ(line.Warnings.size(), 4u);
    // The old command line takes no options: only its first argument counts.
    EXPECT_FALSE(app::ParseCommandLine({"/S", "--x-speed", "5"}, nullptr).Settings.XSpeed);
}

} // namespace
