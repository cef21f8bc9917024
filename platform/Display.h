#pragma once
// Whether the window system the application is about to use can be reached, asked before Qt
// starts: Qt's own answer to a missing display is an abort with a core dump.

#include <optional>
#include <string>

namespace platform {

// The one line to print when the display cannot be reached, or nothing when it can (or when
// the platform chosen needs no display). With needX11 the program must run on X11 whatever
// the session is, and Qt is told so.
std::optional<std::string> DisplayProblem(bool needX11);

} // namespace platform
