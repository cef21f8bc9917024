#include "app/Startup.h"

#include "app/CommandLine.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "options/Headless.h"
#include "platform/forms/Application.h"
#include "platform/session/Descriptors.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/SessionBus.h"
#include "platform/session/Signals.h"
#include "platform/x11/Display.h"
#include "platform/x11/WindowLoss.h"

#include <cstdlib>
#include <iostream>

namespace app {

namespace {

constexpr const char* kModuleName = "ORLIXSS";

std::string FirstArgument(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += argument;
    }
    std::string first;
    std::size_t i = 0;
    // Blanks, tabs and other control characters separate arguments.
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) <= ' ') {
        ++i;
    }
    while (i < commandLine.size() && static_cast<unsigned char>(commandLine[i]) > ' ') {
        first += commandLine[i];
        ++i;
    }
    return first;
}

} // namespace

Mode SelectMode(const std::vector<std::string>& arguments) {
    std::string first = FirstArgument(arguments);
    for (char& c : first) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return first == "/S" ? Mode::Saver : Mode::Options;
}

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

bool StartHosted(const std::optional<std::string>& windowId) {
    const std::optional<std::uint32_t> window =
        windowId ? platform::ParseWindowId(*windowId) : platform::RootWindow();
    std::string why = "not a window id";
    if (!window || *window == 0 ||
        !display::Form1->Host(*window, display::kVScrnWidth, display::kVScrnHeight, &why)) {
        std::cerr << "orlixss: cannot draw into window '" << windowId.value_or("root")
                  << "': " << why << '\n';
        return false;
    }
    display::Form1->SetHostGoneHandler(platform::Application::Terminate);
    return true;
}

int Run(int argc, char** argv) {
    // Before anything is opened, and before anything slow: a daemon may end its saver the
    // moment it starts it.
    platform::HoldStandardDescriptors();
    platform::CatchQuitSignals();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = ParseCommandLine(arguments, std::getenv("XSCREENSAVER_WINDOW"));
    if (line.Asked != Request::Run) {
        std::cout << (line.Asked == Request::Help
                          ? UsageText()
                          : std::string("orlixss ") + ORLIXSS_VERSION + "\n");
        return 0;
    }
    const bool hosted = line.RunMode == Mode::Hosted;
    // The display first: a copy that cannot reach it must not hold the lock meanwhile.
    const std::optional<std::string> problem = platform::DisplayProblem(hosted);
    if (platform::QuitSignalled()) {
        return 0;
    }
    if (problem) {
        std::cerr << *problem << '\n';
        return 1;
    }
    // Then, before any settings are read: a second copy creates nothing and reads no settings. A
    // daemon runs one hosted saver per monitor and per preview: those take no lock.
    std::optional<platform::InstanceLock> lock;
    if (!hosted) {
        lock.emplace(kModuleName);
        if (lock->PreviousInstance()) {
            return 0;
        }
    }
    for (const std::string& warning : line.Warnings) {
        std::cerr << "orlixss: " << warning << '\n';
    }

    platform::StartNoSessionBus();
    platform::Application application(argc, argv);
    platform::QuitOnSignals(); // a signal that came during start-up quits the loop at once
    platform::QuitWhenDestroyedFromOutside();
    if (const std::optional<std::string> problem = platform::UnsupportedScreen();
        problem && !hosted) {
        std::cerr << "orlixss: " << *problem << '\n';
        return 1;
    }
    SetApplicationIcon();
    CreateForms(line.RunMode);
    if (hosted) {
        ApplyOverrides(line.Settings);
        if (!StartHosted(line.Window)) {
            return 1;
        }
    } else {
        ShowMainForm(line.RunMode);
    }
    application.Run();
    return 0;
}

} // namespace app
