/*
 * Draws the pixels of a 32-bit image in an X window with core protocol requests. Presenters come
 * only from ForWindow, which makes one just where the window's pixel layout equals the image's;
 * the drawing methods rely on that to send words unconverted. PutRect and PutScaled both end in
 * PutImage, which splits the picture into bands, while PutPixels and FillBlack draw with the
 * graphics context's foreground, tracked by SetForeground. Requests may wait in xcb's buffer until
 * Flush.
 */
#include "platform/X11Presenter.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Image requests stay within what every server takes without the big-requests extension, and
// within the rows one write takes from separate places.
constexpr std::size_t kMaxRequestBytes = 256 * 1024 - 64;
constexpr int kMaxBandRows = 512;

// Whether the window's visual keeps red, green and blue in the low three bytes of a 32-bit
// little-endian pixel, as the back buffer does: then its words go to the server as they are.
bool SameLayout(xcb_connection_t* connection, xcb_visualid_t visual, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) {
        return false;
    }
    bool thirtyTwoBits = false;
    // A depth of 24 does not settle the storage size, since servers may pack such pixels in 24 or
    // 32 bits; the format list tells which.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
        thirtyTwoBits |= f.data->depth == depth && f.data->bits_per_pixel == 32;
    }
    if (!thirtyTwoBits) {
        return false;
    }
    for (auto s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem != 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u &&
                           v.data->blue_mask == 0xFFu;
                }
            }
        }
    }
    return false;
}

} // namespace

xcb_connection_t* X11Connection() {
    // nativeInterface gives null when the application runs on another platform plugin, so callers
    // need only test the connection.
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::unique_ptr<X11Presenter> X11Presenter::ForWindow(std::uint32_t window) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        return nullptr;
    }
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    std::unique_ptr<X11Presenter> presenter;
    // Either reply is null when its request failed, for instance because the window is already
    // gone.
    if (attributes != nullptr && geometry != nullptr &&
        SameLayout(connection, attributes->visual, geometry->depth)) {
        presenter.reset(new X11Presenter(connection, window, geometry->depth));
    }
    // The caller owns xcb replies and releases them with free, which accepts null, so both are
    // freed whatever the outcome.
    std::free(attributes);
    std::free(geometry);
    return presenter;
}

X11Presenter::X11Presenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth)
    : connection_(connection), window_(window), gc_(xcb_generate_id(connection)), depth_(depth),
      rows_(kMaxBandRows + 3) {
    // No exposure events for our own drawing.
    const std::uint32_t values[] = {0, 0};
    // The values follow the order of the mask bits: foreground 0, then exposures off. The zero
    // matches the initial foreground_, so SetForeground can skip unchanged colours from the first
    // call on.
    xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
}

X11Presenter::~X11Presenter() {
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

void X11Presenter::SetForeground(std::uint32_t pixel) {
    if (pixel != foreground_) {
        foreground_ = pixel;
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
    }
}

void X11Presenter::PutImage(int left, int top, int width, int height, const std::uint32_t* rows,
                            std::ptrdiff_t stride) {
    // Bands of whole rows, one request each, every row sent from where it lies: the request's
    // parts after the two that xcb keeps for itself are its header and then the rows.
    const auto rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    // With a width of 1920, a row takes 7680 bytes and 262080 / 7680 gives 34 rows per band, so a
    // height of 1080 needs 32 requests, the last with 26 rows. At a width of 100 the quotient is
    // 655 and the clamp makes it 512, which keeps the row entries within rows_. The inner max
    // avoids a division by zero for an empty width.
    const int bandRows = std::clamp(
        static_cast<int>(kMaxRequestBytes / std::max<std::size_t>(rowBytes, 1)), 1, kMaxBandRows);
    for (int band = 0; band < height; band += bandRows) {
        const int count = std::min(bandRows, height - band);
        xcb_put_image_request_t request{};
        request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
        request.drawable = window_;
        request.gc = gc_;
        request.width = static_cast<std::uint16_t>(width);
        request.height = static_cast<std::uint16_t>(count);
        request.dst_x = static_cast<std::int16_t>(left);
        request.dst_y = static_cast<std::int16_t>(top + band);
        request.depth = depth_;
        rows_[2] = {&request, sizeof request};
        for (int y = 0; y < count; ++y) {
            // iovec has no const form, hence the cast; the pixels are only read. Rows are whole
            // 32-bit words, so the request needs no padding.
            rows_[3 + y] = {const_cast<std::uint32_t*>(rows + (band + y) * stride), rowBytes};
        }
        const xcb_protocol_request_t protocol{static_cast<std::size_t>(count) + 1, nullptr,
                                              XCB_PUT_IMAGE, 1};
        // xcb fills in the opcode and length, and has copied or written the data by the time it
        // returns, so the local request and rows_ can be reused for the next band.
        xcb_send_request(connection_, 0, rows_.data() + 2, &protocol);
    }
}

void X11Presenter::PutRect(const QImage& frame, const QRect& rect) {
    // Clipping to the frame keeps the source pointer and the rows read from it inside the image.
    const QRect area = rect & frame.rect();
    if (area.isEmpty()) {
        return;
    }
    // The stride counts pixels, not bytes, because it is added to 32-bit pointers.
    const std::ptrdiff_t stride = frame.bytesPerLine() / 4;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(frame.constBits());
    PutImage(area.left(), area.top(), area.width(), area.height(),
             pixels + area.top() * stride + area.left(), stride);
}

void X11Presenter::PutPixels(const QImage& frame, const std::uint32_t* pixels, std::size_t count) {
    // The buffers only grow and are reused between calls, so they may be longer than count; the
    // code below must go by count, not by their size.
    if (keys_.size() < count) {
        keys_.resize(count);
        points_.resize(count);
    }
    const std::ptrdiff_t stride = frame.bytesPerLine() / 4;
    const auto* bits = reinterpret_cast<const std::uint32_t*>(frame.constBits());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = pixels[i];
        // The top byte is cleared so that pixels differing only there fall into the same colour
        // group.
        const std::uint32_t colour = bits[(at >> 16) * stride + (at & 0xFFFF)] & 0xFFFFFFu;
        // For x = 5, y = 2 the position is 0x00020005; with colour 0xFF0000 the key becomes
        // 0x00FF000000020005.
        keys_[i] = std::uint64_t{colour} << 32 | at;
    }
    // Sorting brings equal colours together and, within a colour, equal positions side by side, so
    // comparing with the previous point is enough to drop duplicates.
    std::sort(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count));
    // One point request per colour; a position listed twice is drawn once.
    std::size_t i = 0;
    while (i < count) {
        const auto colour = static_cast<std::uint32_t>(keys_[i] >> 32);
        std::size_t n = 0;
        for (; i < count && static_cast<std::uint32_t>(keys_[i] >> 32) == colour; ++i) {
            if (n == 0 || points_[n - 1] != static_cast<std::uint32_t>(keys_[i])) {
                points_[n++] = static_cast<std::uint32_t>(keys_[i]);
            }
        }
        SetForeground(colour);
        // Each word holds x in its low half and y in its high half, which in little-endian memory
        // is the layout of xcb_point_t.
        xcb_poly_point(connection_, XCB_COORD_MODE_ORIGIN, window_, gc_,
                       static_cast<std::uint32_t>(n),
                       reinterpret_cast<const xcb_point_t*>(points_.data()));
    }
}

void X11Presenter::PutScaled(const QImage& frame, QSize size) {
    const int width = size.width();
    const int height = size.height();
    if (width <= 0 || height <= 0 || frame.isNull()) {
        return;
    }
    // Windows smaller than the frame: the nearest pixel of the frame for each of the window's.
    staging_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::ptrdiff_t stride = frame.bytesPerLine() / 4;
    const auto* bits = reinterpret_cast<const std::uint32_t*>(frame.constBits());
    for (int y = 0; y < height; ++y) {
        // The division comes before the multiplication by stride, so the offset is a whole number
        // of rows: with 600 frame rows shown in 200, y = 50 gives row 150. As y stays below
        // height, the result stays below the frame's height.
        const auto* row = bits + static_cast<std::ptrdiff_t>(y) * frame.height() / height * stride;
        for (int x = 0; x < width; ++x) {
            staging_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)] =
                row[static_cast<std::ptrdiff_t>(x) * frame.width() / width];
        }
    }
    // The scaled rows lie packed one after another, so the stride is the width itself.
    PutImage(0, 0, width, height, staging_.data(), width);
}

void X11Presenter::FillBlack(const QRect& rect) {
    // Zero is black in the layout SameLayout accepts. It stays set in the graphics context, and
    // PutPixels sets its own colour before drawing.
    SetForeground(0);
    const xcb_rectangle_t r{
        static_cast<std::int16_t>(rect.x()), static_cast<std::int16_t>(rect.y()),
        static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height())};
    xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &r);
}

void X11Presenter::Flush() {
    xcb_flush(connection_);
}

} // namespace platform
