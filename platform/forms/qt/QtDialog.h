#pragma once
// The Qt side of the dialog and its controls: private to platform/forms and to the tests that
// need a real user action on a widget (a key press, a click on a scroll bar's arrow).

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/qt/NativeWindow.h"

#include <QWidget>
#include <QWindow>

#include <memory>

class QStyle;

namespace platform {

struct NativeControl {
    QWidget* Widget = nullptr; // a child of the dialog's window, which deletes it
};

struct NativeDialog {
    QWidget* Window = nullptr;
    QStyle* Style = nullptr;
    // The foreign window the dialog belongs to, if any.
    std::unique_ptr<QWindow> Owner;

    // The dialog's handlers, for its window's events.
    static void Show(Dialog& dialog) { dialog.OnShow(); }
    static void Paint(Dialog& dialog) { dialog.OnPaint(); }
    static void Close(Dialog& dialog) { dialog.OnClose(); }
    static void Cancel(Dialog& dialog) { dialog.Cancel(); }
};

inline QWidget* WidgetOf(const Control& control) {
    return control.Native().Widget;
}

} // namespace platform
