/*
 * Lists the monitors as rectangles in Qt's logical pixels and calls back when the server reports a
 * change of them. Both public functions first ask whether Qt runs on xcb and then borrow Qt's own
 * connection, so nothing here opens or closes one. The list is made afresh at each call by round
 * trips to the server, and Qt's screens stand in when that gives nothing. The watch is a single
 * event filter kept in a static: the first call that finds RandR installs it, and later calls only
 * replace its callback.
 */
#include "platform/x11/Heads.h"

#include "platform/x11/X11Presenter.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// RandR's screen change notice, then its notice of a changed CRTC, output or resource.
constexpr int kRandRNotices = 2;

bool OnX11() {
    return QCoreApplication::instance() != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

const xcb_screen_t* RootScreen(xcb_connection_t* connection) {
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // A screen number beyond the list ends on the last root: with two roots and number 5, rem goes
    // from 2 to 1 and the loop stops at the second.
    for (int i = ScreenNumber(); i > 0 && roots.rem > 1; --i) {
        xcb_screen_next(&roots);
    }
    return roots.rem > 0 ? roots.data : nullptr;
}

// Qt's device pixels per logical one on the screen of that name (the output's), else on the
// primary screen.
qreal RatioOf(xcb_connection_t* connection, xcb_atom_t name) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, name), nullptr);
    QString text;
    if (reply != nullptr) {
        // The name is counted, not ended by a zero, and lies inside the reply, so it is copied
        // before the reply is freed.
        text = QString::fromLatin1(xcb_get_atom_name_name(reply),
                                   xcb_get_atom_name_name_length(reply));
        std::free(reply);
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == text) {
            return screen->devicePixelRatio();
        }
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->devicePixelRatio() : 1;
}

// A head in Qt's logical pixels: its corner stays where it is, its size is divided by the
// screen's ratio, as Qt scales each screen about its corner.
QRect Logical(const xcb_randr_monitor_info_t& head, qreal ratio) {
    // A head of 3840 by 2160 at x 1920 with ratio 2 becomes 1920 by 1080, still at x 1920.
    return {head.x, head.y, qRound(head.width / ratio), qRound(head.height / ratio)};
}

std::vector<QRect> ServerHeads(xcb_connection_t* connection) {
    std::vector<QRect> heads;
    const xcb_screen_t* screen = RootScreen(connection);
    if (screen == nullptr) {
        return heads;
    }
    // The 1 asks for active monitors only.
    xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr);
    if (reply == nullptr) {
        return heads;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem != 0;
         xcb_randr_monitor_info_next(&it)) {
        const QRect head = Logical(*it.data, RatioOf(connection, it.data->name));
        if (it.data->primary != 0) {
            heads.insert(heads.begin(), head);
        } else {
            heads.push_back(head);
        }
    }
    std::free(reply);
    return heads;
}

class ChangeFilter : public QAbstractNativeEventFilter {
public:
    explicit ChangeFilter(std::uint8_t firstEvent) : firstEvent_(firstEvent) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
        if (type == "xcb_generic_event_t" && Changed) {
            // The top bit only marks an event that a client sent with SendEvent, so it is masked
            // off.
            const int code = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F;
            if (code >= firstEvent_ && code < firstEvent_ + kRandRNotices) {
                Changed();
            }
        }
        return false; // Qt sees the event too
    }

    // While this is empty the notices are ignored; the filter stays installed either way.
    std::function<void()> Changed;

private:
    std::uint8_t firstEvent_;
};

} // namespace

std::vector<QRect> Heads() {
    xcb_connection_t* connection = OnX11() ? X11Connection() : nullptr;
    std::vector<QRect> heads =
        connection != nullptr ? ServerHeads(connection) : std::vector<QRect>{};
    if (heads.empty()) {
        for (const QScreen* screen : QGuiApplication::screens()) {
            heads.push_back(screen->geometry());
        }
    }
    return heads;
}

void WatchScreenChanges(std::function<void()> changed) {
    xcb_connection_t* connection = OnX11() ? X11Connection() : nullptr;
    if (connection == nullptr) {
        return;
    }
    static ChangeFilter* filter = nullptr; // once installed, lives as long as the program
    if (filter == nullptr) {
        const xcb_query_extension_reply_t* randr =
            xcb_get_extension_data(connection, &xcb_randr_id);
        // Returning here leaves filter null, so a later call asks again.
        if (randr == nullptr || randr->present == 0) {
            return;
        }
        // The server assigns an extension's event numbers at run time, so the filter is given the
        // first. If that is 89, it answers to 89 and 90.
        filter = new ChangeFilter(randr->first_event);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
    filter->Changed = std::move(changed);
}

} // namespace platform
