#pragma once
// The end a screen-saver daemon asks for: SIGTERM, SIGINT or SIGHUP make the event loop return,
// so the program ends through its usual path with exit code 0.

#include <chrono>

namespace platform {

// From now on the three signals are caught (and unblocked, should the starter have blocked
// them). Call first thing: a daemon may end a saver the moment it starts it. One that comes
// before the loop runs ends the program at once with 0.
void CatchQuitSignals();

// True once one of the three signals came.
bool QuitSignalled();

// From the loop's first turn on, the three signals quit the application's event loop. Needs the
// application.
void QuitOnSignals();

// Ends the program with one line and exit code 1 unless an event loop turns within time: no
// start-up step (an X server stopped after the display check, a thread Qt cannot make) may
// wait for ever. Needs QuitOnSignals, whose first turn ends the limit.
void LimitStartUp(std::chrono::seconds time);

} // namespace platform
