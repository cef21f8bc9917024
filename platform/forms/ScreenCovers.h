#pragma once
// While the saver shows, every screen but its own is covered by a plain black window, and
// screens that come or go while it runs are covered or dropped.

#include <functional>

namespace platform {

class Window;

// Covers every screen except the one saver shows on, and from now on every screen added.
// When that screen goes or moves, placeSaver runs once the screens have settled: the saver
// window is then where no monitor may be, and is to be placed again (then SaverMovedTo).
void CoverOtherScreens(const Window& saver, std::function<void()> placeSaver = {});
// The saver window now shows on the screen it is on: its cover goes, and the others stay.
void SaverMovedTo(const Window& saver);
// Removes all covers and stops following the screens.
void RemoveCovers();

} // namespace platform
