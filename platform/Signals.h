#pragma once
// The end a screen-saver daemon asks for: SIGTERM, SIGINT or SIGHUP make the event loop return,
// so the program ends through its usual path with exit code 0.

namespace platform {

// From now on the three signals quit the application's event loop. Needs the application.
void QuitOnSignals();

} // namespace platform
