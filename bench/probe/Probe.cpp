// orlixss-probe: the measurements of bench/footprint.sh that a shell cannot take precisely.
//
//   orlixss-probe first-frame [--centre SIDE | --window-rows STEP] [--timeout-ms N] -- CMD...
//     Watches the root window of $DISPLAY for the map of a top-level window, starts CMD, and once
//     the window is mapped reads the server's pixels every millisecond until one is not black:
//     with --centre a SIDE x SIDE square at the screen's centre (default 64), with --window-rows
//     every STEP-th row of the mapped window. Prints "LAUNCH_TO_MAP MAP_TO_FIRST" in ms, then
//     ends CMD. The server's root must start black (Xvfb -br).
//   orlixss-probe frames [--centre SIDE | --window] [--interval-ms N] [--seconds N]
//     Counts the frames that a running program shows over N seconds (default 3), reading every
//     interval (default 5 ms) a SIDE x SIDE square at the screen's centre (default 256) or the
//     largest window shown. Prints "FRAMES_A_SECOND FRAMES".
//   orlixss-probe cpu -- CMD...
//     Runs CMD to its end and prints its user + system CPU in microseconds.
//
// Exit status 0 on a figure, 1 when there is none (CMD ended, timed out, no server), 2 on a
// bad command line.

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNoFigure = 1;
constexpr int kBadArguments = 2;

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int Usage() {
    std::fputs("usage: orlixss-probe first-frame [--centre SIDE | --window-rows STEP]"
               " [--timeout-ms N] -- COMMAND [ARG...]\n"
               "       orlixss-probe frames [--centre SIDE | --window] [--interval-ms N]"
               " [--seconds N]\n"
               "       orlixss-probe cpu -- COMMAND [ARG...]\n",
               stderr);
    return kBadArguments;
}

std::optional<int> Positive(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 1'000'000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// The command being timed, ended with the probe when Ctrl-C or SIGTERM ends the probe.
volatile sig_atomic_t timedChild = 0;

// Ends by the signal itself, so that a shell waiting for the probe sees the Ctrl-C.
void EndTimedChild(int signal) {
    if (timedChild > 0) {
        const pid_t child = static_cast<pid_t>(timedChild);
        kill(-child, SIGTERM);
        bool reaped = false;
        for (int i = 0; i < 200 && !reaped; ++i) {
            const timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
            reaped = waitpid(child, nullptr, WNOHANG) == child;
        }
        kill(-child, SIGKILL);
        if (!reaped) {
            waitpid(child, nullptr, 0);
        }
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Starts the command; in a process group of its own when it is to be ended, so that whatever it
// starts ends with it.
pid_t Launch(char** command, bool group) {
    const pid_t child = fork();
    if (child == 0) {
        if (group) {
            setpgid(0, 0);
        }
        execvp(command[0], command);
        std::fprintf(stderr, "orlixss-probe: cannot run %s: %s\n", command[0],
                     std::strerror(errno));
        _exit(127);
    }
    if (child > 0 && group) {
        setpgid(child, child); // also here, so no signal can come before the child's own call
    }
    return child;
}

// Ends the command's process group: SIGTERM, then SIGKILL after a grace of two seconds.
void End(pid_t child) {
    kill(-child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            kill(-child, SIGKILL); // what it started and left behind
            return;
        }
        usleep(10'000);
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

bool Ended(pid_t child) {
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child;
}

struct Area {
    int X = 0, Y = 0, Width = 0, Height = 0, Step = 1;
};

using Reply = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>;

class Server {
public:
    Server() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
    ~Server() { xcb_disconnect(connection_); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The default screen, its root selected for SubstructureNotify; false with a message when
    // there is no server or its pixels are not 32 bits wide.
    bool Open() {
        if (xcb_connection_has_error(connection_)) {
            std::fputs("orlixss-probe: cannot open the display\n", stderr);
            return false;
        }
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < screenNumber_ && screens.rem; ++i) {
            xcb_screen_next(&screens);
        }
        if (!screens.rem) {
            std::fputs("orlixss-probe: no such screen\n", stderr);
            return false;
        }
        screen_ = screens.data;
        if (!FindColourMask(setup)) {
            return false;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection_,
                              xcb_change_window_attributes_checked(connection_, screen_->root,
                                                                   XCB_CW_EVENT_MASK, &mask)),
            &std::free);
        if (error) {
            std::fputs("orlixss-probe: cannot watch the root window\n", stderr);
            return false;
        }
        return true;
    }

    int Fd() const { return xcb_get_file_descriptor(connection_); }
    bool Broken() const { return xcb_connection_has_error(connection_) != 0; }
    int ScreenWidth() const { return screen_->width_in_pixels; }
    int ScreenHeight() const { return screen_->height_in_pixels; }

    // The next top-level window mapped, if one was among the events waiting.
    std::optional<xcb_window_t> MappedWindow() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::optional<xcb_window_t> mapped;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event == screen_->root) {
                    mapped = map->window;
                }
            }
            std::free(event);
            if (mapped) {
                return mapped;
            }
        }
        return std::nullopt;
    }

    // The window's rectangle on the screen, clipped to it.
    std::optional<Area> WindowArea(xcb_window_t window) {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &std::free);
        if (!geometry) {
            return std::nullopt;
        }
        Area area;
        area.X = std::max<int>(0, geometry->x);
        area.Y = std::max<int>(0, geometry->y);
        area.Width = std::min<int>(ScreenWidth(), geometry->x + geometry->width) - area.X;
        area.Height = std::min<int>(ScreenHeight(), geometry->y + geometry->height) - area.Y;
        if (area.Width <= 0 || area.Height <= 0) {
            return std::nullopt;
        }
        return area;
    }

    // What the area (every Step-th row of it) holds on the screen: whether any pixel is not
    // black, and a hash of its pixels. The requests of one look go out together and their
    // replies are read after.
    struct Look {
        bool Lit = false;
        std::uint64_t Hash = 0xcbf29ce484222325u;
    };
    std::optional<Look> LookAt(const Area& area) {
        cookies_.clear();
        const int rowsPerRequest = area.Step == 1 ? area.Height : 1;
        for (int y = area.Y; y < area.Y + area.Height;
             y += area.Step == 1 ? area.Height : area.Step) {
            cookies_.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                             static_cast<std::int16_t>(area.X),
                                             static_cast<std::int16_t>(y),
                                             static_cast<std::uint16_t>(area.Width),
                                             static_cast<std::uint16_t>(rowsPerRequest), ~0u));
        }
        Look look;
        bool failed = false;
        for (const xcb_get_image_cookie_t cookie : cookies_) {
            const Reply reply(xcb_get_image_reply(connection_, cookie, nullptr), &std::free);
            if (!reply) {
                failed = true;
                continue;
            }
            const std::uint8_t* data = xcb_get_image_data(reply.get());
            const int length = xcb_get_image_data_length(reply.get());
            for (int i = 0; i + 4 <= length; i += 4) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, data + i, 4);
                pixel &= colourMask_;
                look.Lit = look.Lit || pixel != 0;
                look.Hash = (look.Hash ^ pixel) * 0x100000001b3u; // FNV-1a, a pixel at a time
            }
        }
        if (failed) {
            return std::nullopt;
        }
        return look;
    }

    // The largest viewable top-level window's rectangle on the screen.
    std::optional<Area> LargestWindowArea() {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr),
            &std::free);
        if (!tree) {
            return std::nullopt;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        std::optional<Area> largest;
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, children[i]), nullptr),
                &std::free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            const std::optional<Area> area = WindowArea(children[i]);
            if (area &&
                (!largest || area->Width * area->Height > largest->Width * largest->Height)) {
                largest = area;
            }
        }
        return largest;
    }

private:
    bool FindColourMask(const xcb_setup_t* setup) {
        bool wide = false;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
             xcb_format_next(&f)) {
            if (f.data->depth == screen_->root_depth) {
                wide = f.data->bits_per_pixel == 32;
            }
        }
        for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem;
             xcb_depth_next(&d)) {
            for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
                 xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen_->root_visual) {
                    colourMask_ = v.data->red_mask | v.data->green_mask | v.data->blue_mask;
                }
            }
        }
        if (!wide || colourMask_ == 0 ||
            xcb_get_setup(connection_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
            std::fputs("orlixss-probe: the screen needs 32-bit little-endian true-colour pixels\n",
                       stderr);
            return false;
        }
        return true;
    }

    int screenNumber_ = 0;
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    std::uint32_t colourMask_ = 0;
    std::vector<xcb_get_image_cookie_t> cookies_;
};

void SleepMs(int ms) {
    timespec pause{0, static_cast<long>(ms) * 1'000'000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

int FirstFrame(int argc, char** argv) {
    std::optional<int> centre;
    std::optional<int> rowStep;
    int timeoutMs = 10'000;
    int i = 0;
    for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view option(argv[i]);
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::optional<int> value = Positive(argv[++i]);
        if (!value) {
            return Usage();
        }
        if (option == "--centre") {
            centre = value;
        } else if (option == "--window-rows") {
            rowStep = value;
        } else if (option == "--timeout-ms") {
            timeoutMs = *value;
        } else {
            return Usage();
        }
    }
    if (i + 1 >= argc || (centre && rowStep)) {
        return Usage();
    }
    char** command = argv + i + 1;

    Server server;
    if (!server.Open()) {
        return kNoFigure;
    }
    const double launched = NowMs();
    std::signal(SIGINT, EndTimedChild);
    std::signal(SIGTERM, EndTimedChild);
    const pid_t child = Launch(command, true);
    timedChild = child;
    if (child < 0) {
        std::perror("orlixss-probe: fork");
        return kNoFigure;
    }
    const auto fail = [child](const char* why) {
        std::fprintf(stderr, "orlixss-probe: %s\n", why);
        End(child);
        return kNoFigure;
    };

    std::optional<xcb_window_t> window;
    double mapped = 0;
    while (!window) {
        window = server.MappedWindow();
        mapped = NowMs();
        if (window) {
            break;
        }
        if (server.Broken()) {
            return fail("lost the display");
        }
        if (Ended(child)) {
            return fail("the command ended before it mapped a window");
        }
        if (mapped - launched > timeoutMs) {
            return fail("no window was mapped in time");
        }
        pollfd readable{server.Fd(), POLLIN, 0};
        poll(&readable, 1, 1); // wakes at the event; the timeout is for the checks above
    }

    Area area;
    if (rowStep) {
        const std::optional<Area> whole = server.WindowArea(*window);
        if (!whole) {
            return fail("the mapped window is not on the screen");
        }
        area = *whole;
        area.Step = *rowStep;
    } else {
        const int side =
            std::min({centre.value_or(64), server.ScreenWidth(), server.ScreenHeight()});
        area = {(server.ScreenWidth() - side) / 2, (server.ScreenHeight() - side) / 2, side, side,
                1};
    }
    for (;;) {
        const std::optional<Server::Look> look = server.LookAt(area);
        const double now = NowMs();
        if (!look) {
            return fail("cannot read the screen's pixels");
        }
        if (look->Lit) {
            std::printf("%.2f %.2f\n", mapped - launched, now - mapped);
            std::fflush(stdout);
            End(child);
            return 0;
        }
        if (Ended(child)) {
            return fail("the command ended before it drew");
        }
        if (now - mapped > timeoutMs) {
            return fail("nothing was drawn in time");
        }
        SleepMs(1);
    }
}

// Counts the frames a running program shows: every interval the area is read, and a change
// counts as a new frame when it comes at least a third of a tick after the last one (a frame
// goes out in several requests, and a look can fall between them).
int Frames(int argc, char** argv) {
    std::optional<int> centre;
    bool window = false;
    int intervalMs = 5;
    int seconds = 3;
    for (int i = 0; i < argc; ++i) {
        const std::string_view option(argv[i]);
        if (option == "--window") {
            window = true;
            continue;
        }
        const std::optional<int> value = i + 1 < argc ? Positive(argv[++i]) : std::nullopt;
        if (!value) {
            return Usage();
        }
        if (option == "--centre") {
            centre = value;
        } else if (option == "--interval-ms") {
            intervalMs = *value;
        } else if (option == "--seconds") {
            seconds = *value;
        } else {
            return Usage();
        }
    }
    if (centre && window) {
        return Usage();
    }
    Server server;
    if (!server.Open()) {
        return kNoFigure;
    }
    Area area;
    if (window) {
        const std::optional<Area> largest = server.LargestWindowArea();
        if (!largest) {
            std::fputs("orlixss-probe: no window is shown\n", stderr);
            return kNoFigure;
        }
        area = *largest;
    } else {
        const int side =
            std::min({centre.value_or(256), server.ScreenWidth(), server.ScreenHeight()});
        area = {(server.ScreenWidth() - side) / 2, (server.ScreenHeight() - side) / 2, side, side,
                1};
    }
    constexpr double kGapMs = 55.0 / 3;
    std::optional<std::uint64_t> last;
    double first = 0;
    double latest = -kGapMs;
    long frames = 0;
    const double end = NowMs() + seconds * 1e3;
    while (NowMs() < end) {
        const std::optional<Server::Look> look = server.LookAt(area);
        if (!look) {
            std::fputs("orlixss-probe: cannot read the screen's pixels\n", stderr);
            return kNoFigure;
        }
        const double now = NowMs();
        if (last && look->Hash != *last && now - latest >= kGapMs) {
            if (frames++ == 0) {
                first = now;
            }
            latest = now;
        }
        last = look->Hash;
        SleepMs(intervalMs);
    }
    if (frames < 2) {
        std::fputs("orlixss-probe: the picture did not change\n", stderr);
        return kNoFigure;
    }
    std::printf("%.2f %ld\n", (frames - 1) * 1e3 / (latest - first), frames);
    return 0;
}

int Cpu(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[0]) != "--") {
        return Usage();
    }
    const pid_t child = Launch(argv + 1, false);
    if (child < 0) {
        std::perror("orlixss-probe: fork");
        return kNoFigure;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("orlixss-probe: wait4");
            return kNoFigure;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "orlixss-probe: %s failed\n", argv[1]);
        return kNoFigure;
    }
    const auto micros = [](const timeval& t) {
        return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_usec;
    };
    std::printf("%lld\n", micros(usage.ru_utime) + micros(usage.ru_stime));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string_view mode(argv[1]);
    if (mode == "first-frame") {
        return FirstFrame(argc - 2, argv + 2);
    }
    if (mode == "frames") {
        return Frames(argc - 2, argv + 2);
    }
    if (mode == "cpu") {
        return Cpu(argc - 2, argv + 2);
    }
    return Usage();
}
