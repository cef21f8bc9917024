// The cursor is the system's: its position, and its show counter, which the system keeps.
#include "platform/forms/Cursor.h"

#include <windows.h>

#include <optional>

namespace platform {

namespace {
std::optional<CursorPoint> fixedCursorPos;
std::optional<int> cursorCounter; // as the system last reported it
} // namespace

CursorPoint GetCursorPos() {
    if (fixedCursorPos) {
        return *fixedCursorPos;
    }
    POINT point{};
    if (::GetCursorPos(&point) == FALSE) {
        return {0, 0}; // no desktop to ask
    }
    return {static_cast<int>(point.x), static_cast<int>(point.y)};
}

void SetFixedCursorPos(CursorPoint point) {
    fixedCursorPos = point;
}

void ClearFixedCursorPos() {
    fixedCursorPos.reset();
}

int ShowCursor(bool show) {
    cursorCounter = ::ShowCursor(show ? TRUE : FALSE);
    return *cursorCounter;
}

int CursorCounter() {
    if (!cursorCounter) {
        // The system tells the counter only as it changes it: there and back.
        ::ShowCursor(TRUE);
        cursorCounter = ::ShowCursor(FALSE);
    }
    return *cursorCounter;
}

} // namespace platform
