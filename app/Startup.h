#pragma once
// Start-up: one running copy, the mode from the command line, both forms created in the
// order that makes the wanted one the main form, then the message loop.

#include <optional>
#include <string>
#include <vector>

namespace app {

// Hosted: the saver drawing into a window a screen-saver daemon hands over.
enum class Mode { Saver, Options, Hosted };

// The mode from the command-line arguments after the program's name. The old command line
// was one string: arguments are runs of characters above the blank, no quoting, and only the
// first counts; equal to "/S" after upper-casing a to z it selects the saver.
Mode SelectMode(const std::vector<std::string>& arguments);

// Creates both forms in the mode's order (the first becomes the main form); a hosted saver
// creates them as the saver does.
void CreateForms(Mode mode);

// Shows the main form of the mode: the saver window maximised, or the options dialog.
void ShowMainForm(Mode mode);

// Sets the MAINICON resource as the icon of every window of the application.
void SetApplicationIcon();

// Starts the saver in the window named by windowId (0x... or decimal; nothing: the root
// window) and ends the program when that window goes. False, with a line on stderr, when it
// cannot.
bool StartHosted(const std::optional<std::string>& windowId);

// The whole program. The exit code is 0, but for a display or a window that cannot be drawn
// on (1).
int Run(int argc, char** argv);

} // namespace app
