#pragma once
// The saver's star routines (create, move, draw, free) as its settings and window ask for
// them.

namespace display {

// Creates the field the dialog's settings ask for, in the saver window's client area; on a
// second show keeps the one it has.
void CreateStars();
void MoveStars();
void DrawStars();
void FreeStars();

} // namespace display
