#include "platform/forms/ScreenCovers.h"

#include "platform/forms/qt/NativeWindow.h"
#include "platform/x11/CoverWindow.h"
#include "platform/x11/Heads.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <utility>
#include <vector>

namespace platform {

namespace {

struct Covers {
    QPointer<QWidget> Saver;
    std::vector<QPointer<CoverWindow>> Windows;
    // The receiver of every connection to the screens.
    QObject* Watcher = nullptr;
    std::function<void()> PlaceSaver;
    std::function<void()> ScreensChanged;
    bool PlacingQueued = false;
};
Covers covers;

// Input on a cover may be what ends the saver: the window goes once its event is done.
void DropCover(CoverWindow* window) {
    if (window != nullptr) {
        window->hide();
        window->deleteLater();
    }
}

// One cover over each head but the saver's, each placed anew: Qt may keep a screen across a
// change and only move it, or not hear of the move, and it moves windows between screens itself.
void PlaceCovers() {
    std::erase_if(covers.Windows, [](const QPointer<CoverWindow>& window) { return !window; });
    // The saver's head, and any other in the same place (a mirrored one).
    const QPoint own = covers.Saver != nullptr ? covers.Saver->geometry().center() : QPoint();
    std::vector<QRect> others = Heads();
    std::erase_if(others, [own](const QRect& head) { return head.contains(own); });
    while (covers.Windows.size() > others.size()) {
        DropCover(covers.Windows.back());
        covers.Windows.pop_back();
    }
    while (covers.Windows.size() < others.size()) {
        covers.Windows.emplace_back(new CoverWindow);
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
        covers.Windows[i]->ShowOver(others[i]);
    }
}

// Once the screens have settled (Qt moves a window off a removed screen onto another, but
// leaves it where it was; a primary screen is chosen after), every window is placed again.
void PlaceAll() {
    if (!covers.PlacingQueued) {
        return; // the covers were removed meanwhile
    }
    covers.PlacingQueued = false;
    if (covers.PlaceSaver) {
        covers.PlaceSaver(); // and then SaverMovedTo
    } else {
        PlaceCovers();
    }
}

// At once, before the input queued behind the change (the server's notice comes first, Qt's
// screens after, and not for every notice); the placing once, after the last change of a burst.
void ScreensChanged() {
    if (covers.ScreensChanged) {
        covers.ScreensChanged();
    }
    if (!covers.PlacingQueued) {
        covers.PlacingQueued = true;
        QMetaObject::invokeMethod(covers.Watcher, PlaceAll, Qt::QueuedConnection);
    }
}

void FollowScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, covers.Watcher, ScreensChanged);
}

void FollowScreens() {
    QObject* watcher = covers.Watcher;
    for (QScreen* screen : QGuiApplication::screens()) {
        FollowScreen(screen);
    }
    QObject::connect(qApp, &QGuiApplication::screenAdded, watcher, [](QScreen* screen) {
        FollowScreen(screen);
        ScreensChanged();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, watcher, ScreensChanged);
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, watcher, ScreensChanged);
    WatchScreenChanges(ScreensChanged);
}

} // namespace

void CoverOtherScreens(const Window& saver, std::function<void()> placeSaver,
                       std::function<void()> screensChanged) {
    RemoveCovers();
    covers.Saver = WidgetOf(saver);
    covers.PlaceSaver = std::move(placeSaver);
    covers.ScreensChanged = std::move(screensChanged);
    covers.Watcher = new QObject;
    FollowScreens();
    PlaceCovers();
}

void RemoveCovers() {
    // A change may be what ends the saver: the watcher goes once its call is done.
    if (covers.Watcher != nullptr) {
        QObject::disconnect(qApp, nullptr, covers.Watcher, nullptr);
        for (QScreen* screen : QGuiApplication::screens()) {
            QObject::disconnect(screen, nullptr, covers.Watcher, nullptr);
        }
        std::exchange(covers.Watcher, nullptr)->deleteLater();
        WatchScreenChanges({});
    }
    covers.PlacingQueued = false;
    for (const QPointer<CoverWindow>& window : covers.Windows) {
        DropCover(window);
    }
    covers.Windows.clear();
    covers.Saver = nullptr;
    covers.PlaceSaver = nullptr;
    covers.ScreensChanged = nullptr;
}

void SaverMovedTo(const Window& saver) {
    if (covers.Watcher != nullptr) {
        covers.Saver = WidgetOf(saver);
        PlaceCovers();
    }
}

} // namespace platform
