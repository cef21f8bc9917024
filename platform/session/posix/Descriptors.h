#pragma once
// The standard descriptors of a process started with some of them closed (`2>&-`): whatever
// the program opens next would take the free number, and a warning meant for stderr would go
// into an X connection or a settings file.

#include <optional>
#include <string>

namespace platform {

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call before anything else is opened.
void HoldStandardDescriptors();

// Descriptors the program may have open at once: the dialog's start takes 13 here (Fontconfig
// reads its nested configuration files at once), a save about 6 more; the rest is for other
// font setups and input methods.
inline constexpr int kDescriptorsNeeded = 32;

// Raises a soft limit on descriptors below kDescriptorsNeeded as far as the hard limit allows
// (up to 1024, where select() still works). The one line to print when the limit is still
// below it, or nothing. Qt and GLib end with a trap or a wrong reason when they run out.
std::optional<std::string> DescriptorProblem();

} // namespace platform
