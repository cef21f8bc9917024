#pragma once
// A client of a test's X server that plays the daemon: makes windows for the saver to draw
// into, reads their pixels back from the server, resizes and destroys them, and lists what
// is mapped on the root.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport {

class XClient {
public:
    explicit XClient(const QString& display) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(connection_) == 0) {
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        }
    }
    ~XClient() { xcb_disconnect(connection_); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return screen_ != nullptr; }
    std::uint32_t Root() const { return screen_->root; }

    // A mapped top-level window with a white background, as a daemon's would be.
    std::uint32_t CreateWindow(int x, int y, int width, int height) {
        const std::uint32_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen_->white_pixel, 1}; // override-redirect
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root,
                          static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        Sync();
        return window;
    }
    // The same with a 32-bit visual whose top byte is alpha, as a composited daemon's; 0 where
    // the server has none.
    std::uint32_t CreateArgbWindow(int width, int height) {
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem != 0 && visual == 0;
             xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
                if (d.data->depth == 32 && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                    v.data->red_mask == 0xFF0000u) {
                    visual = v.data->visual_id;
                    break;
                }
            }
        }
        if (visual == 0) {
            return 0;
        }
        const std::uint32_t colormap = xcb_generate_id(connection_);
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap, screen_->root, visual);
        const std::uint32_t window = xcb_generate_id(connection_);
        // A window of another depth than its parent's needs its own border and colormap.
        const std::uint32_t values[] = {0xFFFFFFFFu, 0, 1, colormap};
        xcb_create_window(
            connection_, 32, window, screen_->root, 0, 0, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
            values);
        xcb_map_window(connection_, window);
        Sync();
        return window;
    }
    // A mapped window that takes input and shows nothing (class InputOnly, depth 0).
    std::uint32_t CreateInputOnlyWindow(int width, int height) {
        const std::uint32_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {1}; // override-redirect
        xcb_create_window(connection_, 0, window, screen_->root, 0, 0,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window);
        Sync();
        return window;
    }
    void Resize(std::uint32_t window, int width, int height) {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(width),
                                        static_cast<std::uint32_t>(height)};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        Sync();
    }
    void Destroy(std::uint32_t window) {
        xcb_destroy_window(connection_, window);
        Sync();
    }
    // Paints one pixel of a window white, behind the back of whoever draws it.
    void WhitenPixel(std::uint32_t window, int x, int y) {
        const std::uint32_t gc = xcb_generate_id(connection_);
        const std::uint32_t white = screen_->white_pixel;
        xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &white);
        const xcb_point_t point{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
        xcb_poly_point(connection_, XCB_COORD_MODE_ORIGIN, window, gc, 1, &point);
        xcb_free_gc(connection_, gc);
        Sync();
    }
    // Paints a whole window white behind its owner's back, then has the server expose it, as
    // a window moved away from over it would.
    void ScribbleAndExpose(std::uint32_t window) {
        const std::uint32_t gc = xcb_generate_id(connection_);
        const std::uint32_t white = screen_->white_pixel;
        xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &white);
        const xcb_rectangle_t all{0, 0, 0x7FFF, 0x7FFF};
        xcb_poly_fill_rectangle(connection_, window, gc, 1, &all);
        xcb_free_gc(connection_, gc);
        xcb_clear_area(connection_, 1, window, 0, 0, 0, 0);
        Sync();
    }
    // Paints the root white, so that whatever covers it shows.
    void WhitenRoot() {
        const std::uint32_t white = screen_->white_pixel;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &white);
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
        Sync();
    }

    // The window's pixels as the server holds them, each widened to RGB32 from the screen's
    // true-colour layout (channels of other than 8 bits repeat their top bits into the low
    // ones, or lose their low bits); null when it cannot be read.
    QImage Read(std::uint32_t window) {
        const std::vector<std::uint32_t> raw = ReadRaw(window);
        QImage image(rawWidth_, rawHeight_, QImage::Format_RGB32);
        if (raw.empty() || image.isNull()) {
            return {};
        }
        const xcb_visualtype_t* visual = RootVisual();
        for (int y = 0; y < rawHeight_; ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < rawWidth_; ++x) {
                const std::uint32_t pixel = raw[static_cast<std::size_t>(y) * rawWidth_ + x];
                line[x] = 0xFF000000u | Widen(pixel, visual->red_mask) << 16 |
                          Widen(pixel, visual->green_mask) << 8 | Widen(pixel, visual->blue_mask);
            }
        }
        return image;
    }
    // The window's pixel values as the server holds them, row by row (16- and 32-bit pixels);
    // empty when they cannot be read. Width and height as read: RawWidth(), RawHeight().
    std::vector<std::uint32_t> ReadRaw(std::uint32_t window) {
        std::vector<std::uint32_t> pixels;
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) {
            return pixels;
        }
        rawWidth_ = geometry->width;
        rawHeight_ = geometry->height;
        std::free(geometry);
        pixels.resize(static_cast<std::size_t>(rawWidth_) * rawHeight_);
        // In bands, within the core protocol's request size.
        const int band = std::max(1, 60000 / rawWidth_);
        for (int top = 0; top < rawHeight_; top += band) {
            const int rows = std::min(band, rawHeight_ - top);
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                connection_,
                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                              static_cast<std::int16_t>(top), static_cast<std::uint16_t>(rawWidth_),
                              static_cast<std::uint16_t>(rows), ~0u),
                nullptr);
            if (reply == nullptr) {
                return {};
            }
            const auto* data = xcb_get_image_data(reply);
            const int bytes = xcb_get_image_data_length(reply) / rows; // per padded row
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < rawWidth_; ++x) {
                    std::uint32_t value = 0;
                    if (bytes >= rawWidth_ * 4) {
                        std::memcpy(&value, data + y * bytes + 4 * x, 4);
                    } else {
                        std::uint16_t half = 0;
                        std::memcpy(&half, data + y * bytes + 2 * x, 2);
                        value = half;
                    }
                    pixels[static_cast<std::size_t>(top + y) * rawWidth_ + x] = value;
                }
            }
            std::free(reply);
        }
        return pixels;
    }
    // Holds the server for a read of several requests that no frame may tear.
    void Grab() { xcb_grab_server(connection_); }
    void Ungrab() {
        xcb_ungrab_server(connection_);
        Sync();
    }
    int RawWidth() const { return rawWidth_; }
    int RawHeight() const { return rawHeight_; }
    const xcb_visualtype_t* RootVisual() const {
        for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem != 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen_->root_visual) {
                    return v.data;
                }
            }
        }
        return nullptr;
    }
    int Depth() const { return screen_->root_depth; }

    // The mapped children of the root window.
    std::vector<std::uint32_t> MappedTopLevels() {
        std::vector<std::uint32_t> mapped;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr);
        if (tree == nullptr) {
            return mapped;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            if (attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                mapped.push_back(children[i]);
            }
            std::free(attributes);
        }
        std::free(tree);
        return mapped;
    }

    // A window's place on its parent, or an empty rectangle when it cannot be read.
    QRect Geometry(std::uint32_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) {
            return {};
        }
        const QRect rect(geometry->x, geometry->y, geometry->width, geometry->height);
        std::free(geometry);
        return rect;
    }
    // The pointer's position on the root, as the server has it now.
    QPoint Pointer() {
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
            connection_, xcb_query_pointer(connection_, screen_->root), nullptr);
        if (pointer == nullptr) {
            return {-1, -1};
        }
        const QPoint at(pointer->root_x, pointer->root_y);
        std::free(pointer);
        return at;
    }

    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    // The channel under mask as 8 bits.
    static std::uint32_t Widen(std::uint32_t pixel, std::uint32_t mask) {
        if (mask == 0) {
            return 0;
        }
        const int shift = __builtin_ctz(mask);
        const int bits = __builtin_popcount(mask);
        const std::uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) {
            return value >> (bits - 8);
        }
        std::uint32_t wide = 0;
        for (int filled = 0; filled < 8; filled += bits) {
            wide = wide << bits | value;
        }
        return (wide >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFFu;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int rawWidth_ = 0;
    int rawHeight_ = 0;
};

// The bounding box of the pixels that are neither black nor white: what the saver drew of
// the cube (the window's background is white, the saver's black).
inline QRect DrawnBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t rgb = line[x] & 0xFFFFFFu;
            if (rgb != 0 && rgb != 0xFFFFFFu) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// A frame reaches the server in several image requests, and a read between them sees part of
// the cube: a whole one is about as tall as it is wide.
inline bool IsWholeCube(const QRect& bounds) {
    return !bounds.isEmpty() && 2 * bounds.height() >= bounds.width() &&
           2 * bounds.width() >= bounds.height();
}

inline int CountColour(const QImage& image, std::uint32_t rgb) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            count += (line[x] & 0xFFFFFFu) == rgb ? 1 : 0;
        }
    }
    return count;
}

} // namespace testsupport
