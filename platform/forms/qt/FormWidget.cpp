#include "platform/forms/qt/FormWidget.h"

#include "platform/forms/Application.h"
#include "platform/forms/Form.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/raster/PixelPosition.h"
#include "platform/rtl/Colour.h"
#include "platform/x11/Heads.h"
#include "platform/x11/X11Host.h"
#include "platform/x11/X11Presenter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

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
    // The scene covers every pixel: no background erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // On X11 the form draws its window itself, from its scene: no backing store, so no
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

bool FormWidget::Showing() const {
    if (host_ != nullptr) {
        return true;
    }
    const QWindow* window = windowHandle();
    return isVisible() && window != nullptr && window->isExposed();
}

void FormWidget::Present() {
    if (presenter_ != nullptr && Showing()) {
        PutChanges(PresentScaling());
        presenter_->Flush();
    } else if (presenter_ == nullptr && isVisible()) {
        const Form::Area bounds = form_.ChangedBounds();
        update(ToQRect(bounds.Left, bounds.Top, bounds.Right, bounds.Bottom));
    }
}

const Scaling* FormWidget::PresentScaling() const {
    return Unscaled(scaling_) ? nullptr : &scaling_;
}

Form::Area FormWidget::FrameArea(const QRect& rect) const {
    const Scaling& s = scaling_;
    if (s.WindowWidth <= 0 || s.WindowHeight <= 0) {
        return {0, 0, 0, 0};
    }
    const auto [left, right] =
        FrameSpan(rect.left(), rect.right() + 1, s.FrameWidth, s.WindowWidth);
    const auto [top, bottom] =
        FrameSpan(rect.top(), rect.bottom() + 1, s.FrameHeight, s.WindowHeight);
    return {left, top, right, bottom};
}

void FormWidget::FitWindow(bool resized) {
    if (testAttribute(Qt::WA_PaintOnScreen)) {
        ratio_ = devicePixelRatioF();
        scaling_ =
            BlockScaling(qRound(width() * ratio_), qRound(height() * ratio_), WholeScale(ratio_));
    } else {
        ratio_ = 1;
        scaling_ = {width(), height(), width(), height()};
    }
    resized = resized || scaling_.FrameWidth != form_.ClientWidth() ||
              scaling_.FrameHeight != form_.ClientHeight();
    form_.ResizeWindow(scaling_.FrameWidth, scaling_.FrameHeight);
    if (resized) {
        RunHandler([this] { form_.OnResize(); });
    }
}

void FormWidget::PutScene(Form::Area wanted, const Scaling* scaling) {
    const Form::SceneArea scene = form_.ClipScene(wanted);
    const Form::Area& area = scene.Whole;
    const Form::Area& part = scene.Copied;
    if (area.Empty()) {
        return;
    }
    const std::uint32_t fill = ToArgb(form_.fill_);
    if (part.Empty()) {
        presenter_->FillRect(area.Left, area.Top, area.Right, area.Bottom, fill, scaling);
    } else {
        // The image first, then the fill around it: on a large window the cube shows before
        // the server has filled the rest.
        PutCopied(part, scaling);
        presenter_->FillRect(area.Left, area.Top, area.Right, part.Top, fill, scaling);
        presenter_->FillRect(area.Left, part.Bottom, area.Right, area.Bottom, fill, scaling);
        presenter_->FillRect(area.Left, part.Top, part.Left, part.Bottom, fill, scaling);
        presenter_->FillRect(part.Right, part.Top, area.Right, part.Bottom, fill, scaling);
    }
    SendImagesUnlessPointsAgree();
    points_.clear();
    words_.clear();
    form_.pixels_.ForEach([&](std::uint32_t at, Colour colour) {
        if (area.Contains(PackedX(at), PackedY(at))) {
            points_.push_back(at);
            words_.push_back(ToArgb(colour));
        }
    });
    presenter_->PutPoints(points_.data(), words_.data(), points_.size(), scaling);
}

void FormWidget::PutCopied(const Form::Area& part, const Scaling* scaling) {
    const Form::CopyRecord& c = form_.lastCopy_;
    presenter_->PutCanvas(*c.Source, part.Left - c.DestLeft + c.SrcLeft,
                          part.Top - c.DestTop + c.SrcTop, part.Left, part.Top,
                          part.Right - part.Left, part.Bottom - part.Top, scaling);
}

void FormWidget::SendImagesUnlessPointsAgree() {
    // The points go before the images, which is right where they show what the image does.
    // Only a pixel written over the copied image since the copy shows something else.
    if (form_.windowWritten_) {
        presenter_->SendImages();
    }
}

void FormWidget::PutChanges(const Scaling* scaling) {
    if (form_.fillChanged_ || form_.AllChanged()) {
        PutScene({0, 0, form_.ClientWidth(), form_.ClientHeight()}, scaling);
        return;
    }
    // Where an earlier image lay, then the image's changed parts, then the pixels: rectangles
    // as images (the cube), single pixels as points (the stars), so what the server does
    // follows what changed, however large the window.
    for (const Form::Area& r : form_.filledRects_) {
        PutScene(r, scaling);
    }
    for (const Form::Area& r : form_.copiedRects_) {
        PutCopied(r, scaling);
    }
    SendImagesUnlessPointsAgree();
    const std::size_t count = form_.changedPixelCount_;
    const std::uint32_t* pixels = form_.changedPixels_.data();
    words_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        words_[i] = ToArgb(form_.WindowPixel(PackedX(pixels[i]), PackedY(pixels[i])));
    }
    presenter_->PutPoints(pixels, words_.data(), count, scaling);
}

bool FormWidget::Host(std::uintptr_t window, std::string* why) {
    // X window ids are 32 bits wide.
    if (window > UINT32_MAX) {
        if (why != nullptr) {
            *why = "no such window";
        }
        return false;
    }
    host_ = X11Host::Watch(static_cast<std::uint32_t>(window));
    if (host_ == nullptr && why != nullptr) {
        *why = "no such window";
    }
    presenter_ = host_ != nullptr ? X11Presenter::ForWindow(static_cast<std::uint32_t>(window), why)
                                  : nullptr;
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
    const int whole = WholeScale(screen()->devicePixelRatio());
    form_.FollowHostSize(size.width(), size.height(), whole);
    scaling_ = form_.HostScaling(size.width(), size.height(), whole);
    ExposeHost(QRect(QPoint(0, 0), size));
}

void FormWidget::ExposeHost(const QRect& rect) {
    // The window system exposing the window is the old paint message.
    RunHandler([this] { form_.OnPaint(); });
    if (presenter_ == nullptr) {
        return;
    }
    form_.Present();
    PutScene(FrameArea(rect), PresentScaling());
    presenter_->Flush();
}

void FormWidget::ShowMaximized() {
    // The primary screen, wherever the form was made; its place as the server has it, as Qt's
    // may lag behind a change.
    QScreen* target = QGuiApplication::primaryScreen();
    const std::vector<QRect> heads = Heads();
    if (target != nullptr && !heads.empty()) {
        setScreen(target);
        // Without a window manager full screen alone keeps the default size.
        setGeometry(heads.front());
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
        FitWindow(false);
        // Another screen may have another scale.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            FitWindow(false);
            update();
        });
    }
}

QPaintEngine* FormWidget::paintEngine() const {
    // Painting on X11 goes to the server straight (see paintEvent).
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void FormWidget::paintEvent(QPaintEvent* event) {
    if (presenter_ != nullptr) {
        // Qt's logical pixels to the window's device pixels, rounded outwards.
        for (const QRect& rect : event->region()) {
            const int left = static_cast<int>(std::floor(rect.left() * ratio_));
            const int top = static_cast<int>(std::floor(rect.top() * ratio_));
            const int right = static_cast<int>(std::ceil((rect.right() + 1) * ratio_));
            const int bottom = static_cast<int>(std::ceil((rect.bottom() + 1) * ratio_));
            PutScene(FrameArea(ToQRect(left, top, right, bottom)), PresentScaling());
        }
        presenter_->Flush();
        return;
    }
    // Off X11 Qt paints the scene into its own backing store.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect bounds = event->region().boundingRect();
    painter.fillRect(bounds, QColor::fromRgb(ToArgb(form_.fill_)));
    const Form::Area& copy = form_.copyArea_;
    if (!copy.Empty()) {
        const Form::CopyRecord& c = form_.lastCopy_;
        const QRect target = ToQRect(copy.Left, copy.Top, copy.Right, copy.Bottom) & bounds;
        if (!target.isEmpty()) {
            painter.drawImage(target.topLeft(), ImageOf(*c.Source),
                              target.translated(c.SrcLeft - c.DestLeft, c.SrcTop - c.DestTop));
        }
    }
    form_.pixels_.ForEach([&](std::uint32_t at, Colour colour) {
        if (bounds.contains(PackedX(at), PackedY(at))) {
            painter.setPen(QColor::fromRgb(ToArgb(colour)));
            painter.drawPoint(PackedX(at), PackedY(at));
        }
    });
}

void FormWidget::resizeEvent(QResizeEvent* /*event*/) {
    if (host_ == nullptr) {
        FitWindow(true);
    }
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
        form_.Present(); // the paint event that follows repaints what was exposed
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
