#pragma once
// A window of ours that another client destroys (`xdotool windowclose`): Qt keeps the form
// and its loop going without a window, and the single-instance lock stays held for ever.

namespace platform {

// From now on, a top-level window of the application that is destroyed by anyone but Qt
// itself quits the event loop, so the program ends through its usual path. Needs the
// application; does nothing off X11.
void QuitWhenDestroyedFromOutside();

} // namespace platform
