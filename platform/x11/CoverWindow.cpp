#include "platform/x11/CoverWindow.h"

#include "platform/x11/X11Presenter.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace platform {

CoverWindow::CoverWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_PaintOnScreen, QGuiApplication::platformName() == QLatin1String("xcb"));
    setMouseTracking(true);
    setWindowTitle(QStringLiteral("Cover"));
}

CoverWindow::~CoverWindow() = default;

void CoverWindow::ShowOver(const QRect& head) {
    // Without a window manager full screen alone keeps the default size.
    setGeometry(head);
    if (testAttribute(Qt::WA_PaintOnScreen) && presenter_ == nullptr) {
        // The native window first, so its first paint already has the server's drawing.
        presenter_ = X11Presenter::ForWindow(static_cast<std::uint32_t>(winId()));
        setAttribute(Qt::WA_PaintOnScreen, presenter_ != nullptr);
    }
    // Full screen without showFullScreen(), which would also ask for the activation.
    setWindowState(Qt::WindowFullScreen);
    show();
}

QPaintEngine* CoverWindow::paintEngine() const {
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void CoverWindow::paintEvent(QPaintEvent* event) {
    if (presenter_ != nullptr) {
        // All of it, whatever Qt's logical pixels are in the window's device pixels: the server
        // clips the fill to the window.
        presenter_->FillRect(0, 0, 0x7FFF, 0x7FFF, 0);
        presenter_->Flush();
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::black);
}

} // namespace platform
