#pragma once
// The end a screen-saver daemon asks for: SIGTERM, SIGINT or SIGHUP make the event loop return,
// so the program ends through its usual path with exit code 0. On Windows the console's
// Ctrl+C, Ctrl+Break and close events stand for them, and the loop is the calling thread's.

namespace platform {

// From now on the three signals are caught (and unblocked, should the starter have blocked
// them) and only noted. Call first thing: a daemon may end a saver the moment it starts it.
void CatchQuitSignals();

// True once one of the three signals came.
bool QuitSignalled();

// From now on the three signals quit the application's event loop, and one that came before
// quits it as soon as it runs. Needs the application.
void QuitOnSignals();

} // namespace platform
