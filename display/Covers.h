#pragma once
// While the saver shows, every screen but its own is covered by a plain black window, and
// screens that come or go while it runs are covered or dropped.

#include <functional>

class QScreen;

namespace display {

// Covers every screen except saverScreen, and from now on every screen added. When
// saverScreen goes or moves, placeSaver runs once the screens have settled: the saver window
// is then where no monitor may be, and is to be placed again (then SaverMovedTo).
void CoverOtherScreens(QScreen* saverScreen, std::function<void()> placeSaver = {});
// The saver window now shows on screen: its cover goes, and the others stay.
void SaverMovedTo(QScreen* screen);
// Removes all covers and stops following the screens.
void RemoveCovers();

} // namespace display
