#include "platform/forms/FormWidget.h"

#include "platform/forms/Application.h"
#include "platform/forms/CanvasImage.h"
#include "platform/forms/Form.h"
#include "platform/x11/X11Host.h"
#include "platform/x11/X11Presenter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace platform {

namespace {

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QRect ToQRect(int left, int top, int right, int bottom) {
    return {left, top, right - left, bottom - top};
}

} // namespace

FormWidget::FormWidget(Form& form) : form_(form) {
    // The back buffer covers every pixel: no background erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // On X11 the form draws its window itself, from the back buffer: no backing store, so no
    // second window-sized image on our side.
    setAttribute(Qt::WA_PaintOnScreen, OnX11());
    // The old window received every mouse move, buttons pressed or not.
    setMouseTracking(true);
}

FormWidget::~FormWidget() = default;

void FormWidget::SetStyle(BorderStyle border, FormStyle style) {
    Qt::WindowFlags flags = Qt::Window;
    flags.setFlag(Qt::FramelessWindowHint, border == BorderStyle::None);
    flags.setFlag(Qt::WindowStaysOnTopHint, style == FormStyle::StayOnTop);
    setWindowFlags(flags);
}

void FormWidget::FollowBackBuffer() {
    frame_ = ImageOf(form_.backBuffer_);
}

bool FormWidget::Showing() const {
    if (host_ != nullptr) {
        return true;
    }
    const QWindow* window = windowHandle();
    return isVisible() && window != nullptr && window->isExposed();
}

void FormWidget::Present() {
    if (presenter_ != nullptr && Showing()) {
        PresentToServer();
    } else if (presenter_ == nullptr && isVisible()) {
        const Form::ChangedRect bounds = form_.ChangedBounds();
        update(ToQRect(bounds.Left, bounds.Top, bounds.Right,
                       bounds.Bottom)); // painted from the back buffer
    }
}

void FormWidget::PresentToServer() {
    const QImage& frame = frame_;
    if (host_ != nullptr && hostSize_ != frame.size()) {
        // The window's pixels that show what changed.
        if (form_.AllChanged()) {
            presenter_->PutScaled(frame, QRect(QPoint(0, 0), hostSize_), hostSize_);
        } else {
            for (const Form::ChangedRect& r : form_.changedRects_) {
                presenter_->PutScaledRect(frame, ToQRect(r.Left, r.Top, r.Right, r.Bottom),
                                          hostSize_);
            }
            presenter_->PutScaledPixels(frame, form_.changedPixels_.data(),
                                        form_.changedPixelCount_, hostSize_);
        }
    } else if (form_.AllChanged()) {
        presenter_->PutRect(frame, frame.rect());
    } else {
        // Rectangles as images (the cube), single pixels as points (the stars): what the
        // server does follows what changed, however large the window.
        for (const Form::ChangedRect& r : form_.changedRects_) {
            presenter_->PutRect(frame, ToQRect(r.Left, r.Top, r.Right, r.Bottom));
        }
        presenter_->PutPixels(frame, form_.changedPixels_.data(), form_.changedPixelCount_);
    }
    presenter_->Flush();
}

bool FormWidget::Host(std::uint32_t window, std::string* why) {
    host_ = X11Host::Watch(window);
    if (host_ == nullptr && why != nullptr) {
        *why = "no such window";
    }
    presenter_ = host_ != nullptr ? X11Presenter::ForWindow(window, why) : nullptr;
    if (presenter_ == nullptr) {
        host_.reset();
        return false;
    }
    connect(host_.get(), &X11Host::Resized, this, &FormWidget::FollowHost);
    connect(host_.get(), &X11Host::Exposed, this, &FormWidget::ExposeHost);
    connect(host_.get(), &X11Host::Destroyed, this, [this] {
        host_.release()->deleteLater(); // it is the one signalling
        presenter_.reset();
        close();
        if (hostGone_) {
            hostGone_();
        }
    });
    FollowHost(host_->Size());
    return true;
}

void FormWidget::FollowHost(QSize size) {
    hostSize_ = size;
    form_.FollowHostSize(size.width(), size.height());
    ExposeHost(QRect(QPoint(0, 0), size));
}

void FormWidget::ExposeHost(const QRect& rect) {
    // The window system exposing the window is the old paint message.
    RunHandler([this] { form_.OnPaint(); });
    if (presenter_ == nullptr) {
        return;
    }
    const QImage& frame = frame_;
    if (hostSize_ != frame.size()) {
        presenter_->PutScaled(frame, rect, hostSize_);
    } else {
        presenter_->PutRect(frame, rect);
    }
    presenter_->Flush();
    form_.ForgetChanges();
}

void FormWidget::ShowMaximized() {
    // The primary screen, wherever the form was made.
    QScreen* target = QGuiApplication::primaryScreen();
    if (target != nullptr) {
        setScreen(target);
        // Without a window manager full screen alone keeps the default size.
        setGeometry(target->geometry());
    }
    showFullScreen();
}

void FormWidget::Maximize() {
    // Only a shown window has a state to change: a late activation of a closed one must not
    // bring it back.
    if (isVisible() && (windowState() & Qt::WindowFullScreen) == 0) {
        ShowMaximized();
    }
}

void FormWidget::WatchWindow() {
    // A close destroys the native window; the next show brings a new one to watch and draw.
    if (windowHandle() != nullptr && windowHandle() != watchedWindow_) {
        windowHandle()->installEventFilter(this);
        watchedWindow_ = windowHandle();
        presenter_ = testAttribute(Qt::WA_PaintOnScreen)
                         ? X11Presenter::ForWindow(static_cast<std::uint32_t>(winId()))
                         : nullptr;
        // A window whose pixels we cannot send as they are is painted by Qt.
        setAttribute(Qt::WA_PaintOnScreen, presenter_ != nullptr);
    }
}

QPaintEngine* FormWidget::paintEngine() const {
    // Painting on X11 goes to the server straight (see paintEvent).
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void FormWidget::paintEvent(QPaintEvent* event) {
    const QImage& frame = frame_;
    if (presenter_ != nullptr) {
        for (const QRect& rect : event->region()) {
            presenter_->PutRect(frame, rect);
        }
        presenter_->Flush();
        return;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect.topLeft(), frame, rect);
    }
}

void FormWidget::resizeEvent(QResizeEvent* /*event*/) {
    form_.ResizeBackBuffer(width(), height());
    RunHandler([this] { form_.OnResize(); });
}

void FormWidget::showEvent(QShowEvent* event) {
    if (event->spontaneous()) {
        return; // restored from minimised: the form was never hidden
    }
    form_.closed_ = false;
    WatchWindow();
    RunHandler([this] { form_.OnShow(); });
}

void FormWidget::hideEvent(QHideEvent* event) {
    if (event->spontaneous()) {
        return;
    }
    RunHandler([this] { form_.OnHide(); });
}

void FormWidget::closeEvent(QCloseEvent* event) {
    form_.RunCloseHandler();
    event->accept();
}

void FormWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        RunHandler([this] { form_.OnActivate(); });
    }
    QWidget::changeEvent(event);
}

void FormWidget::mouseMoveEvent(QMouseEvent* /*event*/) {
    RunHandler([this] { form_.OnMouseMove(); });
}

bool FormWidget::eventFilter(QObject* watched, QEvent* event) {
    // The window system exposing the window is the old paint message; our own
    // presentation never comes this way.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        RunHandler([this] { form_.OnPaint(); });
        form_.Present();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
