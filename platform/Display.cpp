/*
 * Decides from the environment whether X11 will be used and, if so, tries a throwaway connection
 * to it; the outcome is an error line or nothing.
 */
#include "platform/Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool CanConnect(const std::string& display) {
    // xcb_connect returns a connection object even on failure, so the error is read from it and it
    // is released either way.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

} // namespace

std::optional<std::string> DisplayProblem(bool needX11) {
    if (needX11) {
        // Replaces any value already set; done before the read below, so neither early return can
        // be taken.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    const std::string platform = Variable("QT_QPA_PLATFORM");
    const std::string display = Variable("DISPLAY");
    // A prefix match, so "xcb:" followed by options counts too.
    const bool x11 = platform.rfind("xcb", 0) == 0;
    if (!platform.empty() && !x11) {
        return std::nullopt; // offscreen, wayland, ...: Qt's own
    }
    // With DISPLAY also set, the X11 connection is still tried.
    if (platform.empty() && display.empty() && !Variable("WAYLAND_DISPLAY").empty()) {
        return std::nullopt; // a Wayland session without X11
    }
    if (display.empty()) {
        return needX11 ? std::string("orlixss: no X11 display to draw into (DISPLAY is not set)")
                       : std::string("orlixss: cannot open display (DISPLAY is not set)");
    }
    if (!CanConnect(display)) {
        return "orlixss: cannot open display '" + display + "'";
    }
    return std::nullopt;
}

} // namespace platform
