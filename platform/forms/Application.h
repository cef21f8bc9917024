#pragma once
// The application object of the old form library, as far as the program needs it: form
// creation that picks the main form, the default error report, the timer's granularity.

#include "platform/rtl/Error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class QWidget;

namespace platform {

class Dialog;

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

// The first form created becomes the main form, the error report's owner. A dialog form is
// known by the address of its Dialog part, which is its own when Dialog is its first base.
const void* MainForm();
void SetMainForm(QWidget* form);
void SetMainForm(const Dialog* form);
void SetMainForm(std::nullptr_t);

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
