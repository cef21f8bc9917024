#include "platform/forms/ScreenCovers.h"

#include "platform/forms/qt/NativeWindow.h"
#include "platform/x11/CoverWindow.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <utility>
#include <vector>

namespace platform {

namespace {

struct Cover {
    QScreen* Screen; // compared only: a removed screen may be on its way out
    QPointer<CoverWindow> Window;
};
struct Covers {
    QPointer<QScreen> SaverScreen;
    std::vector<Cover> Windows;
    QMetaObject::Connection Added;
    QMetaObject::Connection Removed;
    QMetaObject::Connection SaverMoved;
    std::function<void()> PlaceSaver;
};
Covers covers;

// Once the screens have settled (Qt moves a window off a removed screen onto another, but
// leaves it where it was; a primary screen is chosen after), the saver is placed again.
void PlaceSaverLater() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            if (covers.PlaceSaver) {
                covers.PlaceSaver();
            }
        },
        Qt::QueuedConnection);
}

void FollowSaverScreen(QScreen* screen) {
    QObject::disconnect(covers.SaverMoved);
    covers.SaverScreen = screen;
    if (screen != nullptr) {
        covers.SaverMoved = QObject::connect(screen, &QScreen::geometryChanged, PlaceSaverLater);
    }
}

void AddCover(QScreen* screen) {
    if (screen == covers.SaverScreen) {
        return;
    }
    auto* window = new CoverWindow(screen);
    window->ShowOverScreen();
    covers.Windows.push_back({screen, window});
}

void RemoveCover(QScreen* screen) {
    if (screen == covers.SaverScreen) {
        FollowSaverScreen(nullptr);
        PlaceSaverLater();
    }
    std::erase_if(covers.Windows, [screen](const Cover& cover) {
        if (cover.Screen != screen) {
            return false;
        }
        if (cover.Window != nullptr) {
            cover.Window->deleteLater();
        }
        return true;
    });
}

} // namespace

void CoverOtherScreens(const Window& saver, std::function<void()> placeSaver) {
    RemoveCovers();
    FollowSaverScreen(WidgetOf(saver)->screen());
    covers.PlaceSaver = std::move(placeSaver);
    for (QScreen* screen : QGuiApplication::screens()) {
        AddCover(screen);
    }
    covers.Added = QObject::connect(qApp, &QGuiApplication::screenAdded, AddCover);
    covers.Removed = QObject::connect(qApp, &QGuiApplication::screenRemoved, RemoveCover);
}

void RemoveCovers() {
    QObject::disconnect(covers.Added);
    QObject::disconnect(covers.Removed);
    // Input on a cover may be what ends the saver: the window goes once its event is done.
    for (const Cover& cover : covers.Windows) {
        if (cover.Window != nullptr) {
            cover.Window->hide();
            cover.Window->deleteLater();
        }
    }
    covers.Windows.clear();
    FollowSaverScreen(nullptr);
    covers.PlaceSaver = nullptr;
}

void SaverMovedTo(const Window& saver) {
    QScreen* screen = WidgetOf(saver)->screen();
    if (screen != covers.SaverScreen) {
        FollowSaverScreen(nullptr);
        RemoveCover(screen);
        FollowSaverScreen(screen);
    }
}

} // namespace platform
