#pragma once
// Start-up: one running copy, the mode from the command line, both forms created in the
// order that makes the wanted one the main form, then the message loop.

#include <string>
#include <vector>

namespace app {

// The module's name: the single-instance lock's key.
inline constexpr const char* kModuleName = "ORLIXSS";

// Hosted: the saver drawing into a window another program hands over (a screen-saver daemon's,
// or the preview pane of the system's screen-saver settings).
enum class Mode { Saver, Options, Hosted };

// The old command line's words: it was one string, the arguments joined by blanks; a word is a
// run of characters above the blank, with no quoting.
std::vector<std::string> CommandWords(const std::vector<std::string>& arguments);

// The mode from the command-line arguments after the program's name. The old command line
// was one string: arguments are runs of characters above the blank, no quoting, and only the
// first counts; equal to "/S" after upper-casing a to z it selects the saver.
Mode SelectMode(const std::vector<std::string>& arguments);

// The saver window, then the dialog, which loads the settings: the order of "/S".
void CreateSaverForms();

// Creates both forms in the mode's order (the first becomes the main form); a hosted saver
// creates them as the saver does.
void CreateForms(Mode mode);

// Shows the main form of the mode: the saver window maximised, or the options dialog.
void ShowMainForm(Mode mode);

// Sets the MAINICON resource as the icon of every window of the application.
void SetApplicationIcon();

// The whole program, started the way of its system (posix/ or win32/). The exit code is 0,
// but for a display or a window that cannot be drawn on (1).
int Run(int argc, char** argv);

} // namespace app
