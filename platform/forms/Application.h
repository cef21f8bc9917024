#pragma once
// The application object of the old form library, as far as the program needs it: form
// creation that picks the main form, the default error report, the timer's granularity.

#include "platform/rtl/Error.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The application's title: the caption of the default error report.
inline constexpr const char* kApplicationTitle = "Orlixss";

// The old system timer delivered at most one tick per 55 ms (18.2 Hz); the speeds, in degrees
// per tick, were chosen for that pace.
inline constexpr std::chrono::milliseconds kTimerGranularity{55};

inline int TimerInterval(int requestedMs) {
    const int granularity = static_cast<int>(kTimerGranularity.count());
    return requestedMs > granularity ? requestedMs : granularity;
}

// The default error report: a stop-icon box with the application's title as caption and the
// message followed by a full stop. Shown modally; the event loop then goes on.
void ShowErrorReport(const std::string& message);

// Runs an event handler; an EError (or any std::exception) it raises reaches the default
// error report instead of the event loop.
void RunHandler(const std::function<void()>& handler);

class Window;

// The window system's application: one, made before any window. A start that fails (no
// platform, a lost display) ends with one line on stderr and exit code 1, not an abort.
// Closing the main form, or the last window, ends Run.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The icon of every window without one of its own, from the program's resource.
    static void SetIcon(const std::string& resource);
    // The event loop, until the program ends.
    int Run();
    // Ends the event loop.
    static void Terminate();

private:
    struct Backend;
    std::unique_ptr<Backend> backend_;
};

// A warning box: the caption and the message as they stand, an OK button, owned by owner
// (none: the main form). Shown modally; the event loop then goes on.
void ShowWarning(const std::string& caption, const std::string& message,
                 const Window* owner = nullptr);

// The first form created becomes the main form.
Window* MainForm();
void SetMainForm(Window* form);

// Creates a form as the old library did: the object is constructed (its controls laid out),
// assigned to its global reference, and only then does its creation handler run, so that the
// handler may reach its own form through that reference.
template <class Form> Form* CreateForm(Form*& globalReference) {
    auto* form = new Form();
    globalReference = form;
    if (MainForm() == nullptr) {
        SetMainForm(form);
    }
    form->FormCreate();
    return form;
}

} // namespace platform
