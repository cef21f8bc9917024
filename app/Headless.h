#pragma once
// The saver as "/S" runs it, with no window on the screen and its ticks driven by the caller:
// the renderer, the benchmarks and the tests run it so. Set the settings file's path and the
// cursor's position first, and create the forms (CreateSaverForms in Startup.h), as the
// program's start does.

namespace app {

// The saver window as the renderer shows it: the client size given, the show handler run (the
// stars are created) with no window mapped, and the timer stopped.
void StartHeadless(int width, int height);

// count runs of the saver's timer handler.
void TickSaver(long long count = 1);

// The close and hide handlers, as the saver's end runs them.
void StopHeadless();

} // namespace app
