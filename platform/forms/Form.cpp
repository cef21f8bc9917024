#include "platform/forms/Form.h"

#include "FormWidget.h" // the backend's
#include "platform/forms/Application.h"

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

Form::Form() : widget_(std::make_unique<FormWidget>(*this)) {
    changedPixels_.reserve(kMaxChangedPixels + 1);
    filledRects_.reserve(kMaxChangedRects);
    copiedRects_.reserve(kMaxChangedRects);
}

Form::~Form() = default;

NativeWindow& Form::Native() const {
    return widget_->Native();
}

void Form::SetStyle(BorderStyle border, FormStyle style) {
    widget_->SetStyle(border, style);
}

void Form::SetClientSize(int width, int height) {
    if (widget_->Shown()) {
        widget_->Resize(width, height); // the resize event does the rest
        return;
    }
    widget_->Resize(width, height);
    ResizeWindow(width, height);
    RunHandler([this] { OnResize(); });
}

void Form::InitClientSize(int width, int height) {
    widget_->Resize(width, height);
    ResizeWindow(width, height);
}

void Form::ResizeWindow(int width, int height) {
    if (width == clientWidth_ && height == clientHeight_) {
        return;
    }
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
    // A new window shows black, until its first paint.
    fill_ = kBlack;
    pixels_.Clear();
    copyShown_ = false;
    copyArea_ = {0, 0, 0, 0};
    lastCopy_.Valid = false;
    // Positions pack into 16 bits each.
    pixelLimit_ = width <= 0x7FFF && height <= 0x7FFF ? kMaxChangedPixels : 0;
    changedPixels_.assign(pixelLimit_ + 1, 0); // one spare: see MarkPixelChanged
    ForgetChanges();
    repaintAll_ = true;
    anyDirty_ = true;
}

Form::Area Form::CopiedArea() const {
    const CopyRecord& c = lastCopy_;
    // Clipped to both the source and the window, as the copy was.
    const int left = std::max({c.DestLeft, c.DestLeft - c.SrcLeft, 0});
    const int top = std::max({c.DestTop, c.DestTop - c.SrcTop, 0});
    const int right =
        std::min({c.DestLeft + c.Width, c.DestLeft - c.SrcLeft + c.SourceWidth, clientWidth_});
    const int bottom =
        std::min({c.DestTop + c.Height, c.DestTop - c.SrcTop + c.SourceHeight, clientHeight_});
    return {left, top, right, bottom};
}

Form::SceneArea Form::ClipScene(Area area) const {
    const Area whole{std::max(area.Left, 0), std::max(area.Top, 0),
                     std::min(area.Right, clientWidth_), std::min(area.Bottom, clientHeight_)};
    const Area& copy = copyArea_;
    return {whole,
            {std::max(whole.Left, copy.Left), std::max(whole.Top, copy.Top),
             std::min(whole.Right, copy.Right), std::min(whole.Bottom, copy.Bottom)}};
}

Colour Form::CopiedPixel(int x, int y) const {
    const CopyRecord& c = lastCopy_;
    return c.Source->Pixel(x - c.DestLeft + c.SrcLeft, y - c.DestTop + c.SrcTop);
}

Colour Form::WindowPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= clientWidth_ || y >= clientHeight_) {
        return kBlack;
    }
    Colour colour = 0;
    if (pixels_.Find(PackPixel(x, y), colour)) {
        return colour;
    }
    return copyArea_.Contains(x, y) ? CopiedPixel(x, y) : fill_;
}

Canvas Form::WindowImage() const {
    Canvas image(clientWidth_, clientHeight_);
    DrawWindowImage(image);
    return image;
}

void Form::DrawWindowImage(Canvas& image) const {
    image.SetBrushColour(fill_);
    image.FillRect(0, 0, clientWidth_, clientHeight_);
    const Area copied = copyArea_;
    if (!copied.Empty()) {
        const CopyRecord& c = lastCopy_;
        image.CopyRect(copied.Left, copied.Top, *c.Source, copied.Left - c.DestLeft + c.SrcLeft,
                       copied.Top - c.DestTop + c.SrcTop, copied.Right - copied.Left,
                       copied.Bottom - copied.Top);
    }
    pixels_.ForEach([&image](std::uint32_t at, Colour colour) {
        image.SetPixel(PackedX(at), PackedY(at), colour);
    });
}

void Form::SetWindowPixel(int x, int y, Colour colour) {
    colour &= 0xFFFFFFu;
    if (x < 0 || y < 0 || x >= clientWidth_ || y >= clientHeight_) {
        return;
    }
    // What the pixel shows without an entry of its own: the copied image or the fill colour.
    const Colour base = copyArea_.Contains(x, y) ? CopiedPixel(x, y) : fill_;
    if (pixels_.Assign(PackPixel(x, y), colour, base) == colour) {
        return;
    }
    windowWritten_ |= (static_cast<unsigned>(x - guardLeft_) < guardWidth_) &
                      (static_cast<unsigned>(y - guardTop_) < guardHeight_);
    MarkPixelChanged(x, y);
}

void Form::SetWindowPixels(const PixelWrite* writes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        SetWindowPixel(writes[i].X, writes[i].Y, writes[i].Colour);
    }
}

void Form::ForgetChanges() {
    fillChanged_ = false;
    repaintAll_ = false;
    filledRects_.clear();
    copiedRects_.clear();
    changedPixelCount_ = 0;
    anyDirty_ = false;
}

void Form::MarkChangedRect(std::vector<Area>& list, Area area) {
    area = {std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, clientWidth_),
            std::min(area.Bottom, clientHeight_)};
    if (area.Empty()) {
        return;
    }
    if (list.size() < kMaxChangedRects) {
        list.push_back(area);
    } else {
        Area& last = list.back();
        last = {std::min(last.Left, area.Left), std::min(last.Top, area.Top),
                std::max(last.Right, area.Right), std::max(last.Bottom, area.Bottom)};
    }
    anyDirty_ = true;
}

void Form::KeepLoosePixels(const std::uint32_t* loose, int count) {
    std::copy_n(loose, count, lastLoose_.begin());
    for (int i = 0; i < count; ++i) {
        lastLooseColours_[static_cast<std::size_t>(i)] =
            lastCopy_.Source->Pixel(PackedX(loose[i]), PackedY(loose[i]));
    }
}

void Form::CopyWhole(const CopyRecord& now) {
    const Area before = copyArea_;
    lastCopy_ = now;
    copyShown_ = true;
    copyArea_ = CopiedArea();
    const Area after = copyArea_;
    // Where the last image lay and this one does not, the fill colour shows again.
    if (!before.Empty() && (before.Left < after.Left || before.Top < after.Top ||
                            before.Right > after.Right || before.Bottom > after.Bottom)) {
        MarkChangedRect(filledRects_, before);
    }
    pixels_.EraseRect(after.Left, after.Top, after.Right, after.Bottom);
    MarkChangedRect(copiedRects_, after);
}

void Form::CopyToWindow(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                        int width, int height) {
    CopyRecord now{&source, destLeft, destTop,        srcLeft,        srcTop,
                   width,   height,   source.Width(), source.Height()};
    const std::uint32_t* loose = nullptr;
    now.Valid = source.KnownCleanOutside(now.BoxLeft, now.BoxTop, now.BoxRight, now.BoxBottom,
                                         now.Clean, loose, now.LooseCount);
    const CopyRecord& last = lastCopy_;
    const bool same = copyShown_ && now.Valid && last.Valid && !windowWritten_ &&
                      last.Source == now.Source && last.DestLeft == destLeft &&
                      last.DestTop == destTop && last.SrcLeft == srcLeft && last.SrcTop == srcTop &&
                      last.Width == width && last.Height == height &&
                      last.SourceWidth == now.SourceWidth &&
                      last.SourceHeight == now.SourceHeight && last.Clean == now.Clean;
    windowWritten_ = false;
    guardLeft_ = destLeft;
    guardTop_ = destTop;
    guardWidth_ = static_cast<unsigned>(std::max(width, 0));
    guardHeight_ = static_cast<unsigned>(std::max(height, 0));
    if (!same) {
        // The whole rectangle, and from now on what the source's box and loose pixels hold.
        CopyWhole(now);
        if (now.Valid) {
            KeepLoosePixels(loose, now.LooseCount);
        }
        return;
    }
    // Outside both boxes and both sets of loose pixels source and window hold the clean
    // colour already.
    const auto emptyBox = [](const CopyRecord& r) {
        return r.BoxLeft >= r.BoxRight || r.BoxTop >= r.BoxBottom;
    };
    Area copied{0, 0, 0, 0}; // source coordinates
    if (!emptyBox(last) || !emptyBox(now)) {
        const CopyRecord& a = emptyBox(last) ? now : last;
        const CopyRecord& b = emptyBox(now) ? last : now;
        copied = {std::max(srcLeft, std::min(a.BoxLeft, b.BoxLeft)),
                  std::max(srcTop, std::min(a.BoxTop, b.BoxTop)),
                  std::min(srcLeft + width, std::max(a.BoxRight, b.BoxRight)),
                  std::min(srcTop + height, std::max(a.BoxBottom, b.BoxBottom))};
    }
    const int shiftX = destLeft - srcLeft;
    const int shiftY = destTop - srcTop;
    if (!copied.Empty()) {
        MarkChangedRect(copiedRects_, {copied.Left + shiftX, copied.Top + shiftY,
                                       copied.Right + shiftX, copied.Bottom + shiftY});
    }
    // The loose pixels of both copies, where the box copy did not reach, that now show
    // another colour: a pixel loose last time showed its colour then, any other the clean one.
    const auto changes = [&](int x, int y, Colour before) {
        const bool inRect =
            x >= srcLeft && x < srcLeft + width && y >= srcTop && y < srcTop + height;
        if (!copied.Contains(x, y) && inRect && source.Pixel(x, y) != before &&
            copyArea_.Contains(x + shiftX, y + shiftY)) {
            MarkPixelChanged(x + shiftX, y + shiftY);
        }
    };
    const auto lastBegin = lastLoose_.begin();
    const auto lastEnd = lastBegin + last.LooseCount;
    for (auto at = lastBegin; at != lastEnd; ++at) {
        changes(PackedX(*at), PackedY(*at),
                lastLooseColours_[static_cast<std::size_t>(at - lastBegin)]);
    }
    for (int i = 0; i < now.LooseCount; ++i) {
        if (std::find(lastBegin, lastEnd, loose[i]) == lastEnd) {
            changes(PackedX(loose[i]), PackedY(loose[i]), last.Clean);
        }
    }
    lastCopy_ = now;
    KeepLoosePixels(loose, now.LooseCount);
}

void Form::FillWindow(Colour colour) {
    fill_ = colour & 0xFFFFFFu;
    pixels_.Clear();
    copyShown_ = false;
    copyArea_ = {0, 0, 0, 0};
    lastCopy_.Valid = false;
    windowWritten_ = true;
    ForgetChanges();
    fillChanged_ = true;
    anyDirty_ = true;
}

Form::Area Form::ChangedBounds() const {
    if (fillChanged_ || AllChanged()) {
        return {0, 0, clientWidth_, clientHeight_};
    }
    Area bounds{0, 0, 0, 0};
    const auto add = [&bounds](Area r) {
        bounds = bounds.Empty()
                     ? r
                     : Area{std::min(bounds.Left, r.Left), std::min(bounds.Top, r.Top),
                            std::max(bounds.Right, r.Right), std::max(bounds.Bottom, r.Bottom)};
    };
    for (const Area& r : filledRects_) {
        add(r);
    }
    for (const Area& r : copiedRects_) {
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

bool Form::Host(std::uintptr_t window, int minimumWidth, int minimumHeight, std::string* why) {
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

void Form::FollowHostSize(int width, int height, int whole) {
    const Size frame = FrameSize({FrameSide(width, whole), FrameSide(height, whole)},
                                 {hostMinimumWidth_, hostMinimumHeight_});
    if (frame.Width != ClientWidth() || frame.Height != ClientHeight()) {
        SetClientSize(frame.Width, frame.Height);
    }
}

Scaling Form::HostScaling(int width, int height, int whole) const {
    // Whole blocks where the frame is the window's at that scale; a frame held to its least or
    // largest size is stretched over the window.
    const Scaling blocks = BlockScaling(width, height, whole);
    if (blocks.FrameWidth == ClientWidth() && blocks.FrameHeight == ClientHeight()) {
        return blocks;
    }
    return {ClientWidth(), ClientHeight(), width, height};
}

void Form::RunCloseHandler() {
    // Ours and the window manager's close arrive here alike; the handler runs once.
    if (!closed_) {
        closed_ = true;
        RunHandler([this] { OnClose(); });
    }
}

void Form::ShowMaximized() {
    widget_->ShowMaximized();
}

void Form::Maximize() {
    widget_->Maximize();
}

} // namespace platform
