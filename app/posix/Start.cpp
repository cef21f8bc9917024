// The Linux start: the descriptors and signals of a program a daemon runs, the X display, and
// the saver hosted in a daemon's window.

#include "app/LinuxCommandLine.h"
#include "app/Startup.h"
#include "app/WindowId.h"
#include "display/Main.h"
#include "platform/forms/Application.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/posix/Descriptors.h"
#include "platform/session/posix/SessionBus.h"
#include "platform/session/posix/Signals.h"
#include "platform/x11/Display.h"
#include "platform/x11/WindowLoss.h"
#include "platform/x11/X11Presenter.h"

#include <cstdlib>
#include <iostream>
#include <optional>

namespace app {

namespace {

// Starts the saver in the window named by windowId (0x... or decimal; nothing: the root
// window) and ends the program when that window goes. False, with a line on stderr, when it
// cannot.
bool StartHosted(const std::optional<std::string>& windowId) {
    const std::optional<std::uint32_t> window =
        windowId ? ParseWindowId<std::uint32_t>(*windowId) : platform::RootWindow();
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

} // namespace

int Run(int argc, char** argv) {
    // Before anything is opened, and before anything slow: a daemon may end its saver the
    // moment it starts it, and until the loop runs a quit signal ends the program at once.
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
    if (line.Error) {
        std::cerr << "orlixss: " << *line.Error << '\n';
        return 1;
    }
    // Qt and GLib end a start without descriptors with a trap or the wrong reason.
    if (const std::optional<std::string> problem = platform::DescriptorProblem()) {
        std::cerr << *problem << '\n';
        return 1;
    }
    const bool hosted = line.RunMode == Mode::Hosted;
    // The display first: a copy that cannot reach it must not hold the lock meanwhile.
    if (const std::optional<std::string> problem = platform::DisplayProblem(hosted)) {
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

    // A server stopped after the check, or a thread Qt cannot make, would hold the lock for good.
    platform::LimitStartUp(platform::kDisplayAnswerTime);
    platform::StartNoSessionBus();
    platform::Application application(argc, argv);
    platform::QuitOnSignals();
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
