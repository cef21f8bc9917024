#pragma once
// The command line of the Windows screen-saver settings: "/s" runs the saver, "/p HWND" (or
// "/p:HWND") the preview inside the settings pane's window, "/c:HWND" (or "/c", or nothing) the
// options dialog owned by that window. The letters come in either case. Pure, so that both
// systems test it.

#include "app/Startup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct WindowsCommandLine {
    Mode RunMode = Mode::Options;
    // Hosted: the window to draw into as its child; Options: the dialog's owner. 0 when none
    // was given or the text is not a window handle (a preview then does not start).
    std::uintptr_t Window = 0;
};

// What follows the program's name in the whole command line the system gives a program,
// skipped as the system's start code skips it: a name in double quotes up to the closing one,
// else up to the first blank; then the blanks.
std::string CommandLineTail(const std::string& commandLine);

// Reads the arguments after the program's name, words as the old command line has them
// (CommandWords). A first word the settings do not use selects as SelectMode does.
WindowsCommandLine ParseWindowsCommandLine(const std::vector<std::string>& arguments);

} // namespace app
