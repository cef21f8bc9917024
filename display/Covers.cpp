/*
 * Keeps a window over each screen other than the saver's while screens come and go.
 * CoverOtherScreens drops any earlier state, covers the present screens and connects the
 * application's screen signals to AddCover and RemoveCover; RemoveCovers undoes all of it. The
 * windows and both connections live in one shared record, so a single set exists at a time.
 */
#include "display/Covers.h"

#include "platform/CoverWindow.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace display {

namespace {

struct Cover {
    QScreen* Screen; // compared only: a removed screen may be on its way out
    // Turns null if the window is destroyed elsewhere, so each use tests it first.
    QPointer<platform::CoverWindow> Window;
};
struct Covers {
    QPointer<QScreen> SaverScreen;
    std::vector<Cover> Windows;
    QMetaObject::Connection Added;
    QMetaObject::Connection Removed;
};
Covers covers;

void AddCover(QScreen* screen) {
    // When SaverScreen is null nothing matches, and every screen gets a cover.
    if (screen == covers.SaverScreen) {
        return;
    }
    auto* window = new platform::CoverWindow(screen);
    window->ShowOverScreen();
    covers.Windows.push_back({screen, window});
}

void RemoveCover(QScreen* screen) {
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

void CoverOtherScreens(QScreen* saverScreen) {
    // Must run first: it drops old connections, which would cover a new screen twice, and it
    // clears SaverScreen.
    RemoveCovers();
    covers.SaverScreen = saverScreen;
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
    covers.SaverScreen = nullptr;
}

// Hidden or already destroyed windows are left out.
int CoverCount() {
    return static_cast<int>(
        std::count_if(covers.Windows.begin(), covers.Windows.end(), [](const Cover& cover) {
            return cover.Window != nullptr && cover.Window->isVisible();
        }));
}

} // namespace display
