#pragma once
// The command line beyond the old "/S": the conventions of a Linux saver (--help, --version),
// the daemons' ways of handing over a window to draw into, and the options that override the
// settings file for a hosted run.

#include "app/Startup.h"
#include "options/SettingsTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Settings given on the command line, each overriding the file's for this run only.
struct Overrides {
    // Start from the factory values instead of the file's, so that a daemon's settings page,
    // which leaves out what stands at its default, gets what it shows.
    bool FactorySettings = false;
    std::optional<int> XSpeed;
    std::optional<int> YSpeed;
    std::optional<int> ZSpeed;
    std::optional<bool> StarsEnabled;
    std::optional<int> StarAmount;
    std::optional<int> StarSpeed;
    std::optional<bool> Fixed;
    std::optional<bool> Backwards;
    std::optional<int> Rotation; // 0 none, 1 left, 2 right
};

// The options of a hosted run that take a number: the setting each overrides, whose range the
// usage shows and whose control clamps the value.
struct NumberOption {
    const char* Name; // "-x-speed"; "--x-speed" is the same option
    options::Control Holder;
    std::optional<int> Overrides::*Field;
    const char* What; // the usage's description, before the range
};
// clang-format off
inline constexpr NumberOption kNumberOptions[]{
    {"-x-speed",    options::Control::XBar,     &Overrides::XSpeed,     "X spin speed"},
    {"-y-speed",    options::Control::YBar,     &Overrides::YSpeed,     "Y spin speed"},
    {"-z-speed",    options::Control::ZBar,     &Overrides::ZSpeed,     "Z spin speed"},
    {"-stars",      options::Control::StarBar,  &Overrides::StarAmount, "stars on, N of them"},
    {"-star-speed", options::Control::SpeedBar, &Overrides::StarSpeed,  "flying speed of the stars"},
};
// clang-format on

enum class Request { Run, Help, Version };

struct CommandLine {
    Request Asked = Request::Run;
    Mode RunMode = Mode::Options;
    // Hosted: the window named, or nothing for the root window.
    std::optional<std::string> Window;
    Overrides Settings;
    // What could not be understood, one line each; a hosted run goes on without it.
    std::vector<std::string> Warnings;
    // What leaves a hosted run nothing to draw into (--window-id without a window): the one
    // line the run ends with.
    std::optional<std::string> Error;
};

// Reads the arguments after the program's name; screenSaverWindow is XSCREENSAVER_WINDOW or
// null when it is not set.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                             const char* screenSaverWindow);

// The text --help prints.
std::string UsageText();

// Puts the overrides into the dialog's controls, which hold the settings: the factory values
// first when asked, then each option given. The controls clamp them as they clamp the file's
// values.
void ApplyOverrides(const Overrides& overrides);

} // namespace app
