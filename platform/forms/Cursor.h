#pragma once
// The mouse cursor as the old window system offered it: its position on the screen and a
// show/hide counter (the cursor shows while the counter is 0 or more).

namespace platform {

struct CursorPoint {
    int X;
    int Y;
};

// The cursor's position in screen coordinates, or the fixed position when one is set.
CursorPoint GetCursorPos();

// A fixed position that GetCursorPos returns instead of reading the real cursor (headless
// rendering); ClearCursorPos goes back to the real one.
void SetFixedCursorPos(CursorPoint point);
void ClearFixedCursorPos();

// Increments (show) or decrements (hide) the counter and returns its new value. Below 0 the
// application shows a blank cursor.
int ShowCursor(bool show);
int CursorCounter();

} // namespace platform
