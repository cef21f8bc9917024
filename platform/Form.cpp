#include "platform/Form.h"

#include "platform/Application.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// The first set bit at or after bit in words[0..count), or end when none.
inline __attribute__((always_inline)) int NextSetBit(const std::uint64_t* words, std::size_t count,
                                                     int bit, int end) {
    auto at = static_cast<std::size_t>(bit);
    for (std::size_t word = at / 64; word < count; ++word, at = word * 64) {
        const std::uint64_t bits = words[word] >> (at % 64);
        if (bits != 0) {
            return static_cast<int>(at) + __builtin_ctzll(bits);
        }
    }
    return end;
}

// The first clear bit at or after bit, or the number of bits when none.
inline __attribute__((always_inline)) int NextClearBit(const std::uint64_t* words,
                                                       std::size_t count, int bit) {
    auto at = static_cast<std::size_t>(bit);
    for (std::size_t word = at / 64; word < count; ++word, at = word * 64) {
        const std::uint64_t bits = ~words[word] >> (at % 64);
        if (bits != 0) {
            return static_cast<int>(at) + __builtin_ctzll(bits);
        }
    }
    return static_cast<int>(count * 64);
}

// Whether address lies in a shared mapping of this process ("s" in /proc/self/maps), as the
// X11 shared-memory images of a backing store do. Read once per image, never per frame.
bool IsSharedMapping(const void* address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr) {
        return false;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool shared = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long long first = 0;
        unsigned long long end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%llx-%llx %4s", &first, &end, perms) == 3 && at >= first &&
            at < end) {
            shared = perms[3] == 's';
            break;
        }
    }
    std::fclose(maps);
    return shared;
}

} // namespace

Form::Form(QWidget* parent) : QWidget(parent) {
    // The back buffer covers every pixel: no background erase before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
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
    // Stars write the window pixel by pixel, all over it, and it is filled whole only by a
    // paint or a resize: a clean box would cost every star pixel a test and save nothing.
    backBuffer_.StopTracking();
    lastCopy_.Valid = false;
    tileColumns_ = width > 0 ? (width + kTileSize - 1) / kTileSize : 0;
    tileRows_ = height > 0 ? (height + kTileSize - 1) / kTileSize : 0;
    const std::size_t tiles = static_cast<std::size_t>(tileColumns_) * tileRows_;
    tileWords_ = (static_cast<std::size_t>(tileColumns_) + 63) / 64;
    tileBits_.assign(tileWords_ * tileRows_, 0);
    rowBits_.assign((static_cast<std::size_t>(tileRows_) + 63) / 64, 0);
    dirtyRects_.clear();
    dirtyRects_.reserve(tiles);
    anyDirty_ = false;
    // Positions pack into 16 bits each.
    pixelLimit_ = width <= 0xFFFF && height <= 0xFFFF ? kMaxChangedPixels : 0;
    changedPixels_.assign(pixelLimit_ + 1, 0); // one spare: see SetWindowPixels
    changedRects_.reserve(kMaxChangedRects);
    ForgetChanges();
}

void Form::SetWindowPixels(const PixelWrite* writes, std::size_t count) {
    // The loop's own copies of what SetWindowPixel and MarkPixelChanged read and count. The
    // change list has one spare entry past its limit: every changed pixel is stored, at the
    // limit once the list is full, and counted, so the loop has no branch for it.
    const auto guardLeft = static_cast<unsigned>(guardLeft_);
    const auto guardTop = static_cast<unsigned>(guardTop_);
    const unsigned guardWidth = guardWidth_;
    const unsigned guardHeight = guardHeight_;
    std::uint64_t* const tiles = tileBits_.data();
    std::uint64_t* const rows = rowBits_.data();
    const std::size_t tileWords = tileWords_;
    std::uint32_t* const pixels = changedPixels_.data();
    const std::size_t limit = pixelLimit_;
    const std::size_t firstCount = changedPixelCount_;
    std::size_t pixelCount = firstCount;
    bool written = false;
    backBuffer_.SetChangedPixels(writes, count, [&](unsigned x, unsigned y) {
        written |= (x - guardLeft < guardWidth) & (y - guardTop < guardHeight);
        const unsigned column = x / kTileSize;
        const unsigned row = y / kTileSize;
        tiles[row * tileWords + column / 64] |= std::uint64_t{1} << (column % 64);
        rows[row / 64] |= std::uint64_t{1} << (row % 64);
        pixels[std::min(pixelCount, limit)] = y << 16 | x;
        ++pixelCount;
    });
    changedPixelCount_ = std::min(pixelCount, limit);
    windowWritten_ |= written;
    anyDirty_ |= pixelCount != firstCount;
    changesComplete_ &= pixelCount <= limit;
}

void Form::ForgetChanges() {
    // Until the next full copy, what the backing store lacks is not known pixel by pixel.
    changedPixelCount_ = 0;
    changedRects_.clear();
    changesComplete_ = false;
    fullCopyAsked_ = false;
    presented_ = QRegion();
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
        changedRects_.emplace_back(left, top, right - left, bottom - top);
    } else {
        changesComplete_ = false;
    }
    for (int row = top / kTileSize; row <= (bottom - 1) / kTileSize; ++row) {
        MarkTiles(row, left / kTileSize, (right - 1) / kTileSize);
    }
}

void Form::MarkTiles(int row, int first, int last) {
    std::uint64_t* words = tileBits_.data() + static_cast<std::size_t>(row) * tileWords_;
    for (int word = first / 64; word <= last / 64; ++word) {
        const int from = std::max(first - word * 64, 0);
        const int to = std::min(last - word * 64, 63); // inclusive
        const std::uint64_t upTo =
            to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
        words[word] |= upTo & ~((std::uint64_t{1} << from) - 1);
    }
    rowBits_[static_cast<unsigned>(row) / 64] |= std::uint64_t{1}
                                                 << (static_cast<unsigned>(row) % 64);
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
            const int x = static_cast<int>(pixels[i] & 0xFFFF);
            const int y = static_cast<int>(pixels[i] >> 16);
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

void Form::Present() {
    if (!anyDirty_) {
        return;
    }
    anyDirty_ = false;
    // Hidden, nothing is presented: the tiles are only cleared. Where the server reads the
    // pixels from our shared memory, their area costs nothing to send and each rectangle is
    // a request both sides handle: one bounding rectangle measured cheapest for the program
    // and for the server alike. Uploaded pixels keep to the tiles that changed: one band per
    // tile row, runs of changed tiles merged across short gaps, the y-x banded form that
    // QRegion::setRects takes as it is.
    const bool visible = isVisible();
    const bool oneRect = visible && sharedPixels_;
    dirtyRects_.clear();
    QRect bounds;
    const int width = backBuffer_.Width();
    const int height = backBuffer_.Height();
    for (std::size_t rowWord = 0; rowWord < rowBits_.size(); ++rowWord) {
        for (std::uint64_t rows = std::exchange(rowBits_[rowWord], 0); rows != 0;
             rows &= rows - 1) {
            const int row = static_cast<int>(rowWord * 64) + __builtin_ctzll(rows);
            const int top = row * kTileSize;
            const int bandHeight = std::min(kTileSize, height - top);
            std::uint64_t* tiles = tileBits_.data() + static_cast<std::size_t>(row) * tileWords_;
            if (oneRect) {
                const int first = NextSetBit(tiles, tileWords_, 0, tileColumns_);
                int last = first; // the last changed tile of the row
                for (std::size_t word = tileWords_; word-- > 0;) {
                    if (tiles[word] != 0) {
                        last = static_cast<int>(word * 64) + 63 - __builtin_clzll(tiles[word]);
                        break;
                    }
                }
                if (first < tileColumns_) {
                    const int left = first * kTileSize;
                    const int right = std::min((last + 1) * kTileSize, width);
                    bounds |= QRect(left, top, right - left, bandHeight);
                }
            } else if (visible) {
                int column = NextSetBit(tiles, tileWords_, 0, tileColumns_);
                while (column < tileColumns_) {
                    const int first = column;
                    // one past the run's last changed tile
                    int last = NextClearBit(tiles, tileWords_, column);
                    column = NextSetBit(tiles, tileWords_, last, tileColumns_);
                    while (column < tileColumns_ && column - last <= kMergeGap) {
                        last = NextClearBit(tiles, tileWords_, column);
                        column = NextSetBit(tiles, tileWords_, last, tileColumns_);
                    }
                    const int left = first * kTileSize;
                    const int right = std::min(last * kTileSize, width);
                    dirtyRects_.emplace_back(left, top, right - left, bandHeight);
                }
            }
            std::fill_n(tiles, tileWords_, 0);
        }
    }
    if (!visible) {
        ForgetChanges(); // the first paint once shown copies all it is asked for
        return;
    }
    if (oneRect && !bounds.isEmpty()) {
        dirtyRects_.push_back(bounds);
    }
    if (!changesComplete_ && !fullCopyAsked_) {
        // Overflowed lists or a change while hidden: one full copy makes them whole again.
        // Asked once: where paints go through QPainter the lists are never used.
        fullCopyAsked_ = true;
        update();
    } else if (!dirtyRects_.empty()) {
        QRegion region;
        region.setRects(dirtyRects_.data(), static_cast<int>(dirtyRects_.size()));
        // Written into the backing store and flushed at once, as the old program drew
        // straight onto the window; through a paint when that is not possible.
        if (!PresentNow(region)) {
            update(region);
            presented_ = presented_.isEmpty() ? region : presented_.united(region);
        }
    }
}

bool Form::PresentNow(const QRegion& region) {
    QBackingStore* store = backingStore();
    QWindow* window = windowHandle();
    // Until the first paint after a show or a resize the backing store is not ours to fill
    // from the lists: that paint goes the usual way.
    if (store == nullptr || window == nullptr || !window->isExposed() || store->size() != size() ||
        !changesComplete_ || !presented_.isEmpty()) {
        return false;
    }
    // beginPaint of a region the server may still be reading from waits for it, a round trip
    // to the X server every frame. Where the server reads the pixels from our own shared
    // memory there is nothing to upload and no reason to wait: begun with no region, the
    // worst case is that a busy server shows part of a frame one put early, and the next put
    // shows it again. Anywhere else the region is announced, as a paint would.
    QPaintDevice* device = store->paintDevice();
    const bool shared = device != nullptr && device->devType() == QInternal::Image &&
                        ServerReadsDirectly(*static_cast<QImage*>(device));
    store->beginPaint(shared ? QRegion() : region);
    device = store->paintDevice();
    presented_ = region;
    const bool copied = device != nullptr && device->devType() == QInternal::Image &&
                        CopyInto(*static_cast<QImage*>(device), region);
    store->endPaint();
    if (!copied) {
        return false; // presented_ holds the region the paint is then asked for
    }
    store->flush(region, window);
    return true;
}

bool Form::ServerReadsDirectly(const QImage& image) {
    const uchar* pixels = image.constBits();
    if (pixels != sharedCheckedFor_) {
        sharedCheckedFor_ = pixels;
        sharedPixels_ =
            QGuiApplication::platformName() == QLatin1String("xcb") && IsSharedMapping(pixels);
    }
    return sharedPixels_;
}

void Form::ShowMaximized() {
    QScreen* target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (target != nullptr) {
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
    // A close destroys the native window; the next show brings a new one to watch.
    if (windowHandle() != nullptr && windowHandle() != watchedWindow_) {
        windowHandle()->installEventFilter(this);
        watchedWindow_ = windowHandle();
    }
}

bool Form::CopyToBackingStore(const QRegion& region) {
    QPoint offset;
    QPaintDevice* target = redirected(&offset);
    // A top-level form fills its window: no offset into the image.
    if (target == nullptr || target->devType() != QInternal::Image || !offset.isNull()) {
        return false;
    }
    return CopyInto(*static_cast<QImage*>(target), region);
}

bool Form::CopyInto(QImage& out, const QRegion& region) {
    const QImage& in = std::as_const(backBuffer_).Image();
    // Opaque 32-bit pixels are the same words in either format.
    if (in.format() != QImage::Format_RGB32 ||
        (out.format() != QImage::Format_RGB32 &&
         out.format() != QImage::Format_ARGB32_Premultiplied) ||
        out.devicePixelRatio() != 1.0) {
        return false;
    }
    const QRect bounds = in.rect() & out.rect();
    std::uint8_t* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    const auto copyRect = [&](const QRect& area) {
        const QRect rect = area & bounds;
        if (rect.isEmpty()) {
            return;
        }
        const auto bytes = static_cast<std::size_t>(rect.width()) * sizeof(std::uint32_t);
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* to = reinterpret_cast<std::uint32_t*>(bits + y * stride);
            const auto* from = reinterpret_cast<const std::uint32_t*>(in.constScanLine(y));
            std::memcpy(to + rect.left(), from + rect.left(), bytes);
        }
    };
    // While the lists are complete the backing store holds the back buffer but for the
    // listed changes, all inside the presented region: a paint of just that region needs
    // only them. Most of a tile is untouched by a star, so this copies a few thousand pixels
    // where the tiles cover a quarter of the screen. Anything else (an expose, a resize)
    // copies the whole region asked for.
    const bool sameSize = in.size() == out.size();
    const bool complete = changesComplete_ && sameSize;
    if (!complete || region != presented_) {
        for (const QRect& area : region) {
            copyRect(area);
        }
    }
    if (complete) {
        const qsizetype inStride = in.bytesPerLine();
        const std::uint8_t* const inBits = in.constBits();
        // Scattered over a screen-sized image, nearly every pixel misses the caches: the
        // line some pixels ahead is asked for, for writing.
        constexpr std::size_t kAhead = 16;
        const auto target = [&](std::uint32_t packed) {
            return reinterpret_cast<std::uint32_t*>(bits +
                                                    static_cast<qsizetype>(packed >> 16) * stride) +
                   (packed & 0xFFFF);
        };
        for (std::size_t i = 0; i < changedPixelCount_; ++i) {
            if (i + kAhead < changedPixelCount_) {
                __builtin_prefetch(target(changedPixels_[i + kAhead]), 1);
            }
            const std::uint32_t packed = changedPixels_[i];
            *target(packed) = reinterpret_cast<const std::uint32_t*>(
                inBits + static_cast<qsizetype>(packed >> 16) * inStride)[packed & 0xFFFF];
        }
        for (const QRect& rect : changedRects_) {
            copyRect(rect);
        }
    }
    changedPixelCount_ = 0;
    changedRects_.clear();
    presented_ = QRegion();
    changesComplete_ = complete || (sameSize && QRegion(in.rect()).subtracted(region).isEmpty());
    fullCopyAsked_ = fullCopyAsked_ && !changesComplete_;
    return true;
}

void Form::paintEvent(QPaintEvent* event) {
    // The backing store straight: a QPainter clips each rectangle against the whole
    // region, which for some hundred tiles costs more than the copy.
    if (CopyToBackingStore(event->region())) {
        return;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect.topLeft(), backBuffer_.Image(), rect);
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
    // presentation (update()) never comes this way.
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        RunHandler([this] { OnPaint(); });
        Present();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
