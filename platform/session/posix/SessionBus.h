#pragma once
// Without a session bus address, the D-Bus library that Qt loads starts a bus of its own for
// the X display (dbus-launch and dbus-daemon), which outlives the program.

namespace platform {

// When no session bus can be found, tells the library there is none, so that it starts none.
// Call before the application object.
void StartNoSessionBus();

} // namespace platform
