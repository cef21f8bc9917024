#pragma once
// Shows a window's back buffer on an X server through the application's own xcb connection:
// rectangles go as image uploads, scattered single pixels as point drawing, one request per
// colour. What a frame costs the server follows the pixels that changed, not the window's
// size, and nothing is shared with the server: the back buffer is the only window-sized image
// on our side.

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct iovec;
struct xcb_connection_t;

namespace platform {

// The application's own connection to the X server, or null when it is not on X11.
xcb_connection_t* X11Connection();

class X11Presenter {
public:
    // The presenter for an X window, or null when the application is not on X11 or the window's
    // pixels are not 24-bit true colour in the server's 32-bit layout (then nothing here applies).
    static std::unique_ptr<X11Presenter> ForWindow(std::uint32_t window);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // The rectangle of frame (window coordinates) as image data.
    void PutRect(const QImage& frame, const QRect& rect);
    // The pixels ((y << 16) | x, duplicates allowed) in the colours frame holds there.
    void PutPixels(const QImage& frame, const std::uint32_t* pixels, std::size_t count);
    // All of frame scaled to size (nearest pixel), for windows smaller than the frame.
    void PutScaled(const QImage& frame, QSize size);
    // Fills the rectangle with black, for windows that show nothing else.
    void FillBlack(const QRect& rect);
    // Sends what is queued.
    void Flush();

private:
    X11Presenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth);
    void PutImage(int left, int top, int width, int height, const std::uint32_t* rows,
                  std::ptrdiff_t stride);
    void SetForeground(std::uint32_t pixel);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    std::uint32_t foreground_ = 0;
    // The parts of an image request; and a scaled frame.
    std::vector<iovec> rows_;
    std::vector<std::uint32_t> staging_;
    // The pixels keyed by colour, then position; and one colour's points for the request.
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> points_; // two 16-bit coordinates each, x first
};

} // namespace platform
