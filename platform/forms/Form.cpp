#include "platform/forms/Form.h"

#include "platform/forms/Application.h"
#include "platform/forms/CanvasImage.h"
#include "platform/x11/X11Host.h"
#include "platform/x11/X11Presenter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A frame holds at most a 4K screen's pixels and, on each side, what drawing coordinates
// (16-bit) reach: a window beyond that shows a smaller frame scaled up.
constexpr double kMaxFramePixels = 3840.0 * 2160.0;
constexpr int kMaxFrameSide = 0x7FFF;

// The frame for a window of size: the window's own size, or where that is smaller than minimum
// either way, the smallest size of the window's proportions that holds minimum. Where that
// would be too large, the largest of those proportions within the bounds, or where even that
// cannot hold minimum (a window of extreme proportions), minimum stretched along the window's
// long side as far as the bounds allow.
QSize FrameSize(QSize size, QSize minimum) {
    if (size.width() <= 0 || size.height() <= 0) {
        return minimum;
    }
    double width = size.width();
    double height = size.height();
    if (width < minimum.width() || height < minimum.height()) {
        const double scale = std::max(minimum.width() / width, minimum.height() / height);
        width = std::max<double>(minimum.width(), std::ceil(width * scale));
        height = std::max<double>(minimum.height(), std::ceil(height * scale));
    }
    if (width * height <= kMaxFramePixels && width <= kMaxFrameSide && height <= kMaxFrameSide) {
        return {static_cast<int>(width), static_cast<int>(height)};
    }
    const double shrink = std::min({std::sqrt(kMaxFramePixels / (width * height)),
                                    kMaxFrameSide / width, kMaxFrameSide / height});
    width = std::max<double>(minimum.width(), std::floor(width * shrink));
    height = std::max<double>(minimum.height(), std::floor(height * shrink));
    if (width * height > kMaxFramePixels) {
        (width > minimum.width() ? width : height) =
            std::floor(kMaxFramePixels / (width > minimum.width() ? height : width));
    }
    return {static_cast<int>(std::min<double>(width, kMaxFrameSide)),
            static_cast<int>(std::min<double>(height, kMaxFrameSide))};
}

} // namespace

Form::Form(QWidget* parent) : QWidget(parent) {
    // The back buffer covers every pixel: no background erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // On X11 the form draws its window itself, from the back buffer: no backing store, so no
    // second window-sized image on our side.
    setAttribute(Qt::WA_PaintOnScreen, OnX11());
    // The old window received every mouse move, buttons pressed or not.
    setMouseTracking(true);
}

Form::~Form() = default;

void Form::SetClientSize(int width, int height) {
    if (isVisible()) {
        resize(width, height); // the resize event does the rest
        return;
    }
    resize(width, height);
    ResizeBackBuffer(width, height);
    RunHandler([this] { OnResize(); });
}

void Form::InitClientSize(int width, int height) {
    resize(width, height);
    ResizeBackBuffer(width, height);
}

void Form::ResizeBackBuffer(int width, int height) {
    if (width == backBuffer_.Width() && height == backBuffer_.Height()) {
        return;
    }
    backBuffer_.Resize(width, height);
    frame_ = ImageOf(backBuffer_);
    // Stars write the window pixel by pixel, all over it, and it is filled whole only by a
    // paint or a resize: a clean box would cost every star pixel a test and save nothing.
    backBuffer_.StopTracking();
    lastCopy_.Valid = false;
    // Positions pack into 16 bits each.
    pixelLimit_ = width <= 0x7FFF && height <= 0x7FFF ? kMaxChangedPixels : 0;
    changedPixels_.assign(pixelLimit_ + 1, 0); // one spare: see MarkPixelChanged
    changedRects_.reserve(kMaxChangedRects);
    ForgetChanges();
}

void Form::SetWindowPixels(const PixelWrite* writes, std::size_t count) {
    const auto guardLeft = static_cast<unsigned>(guardLeft_);
    const auto guardTop = static_cast<unsigned>(guardTop_);
    bool written = false;
    backBuffer_.SetChangedPixels(writes, count, [&](unsigned x, unsigned y) {
        written |= (x - guardLeft < guardWidth_) & (y - guardTop < guardHeight_);
        MarkPixelChanged(static_cast<int>(x), static_cast<int>(y));
    });
    windowWritten_ |= written;
}

void Form::ForgetChanges() {
    changedPixelCount_ = 0;
    changedRects_.clear();
    anyDirty_ = false;
}

void Form::MarkChanged(int left, int top, int right, int bottom) {
    windowWritten_ = true;
    MarkChangedRect(left, top, right, bottom);
}

void Form::MarkChangedRect(int left, int top, int right, int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, backBuffer_.Width());
    bottom = std::min(bottom, backBuffer_.Height());
    if (left >= right || top >= bottom) {
        return;
    }
    const QRect rect(left, top, right - left, bottom - top);
    if (changedRects_.size() < kMaxChangedRects) {
        changedRects_.push_back(rect);
    } else {
        changedRects_.back() |= rect;
    }
    anyDirty_ = true;
}

void Form::CopyToWindow(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                        int width, int height) {
    CopyRecord now{&source, destLeft, destTop,        srcLeft,        srcTop,
                   width,   height,   source.Width(), source.Height()};
    const std::uint32_t* loose = nullptr;
    now.Valid = source.KnownCleanOutside(now.BoxLeft, now.BoxTop, now.BoxRight, now.BoxBottom,
                                         now.Clean, loose, now.LooseCount);
    CopyRecord& last = lastCopy_;
    const bool same = now.Valid && last.Valid && !windowWritten_ && last.Source == now.Source &&
                      last.DestLeft == destLeft && last.DestTop == destTop &&
                      last.SrcLeft == srcLeft && last.SrcTop == srcTop && last.Width == width &&
                      last.Height == height && last.SourceWidth == now.SourceWidth &&
                      last.SourceHeight == now.SourceHeight && last.Clean == now.Clean;
    windowWritten_ = false;
    guardLeft_ = destLeft;
    guardTop_ = destTop;
    guardWidth_ = static_cast<unsigned>(std::max(width, 0));
    guardHeight_ = static_cast<unsigned>(std::max(height, 0));
    if (!same) {
        // The whole rectangle, and from now on what the source's box and loose pixels hold.
        backBuffer_.CopyRect(destLeft, destTop, source, srcLeft, srcTop, width, height);
        MarkChangedRect(destLeft, destTop, destLeft + width, destTop + height);
        last = now;
        if (now.Valid) {
            std::copy_n(loose, now.LooseCount, lastLoose_.begin());
        }
        return;
    }
    // Outside both boxes and both sets of loose pixels source and window hold the clean
    // colour already.
    const auto emptyBox = [](const CopyRecord& r) {
        return r.BoxLeft >= r.BoxRight || r.BoxTop >= r.BoxBottom;
    };
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (!emptyBox(last) || !emptyBox(now)) {
        const CopyRecord& a = emptyBox(last) ? now : last;
        const CopyRecord& b = emptyBox(now) ? last : now;
        left = std::max(srcLeft, std::min(a.BoxLeft, b.BoxLeft));
        top = std::max(srcTop, std::min(a.BoxTop, b.BoxTop));
        right = std::min(srcLeft + width, std::max(a.BoxRight, b.BoxRight));
        bottom = std::min(srcTop + height, std::max(a.BoxBottom, b.BoxBottom));
    }
    const int shiftX = destLeft - srcLeft;
    const int shiftY = destTop - srcTop;
    if (left < right && top < bottom) {
        backBuffer_.CopyRect(left + shiftX, top + shiftY, source, left, top, right - left,
                             bottom - top);
        MarkChangedRect(left + shiftX, top + shiftY, right + shiftX, bottom + shiftY);
    }
    // The loose pixels of both copies, where the box copy did not reach: gathered with their
    // colours, then written as one batch, which fetches the window's lines ahead (scattered,
    // they are mostly outside the cache).
    struct LooseWrite {
        int X;
        int Y;
        platform::Colour Colour;
    };
    std::array<LooseWrite, 2 * Canvas::kMaxLoosePixels> writes;
    std::size_t writeCount = 0;
    const auto gatherLoose = [&](const std::uint32_t* pixels, int count) {
        for (int i = 0; i < count; ++i) {
            const int x = PackedX(pixels[i]);
            const int y = PackedY(pixels[i]);
            const bool inCopied = x >= left && x < right && y >= top && y < bottom;
            const bool inRect =
                x >= srcLeft && x < srcLeft + width && y >= srcTop && y < srcTop + height;
            if (!inCopied && inRect) {
                writes[writeCount++] = {x + shiftX, y + shiftY, source.Pixel(x, y)};
            }
        }
    };
    gatherLoose(lastLoose_.data(), last.LooseCount);
    gatherLoose(loose, now.LooseCount);
    backBuffer_.SetChangedPixels(writes.data(), writeCount, [this](unsigned x, unsigned y) {
        MarkPixelChanged(static_cast<int>(x), static_cast<int>(y));
    });
    last = now;
    std::copy_n(loose, now.LooseCount, lastLoose_.begin());
}

void Form::FillWindow(Colour colour) {
    backBuffer_.SetBrushColour(colour);
    backBuffer_.FillRect(0, 0, backBuffer_.Width(), backBuffer_.Height());
    MarkChanged(0, 0, backBuffer_.Width(), backBuffer_.Height());
}

bool Form::Showing() const {
    if (host_ != nullptr) {
        return true;
    }
    const QWindow* window = windowHandle();
    return isVisible() && window != nullptr && window->isExposed();
}

QRect Form::ChangedBounds() const {
    if (changedPixelCount_ > pixelLimit_) {
        return rect();
    }
    QRect bounds;
    for (const QRect& r : changedRects_) {
        bounds |= r;
    }
    for (std::size_t i = 0; i < changedPixelCount_; ++i) {
        const int x = PackedX(changedPixels_[i]);
        const int y = PackedY(changedPixels_[i]);
        bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

void Form::Present() {
    if (!anyDirty_) {
        return;
    }
    if (presenter_ != nullptr && Showing()) {
        PresentToServer();
    } else if (presenter_ == nullptr && isVisible()) {
        update(ChangedBounds()); // painted from the back buffer
    }
    // Hidden, nothing is presented: the next show exposes the whole window.
    ForgetChanges();
}

void Form::PresentToServer() {
    const QImage& frame = frame_;
    if (host_ != nullptr && hostSize_ != frame.size()) {
        // The window's pixels that show what changed.
        if (changedPixelCount_ > pixelLimit_) {
            presenter_->PutScaled(frame, QRect(QPoint(0, 0), hostSize_), hostSize_);
        } else {
            for (const QRect& r : changedRects_) {
                presenter_->PutScaledRect(frame, r, hostSize_);
            }
            presenter_->PutScaledPixels(frame, changedPixels_.data(), changedPixelCount_,
                                        hostSize_);
        }
    } else if (changedPixelCount_ > pixelLimit_) {
        presenter_->PutRect(frame, frame.rect());
    } else {
        // Rectangles as images (the cube), single pixels as points (the stars): what the
        // server does follows what changed, however large the window.
        for (const QRect& r : changedRects_) {
            presenter_->PutRect(frame, r);
        }
        presenter_->PutPixels(frame, changedPixels_.data(), changedPixelCount_);
    }
    presenter_->Flush();
}

bool Form::Host(std::uint32_t window, QSize minimum, std::string* why) {
    host_ = X11Host::Watch(window);
    if (host_ == nullptr && why != nullptr) {
        *why = "no such window";
    }
    presenter_ = host_ != nullptr ? X11Presenter::ForWindow(window, why) : nullptr;
    if (presenter_ == nullptr) {
        host_.reset();
        return false;
    }
    hostMinimum_ = minimum;
    connect(host_.get(), &X11Host::Resized, this, &Form::FollowHost);
    connect(host_.get(), &X11Host::Exposed, this, &Form::ExposeHost);
    connect(host_.get(), &X11Host::Destroyed, this, [this] {
        host_.release()->deleteLater(); // it is the one signalling
        presenter_.reset();
        close();
        emit HostGone();
    });
    closed_ = false;
    FollowHost(host_->Size());
    RunHandler([this] { OnShow(); });
    return true;
}

void Form::FollowHost(QSize size) {
    hostSize_ = size;
    const QSize frame = FrameSize(size, hostMinimum_);
    if (frame != QSize(backBuffer_.Width(), backBuffer_.Height())) {
        SetClientSize(frame.width(), frame.height());
    }
    ExposeHost(QRect(QPoint(0, 0), size));
}

void Form::ExposeHost(const QRect& rect) {
    // The window system exposing the window is the old paint message.
    RunHandler([this] { OnPaint(); });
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
    ForgetChanges();
}

void Form::ShowMaximized() {
    // The primary screen, wherever the form was made.
    QScreen* target = QGuiApplication::primaryScreen();
    if (target != nullptr) {
        setScreen(target);
        // Without a window manager full screen alone keeps the default size.
        setGeometry(target->geometry());
    }
    showFullScreen();
}

void Form::Maximize() {
    // Only a shown window has a state to change: a late activation of a closed one must not
    // bring it back.
    if (isVisible() && (windowState() & Qt::WindowFullScreen) == 0) {
        ShowMaximized();
    }
}

void Form::WatchWindow() {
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

QPaintEngine* Form::paintEngine() const {
    // Painting on X11 goes to the server straight (see paintEvent).
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void Form::paintEvent(QPaintEvent* event) {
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

void Form::resizeEvent(QResizeEvent* /*event*/) {
    ResizeBackBuffer(width(), height());
    RunHandler([this] { OnResize(); });
}

void Form::showEvent(QShowEvent* event) {
    if (event->spontaneous()) {
        return; // restored from minimised: the form was never hidden
    }
    closed_ = false;
    WatchWindow();
    RunHandler([this] { OnShow(); });
}

void Form::hideEvent(QHideEvent* event) {
    if (event->spontaneous()) {
        return;
    }
    RunHandler([this] { OnHide(); });
}

void Form::closeEvent(QCloseEvent* event) {
    // Ours and the window manager's close arrive here alike; the handler runs once.
    if (!closed_) {
        closed_ = true;
        RunHandler([this] { OnClose(); });
    }
    event->accept();
}

void Form::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        RunHandler([this] { OnActivate(); });
    }
    QWidget::changeEvent(event);
}

void Form::mouseMoveEvent(QMouseEvent* /*event*/) {
    RunHandler([this] { OnMouseMove(); });
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
    // The window system exposing the window is the old paint message; our own
    // presentation never comes this way.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        RunHandler([this] { OnPaint(); });
        Present();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
