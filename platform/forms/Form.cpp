#include "platform/forms/Form.h"

#include "platform/forms/Application.h"
#include "platform/forms/FormWidget.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace platform {

namespace {

// A frame holds at most a 4K screen's pixels and, on each side, what drawing coordinates
// (16-bit) reach: a window beyond that shows a smaller frame scaled up.
constexpr double kMaxFramePixels = 3840.0 * 2160.0;
constexpr int kMaxFrameSide = 0x7FFF;

// The frame for a window of size: the window's own size, or where that is smaller than minimum
// either way, the smallest size of the window's proportions that holds minimum. Where that
// would be too large, the largest of those proportions within the bounds, or where even that
// cannot hold minimum (a window of extreme proportions), minimum stretched along the window's
// long side as far as the bounds allow.
struct Size {
    int Width;
    int Height;
};

Size FrameSize(Size size, Size minimum) {
    if (size.Width <= 0 || size.Height <= 0) {
        return minimum;
    }
    double width = size.Width;
    double height = size.Height;
    if (width < minimum.Width || height < minimum.Height) {
        const double scale = std::max(minimum.Width / width, minimum.Height / height);
        width = std::max<double>(minimum.Width, std::ceil(width * scale));
        height = std::max<double>(minimum.Height, std::ceil(height * scale));
    }
    if (width * height <= kMaxFramePixels && width <= kMaxFrameSide && height <= kMaxFrameSide) {
        return {static_cast<int>(width), static_cast<int>(height)};
    }
    const double shrink = std::min({std::sqrt(kMaxFramePixels / (width * height)),
                                    kMaxFrameSide / width, kMaxFrameSide / height});
    width = std::max<double>(minimum.Width, std::floor(width * shrink));
    height = std::max<double>(minimum.Height, std::floor(height * shrink));
    if (width * height > kMaxFramePixels) {
        (width > minimum.Width ? width : height) =
            std::floor(kMaxFramePixels / (width > minimum.Width ? height : width));
    }
    return {static_cast<int>(std::min<double>(width, kMaxFrameSide)),
            static_cast<int>(std::min<double>(height, kMaxFrameSide))};
}

} // namespace

Form::Form() : widget_(std::make_unique<FormWidget>(*this)) {}

Form::~Form() = default;

NativeWindow& Form::Native() const {
    return widget_->Native();
}

void Form::SetClientSize(int width, int height) {
    if (widget_->isVisible()) {
        widget_->resize(width, height); // the resize event does the rest
        return;
    }
    widget_->resize(width, height);
    ResizeBackBuffer(width, height);
    RunHandler([this] { OnResize(); });
}

void Form::InitClientSize(int width, int height) {
    widget_->resize(width, height);
    ResizeBackBuffer(width, height);
}

void Form::ResizeBackBuffer(int width, int height) {
    if (width == backBuffer_.Width() && height == backBuffer_.Height()) {
        return;
    }
    backBuffer_.Resize(width, height);
    widget_->FollowBackBuffer();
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
    if (changedRects_.size() < kMaxChangedRects) {
        changedRects_.push_back({left, top, right, bottom});
    } else {
        ChangedRect& last = changedRects_.back();
        last = {std::min(last.Left, left), std::min(last.Top, top), std::max(last.Right, right),
                std::max(last.Bottom, bottom)};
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

Form::ChangedRect Form::ChangedBounds() const {
    if (AllChanged()) {
        return {0, 0, ClientWidth(), ClientHeight()};
    }
    ChangedRect bounds{0, 0, 0, 0};
    const auto add = [&bounds](ChangedRect r) {
        bounds =
            bounds.Left >= bounds.Right
                ? r
                : ChangedRect{std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
                              std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom)};
    };
    for (const ChangedRect& r : changedRects_) {
        add(r);
    }
    for (std::size_t i = 0; i < changedPixelCount_; ++i) {
        const int x = PackedX(changedPixels_[i]);
        const int y = PackedY(changedPixels_[i]);
        add({x, y, x + 1, y + 1});
    }
    return bounds;
}

void Form::Present() {
    if (!anyDirty_) {
        return;
    }
    widget_->Present();
    // Hidden, nothing is presented: the next show exposes the whole window.
    ForgetChanges();
}

bool Form::Host(std::uint32_t window, int minimumWidth, int minimumHeight, std::string* why) {
    hostMinimumWidth_ = minimumWidth;
    hostMinimumHeight_ = minimumHeight;
    if (!widget_->Host(window, why)) {
        return false;
    }
    closed_ = false;
    RunHandler([this] { OnShow(); });
    return true;
}

bool Form::Hosted() const {
    return widget_->Hosted();
}

void Form::SetHostGoneHandler(std::function<void()> handler) {
    widget_->SetHostGoneHandler(std::move(handler));
}

void Form::FollowHostSize(int width, int height) {
    const Size frame = FrameSize({width, height}, {hostMinimumWidth_, hostMinimumHeight_});
    if (frame.Width != ClientWidth() || frame.Height != ClientHeight()) {
        SetClientSize(frame.Width, frame.Height);
    }
}

void Form::RunCloseHandler() {
    // Ours and the window manager's close arrive here alike; the handler runs once.
    if (!closed_) {
        closed_ = true;
        RunHandler([this] { OnClose(); });
    }
}

void Form::SetStyle(BorderStyle border, FormStyle style) {
    widget_->SetStyle(border, style);
}

void Form::ShowMaximized() {
    widget_->ShowMaximized();
}

void Form::Maximize() {
    widget_->Maximize();
}

} // namespace platform
