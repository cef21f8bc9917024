#pragma once
// The old library's dialog form: a fixed client size in the system font and the classic look,
// centred on the primary screen's work area whenever it is shown. Escape runs the Cancel
// button's handler; the window's close command runs the close handler and closes.

#include "platform/forms/Window.h"
#include "platform/rtl/Colour.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Button;
class Control;
struct NativeDialog;

class Dialog : public Window {
public:
    Dialog();
    ~Dialog() override;

    NativeWindow& Native() const override;

    std::string Caption() const;

    // The client area, which the user cannot resize.
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    // The window's position on the screen.
    int Left() const;
    int Top() const;
    // The window system's window that the dialog belongs to and stays above (0: none), such
    // as the settings window that asked for it.
    void SetOwnerWindow(std::uintptr_t window);

    // The controls that the Tab key visits, in this order.
    void SetTabOrder(std::initializer_list<const Control*> controls);
    // The button whose handler Escape runs.
    void SetCancelButton(const Button* button) { cancel_ = button; }

    // The system's button-face colour: the dialog's background.
    Colour ButtonFaceColour() const;

    NativeDialog& Backend() const { return *native_; }

protected:
    // Each runs through the default error report. OnShow: whenever the program shows the
    // dialog; OnPaint: before the dialog paints itself; OnClose: at the close command.
    virtual void OnShow() {}
    virtual void OnPaint() {}
    virtual void OnClose() {}

private:
    friend class Control;
    friend struct NativeDialog;
    void Adopt(Control* control);
    void Forget(const Control* control);
    void Cancel();

    std::unique_ptr<NativeDialog> native_;
    std::unique_ptr<NativeWindow> window_;
    std::vector<Control*> controls_; // owned
    const Button* cancel_ = nullptr;
};

} // namespace platform
