#include "app/Startup.h"

#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"

namespace app {

void CreateSaverForms() {
    platform::CreateForm(display::Form1);
    platform::CreateForm(options::Config);
}

void CreateForms(Mode mode) {
    if (mode != Mode::Options) {
        CreateSaverForms();
    } else {
        platform::CreateForm(options::Config);
        platform::CreateForm(display::Form1);
    }
}

void ShowMainForm(Mode mode) {
    if (mode == Mode::Saver) {
        display::Form1->ShowMaximized();
    } else {
        options::Config->Show();
    }
}

void SetApplicationIcon() {
    // Windows without an icon of their own, both forms here, take the application's.
    platform::Application::SetIcon(":/MAINICON.png");
}

} // namespace app
