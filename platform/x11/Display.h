#pragma once
// Whether the window system the application is about to use can be reached, asked before Qt
// starts: Qt's own answer to a missing display is an abort with a core dump, and its own
// connection waits for ever on an authority file that is a pipe or a server that does not
// answer.

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// How long the display check waits for the server's answer.
inline constexpr std::chrono::seconds kDisplayAnswerTime{5};

// The one line to print when the display cannot be reached, or nothing when it can (or when
// the platform chosen needs no display). With needX11 the program must run on X11 whatever
// the session is, and Qt is told so. An authority file that is a pipe or a device is refused
// unread; the connection is tried in a child process that is given kDisplayAnswerTime.
std::optional<std::string> DisplayProblem(bool needX11);

} // namespace platform
