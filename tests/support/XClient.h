#pragma once
// A client of a test's X server that plays the daemon: makes windows for the saver to draw
// into, reads their pixels back from the server, resizes and destroys them, and lists what
// is mapped on the root.

#include <QImage>
#include <QString>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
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
    // Paints the root white, so that whatever covers it shows.
    void WhitenRoot() {
        const std::uint32_t white = screen_->white_pixel;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_BACK_PIXEL, &white);
        xcb_clear_area(connection_, 0, screen_->root, 0, 0, 0, 0);
        Sync();
    }

    // The window's pixels as the server holds them (RGB32); null when it cannot be read.
    QImage Read(std::uint32_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) {
            return {};
        }
        const int width = geometry->width;
        const int height = geometry->height;
        std::free(geometry);
        QImage image(width, height, QImage::Format_RGB32);
        // In bands, within the core protocol's request size.
        const int band = std::max(1, 60000 / width);
        for (int top = 0; top < height; top += band) {
            const int rows = std::min(band, height - top);
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                connection_,
                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                              static_cast<std::int16_t>(top), static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(rows), ~0u),
                nullptr);
            if (reply == nullptr) {
                return {};
            }
            const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
            for (int y = 0; y < rows; ++y) {
                auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(top + y));
                for (int x = 0; x < width; ++x) {
                    line[x] = 0xFF000000u | (data[y * width + x] & 0xFFFFFFu);
                }
            }
            std::free(reply);
        }
        return image;
    }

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

    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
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
