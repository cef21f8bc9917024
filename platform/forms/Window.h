#pragma once
// What every top-level window of the form library shares: the saver's form and the dialog
// alike can be the main form, the owner of a message box, shown, hidden and closed.

#include <string>

namespace platform {

// The window system's own object behind a window; only the backend knows what it is.
class NativeWindow;

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window() = default;

    virtual NativeWindow& Native() const = 0;

    bool Visible() const;
    void Show();
    void Hide();
    // The window system's close: the close handler runs, then the window hides.
    void Close();
    void SetCaption(const std::string& caption);
};

} // namespace platform
