#pragma once
// The end a screen-saver daemon asks for: SIGTERM, SIGINT or SIGHUP make the event loop return,
// so the program ends through its usual path with exit code 0. On Windows the console's
// Ctrl+C, Ctrl+Break and close events stand for them, and the loop is the calling thread's.

#include <chrono>

namespace platform {

// From now on the three signals are caught (and unblocked, should the starter have blocked
// them). Call first thing: a daemon may end a saver the moment it starts it. On Linux one that
// comes before the loop runs ends the program at once with 0; on Windows it is only noted.
void CatchQuitSignals();

// True once one of the three signals came.
bool QuitSignalled();

// From the loop's first turn on, the three signals quit the application's event loop (on
// Windows one that came before quits it as soon as it runs). Needs the application.
void QuitOnSignals();

#if !defined(_WIN32)
// Ends the program with one line and exit code 1 unless an event loop turns within time: no
// start-up step (an X server stopped after the display check, a thread Qt cannot make) may
// wait for ever. Needs QuitOnSignals, whose first turn ends the limit.
void LimitStartUp(std::chrono::seconds time);
#endif

} // namespace platform
