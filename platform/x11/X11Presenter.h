#pragma once
// Shows a window's scene on an X server through the application's own xcb connection:
// rectangles of a canvas go as image uploads, scattered single pixels as point drawing, one
// request per colour, a rectangle of one colour as a fill. What a frame costs the server
// follows the pixels that changed, not the window's size, and no window-sized image is kept
// on our side. Windows of true colour in another layout than the canvas's (16-bit 5-6-5,
// 30-bit 10-10-10, ...) get their pixels converted on the way, a band at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct iovec;
struct xcb_connection_t;

namespace platform {

class Canvas;

// Where a frame shows in a window of another size: window pixel (x, y) shows frame pixel
// (x * FrameWidth / WindowWidth, y * FrameHeight / WindowHeight).
struct Scaling {
    int FrameWidth;
    int FrameHeight;
    int WindowWidth;
    int WindowHeight;
};

// The application's own connection to the X server, or null when it is not on X11.
xcb_connection_t* X11Connection();
// The screen that DISPLAY names (0 when it names none).
int ScreenNumber();

class X11Presenter {
public:
    // The presenter for an X window, or null when the application is not on X11 or the
    // window's pixels cannot be drawn (why, when asked: its depth and class).
    static std::unique_ptr<X11Presenter> ForWindow(std::uint32_t window,
                                                   std::string* why = nullptr);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // The frame's pixels are the window's, unless a scaling is given: then each call draws
    // the window pixels that show the frame's pixels it names.
    //
    // width x height pixels of source at (srcLeft, srcTop), shown at (destLeft, destTop) of
    // the frame (all within the source).
    void PutCanvas(const Canvas& source, int srcLeft, int srcTop, int destLeft, int destTop,
                   int width, int height, const Scaling* scaling = nullptr);
    // Single pixels of the frame (PackPixel, duplicates allowed), each in the colour of its
    // word (0x??RRGGBB) in words.
    void PutPoints(const std::uint32_t* pixels, const std::uint32_t* words, std::size_t count,
                   const Scaling* scaling = nullptr);
    // The frame's pixels left <= x < right, top <= y < bottom in the colour of word.
    void FillRect(int left, int top, int right, int bottom, std::uint32_t word,
                  const Scaling* scaling = nullptr);
    // Sends what is queued.
    void Flush();

    // The window's pixel value for a back buffer word (0x??RRGGBB).
    std::uint32_t PixelValue(std::uint32_t rgb) const;

private:
    // Where a window keeps each colour in its pixels, as the server stores them.
    struct Layout {
        int Bytes = 4; // per pixel in an image: 2 or 4
        int RedShift = 16;
        int RedBits = 8;
        int GreenShift = 8;
        int GreenBits = 8;
        int BlueShift = 0;
        int BlueBits = 8;
        bool SwapBytes = false;
        bool Same = true; // the back buffer's words go as they are
    };
    static std::optional<Layout> WindowLayout(xcb_connection_t* connection, std::uint32_t visual,
                                              std::uint8_t depth, std::string* why);

    X11Presenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth,
                 const Layout& layout);
    // Sends width x height pixels at (left, top); row(y, x, count, scratch) gives count back
    // buffer words of row y from column x, either where they lie or written into scratch
    // (room for count words, null unless asked for).
    template <class Row>
    void PutImage(int left, int top, int width, int height, bool scratch, Row&& row);
    void SetForeground(std::uint32_t pixel);
    // The window pixels [first, end) along one axis that show frame pixels [from, to).
    static std::pair<int, int> Shown(int from, int to, int frameSize, int windowSize);
    // The unscaled fill.
    void FillWindowRect(int left, int top, int right, int bottom, std::uint32_t word);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    Layout layout_;
    std::uint32_t foreground_ = 0;
    // The parts of an image request; a band of back buffer words and of converted pixels.
    std::vector<iovec> rows_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint8_t> converted_;
    // The pixels keyed by colour, then position; and one colour's points (two 16-bit
    // coordinates each, x first) or rectangles for the request.
    std::vector<std::uint64_t> keys_;
    // keys_ for the first count positions: each one's colour, then the position.
    void SortByColour(const std::uint32_t* pixels, const std::uint32_t* words, std::size_t count);
    std::vector<std::uint32_t> points_;
    std::vector<std::uint16_t> boxes_; // x, y, width, height each
};

} // namespace platform
