#pragma once
// While the saver shows, every screen but its own is covered by a plain black window, and
// screens that come or go while it runs are covered or dropped.

#include <functional>

namespace platform {

class Window;

// Covers every screen except the one saver shows on, and from now on follows the screens.
// On any change of them (one added, removed, moved or resized, another made primary):
// screensChanged runs at once, before the input queued behind the change (the window system
// may have moved the pointer off a screen that went); once the screens have settled,
// placeSaver runs when the saver window may no longer be on its screen: it is to be placed
// again (then SaverMovedTo), and the covers are placed anew around it.
void CoverOtherScreens(const Window& saver, std::function<void()> placeSaver = {},
                       std::function<void()> screensChanged = {});
// The saver window now shows on the screen it is on: a cover over each of the others.
void SaverMovedTo(const Window& saver);
// Removes all covers and stops following the screens.
void RemoveCovers();

} // namespace platform
