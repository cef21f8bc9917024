/*
 * Reports the cursor's position, from Qt or from a fixed point set in its place, and counts show
 * and hide calls to blank the pointer.
 */
#include "platform/forms/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <optional>

namespace platform {

namespace {
std::optional<CursorPoint> fixedCursorPos;
int cursorCounter = 0;
} // namespace

CursorPoint GetCursorPos() {
    if (fixedCursorPos) {
        return *fixedCursorPos;
    }
    const QPoint pos = QCursor::pos();
    return {pos.x(), pos.y()};
}

void SetFixedCursorPos(CursorPoint point) {
    fixedCursorPos = point;
}

void ClearFixedCursorPos() {
    fixedCursorPos.reset();
}

int ShowCursor(bool show) {
    cursorCounter += show ? 1 : -1;
    if (qGuiApp != nullptr) {
        // Override cursors stack in Qt, so only the step between 0 and -1 acts: two hides reach -2
        // with one cursor pushed, and two shows pop it once, at 0.
        if (!show && cursorCounter == -1) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        } else if (show && cursorCounter == 0) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    return cursorCounter;
}

int CursorCounter() {
    return cursorCounter;
}

} // namespace platform
