#include "app/Startup.h"

#include "display/Main.h"
#include "options/Conf.h"
#include "options/Headless.h"
#include "platform/forms/Application.h"

namespace app {

void CreateForms(Mode mode) {
    if (mode != Mode::Options) {
        options::CreateSaverForms();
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
