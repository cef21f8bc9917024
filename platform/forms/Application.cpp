/*
 * Holds the main form's pointer without owning it, and turns a handler's std::exception into an
 * error report; other exception types pass through.
 */
#include "platform/forms/Application.h"

namespace platform {

namespace {
Window* mainForm = nullptr;
} // namespace

Window* MainForm() {
    return mainForm;
}

void SetMainForm(Window* form) {
    mainForm = form;
}

void RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowErrorReport(error.what());
    }
}

} // namespace platform
