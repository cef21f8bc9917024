#include "platform/x11/Display.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The file the X library takes the connection's cookie from.
std::string AuthorityFile() {
    if (const char* named = std::getenv("XAUTHORITY")) {
        return named;
    }
    const std::string home = Variable("HOME");
    return home.empty() ? std::string() : home + "/.Xauthority";
}

// Why the authority file cannot be read safely: a pipe blocks the reader, a device may never
// end (and opening one may have effects). Looked at without opening it; a missing file is
// fine (no cookie).
std::optional<std::string> AuthorityProblem() {
    const std::string file = AuthorityFile();
    struct stat info {};
    if (file.empty() || ::stat(file.c_str(), &info) != 0 ||
        !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
        return std::nullopt;
    }
    return "the authority file '" + file + "' is not a regular file";
}

enum class Answer { Connected, Refused, Silent, Unchecked };

// The connection is made in a child: a server that takes the connection and then says
// nothing, or an authority file without end, holds up only the child, which is then killed.
// Unchecked, with error set, when there is no pipe or no child (a process limit).
Answer TryConnect(const std::string& display, int& error) {
    int result[2];
    if (::pipe2(result, O_CLOEXEC) != 0) {
        error = errno;
        return Answer::Unchecked;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        error = errno;
        ::close(result[0]);
        ::close(result[1]);
        return Answer::Unchecked;
    }
    if (child == 0) {
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(number, SIG_DFL); // the parent's handlers would speak for it
        }
        // A parent ended by a signal meanwhile leaves no child waiting on the server.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            _exit(0);
        }
        ::close(result[0]);
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        const char connected = xcb_connection_has_error(connection) == 0 ? 1 : 0;
        [[maybe_unused]] const ssize_t written = ::write(result[1], &connected, 1);
        _exit(0);
    }
    ::close(result[1]);
    pollfd wait{result[0], POLLIN, 0};
    const int ready =
        ::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kDisplayAnswerTime).count()));
    char connected = 0;
    const bool answered = ready > 0 && ::read(result[0], &connected, 1) == 1;
    ::close(result[0]);
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (answered) {
        return connected != 0 ? Answer::Connected : Answer::Refused;
    }
    return ready == 0 ? Answer::Silent : Answer::Refused;
}

} // namespace

std::optional<std::string> DisplayProblem(bool needX11) {
    if (needX11) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    const std::string platform = Variable("QT_QPA_PLATFORM");
    const std::string display = Variable("DISPLAY");
    const bool x11 = platform.rfind("xcb", 0) == 0;
    if (!platform.empty() && !x11) {
        return std::nullopt; // offscreen, wayland, ...: Qt's own
    }
    if (platform.empty() && display.empty() && !Variable("WAYLAND_DISPLAY").empty()) {
        return std::nullopt; // a Wayland session without X11
    }
    if (display.empty()) {
        return needX11 ? std::string("orlixss: no X11 display to draw into (DISPLAY is not set)")
                       : std::string("orlixss: cannot open display (DISPLAY is not set)");
    }
    const std::string cannot = "orlixss: cannot open display '" + display + "'";
    if (const std::optional<std::string> authority = AuthorityProblem()) {
        return cannot + " (" + *authority + ")";
    }
    int error = 0;
    switch (TryConnect(display, error)) {
    case Answer::Connected:
        return std::nullopt;
    case Answer::Unchecked:
        return "orlixss: cannot check display '" + display + "' (" + std::strerror(error) + ")";
    case Answer::Silent:
        return cannot + " (no answer within " + std::to_string(kDisplayAnswerTime.count()) + " s)";
    case Answer::Refused:
        break;
    }
    return cannot;
}

} // namespace platform
