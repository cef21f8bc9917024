#pragma once
// The monitors (heads) as the server has them. Qt's screens may lag behind them after a change
// or miss one (a screen kept across a swap may keep its old place), so the saver's windows are
// placed by these. The server's notices of a change are seen as they arrive: before Qt makes
// them into screens, which it may do only for some, and before the input the server sent after
// them, such as the pointer it moved off a head that went.

#include <QRect>

#include <functional>
#include <vector>

namespace platform {

// The heads now in Qt's logical pixels, the primary one first (or the first the server lists
// when none is primary); Qt's screens where the server cannot tell (off X11, or without RandR
// 1.5).
std::vector<QRect> Heads();

// From now on changed runs at once on each notice of a change; an empty one stops it. Needs the
// application; does nothing off X11 or where the server has no RandR.
void WatchScreenChanges(std::function<void()> changed);

} // namespace platform
