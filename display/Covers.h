#pragma once
// While the saver shows, every screen but its own is covered by a plain black window, and
// screens that come or go while it runs are covered or dropped.

class QScreen;

namespace display {

// Covers every screen except saverScreen, and from now on every screen added.
void CoverOtherScreens(QScreen* saverScreen);
// Removes all covers and stops following the screens.
void RemoveCovers();
// How many covers show (for tests).
int CoverCount();

} // namespace display
