#pragma once
// Start-up: one running copy, the mode from the command line, both forms created in the
// order that makes the wanted one the main form, then the message loop.

#include <string>
#include <vector>

namespace app {

enum class Mode { Saver, Options };

// The mode from the command-line arguments after the program's name. The old command line
// was one string: arguments are runs of characters above the blank, no quoting, and only the
// first counts; equal to "/S" after upper-casing a to z it selects the saver.
Mode SelectMode(const std::vector<std::string>& arguments);

// Creates both forms in the mode's order (the first becomes the main form).
void CreateForms(Mode mode);

// Shows the main form of the mode: the saver window maximised, or the options dialog.
void ShowMainForm(Mode mode);

// Sets the MAINICON resource as the icon of every window of the application.
void SetApplicationIcon();

// The whole program; the exit code is always 0.
int Run(int argc, char** argv);

} // namespace app
