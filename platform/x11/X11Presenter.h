#pragma once
// Shows a window's scene on an X server through the application's own xcb connection:
// scattered single pixels as point drawing, one request per colour, rectangles of a canvas as
// images, and rectangles of one colour as fills. What a frame costs the server follows the
// pixels that changed, not the window's size, and no window-sized image is kept on our side.
// The points go first and the images last, so that a frame leaves in one write at Flush().
// Where the server offers MIT-SHM, the images' rows are copied into one of a few small staging
// segments, taken in turn, that the server reads them from (a segment is written again only
// after the server has answered a request sent after its last frame); elsewhere, or when the
// server cannot attach our segments, they go through the socket. Windows of true colour in
// another layout than the canvas's (16-bit 5-6-5, 30-bit 10-10-10, ...) get their pixels
// converted on the way.

#include "platform/raster/Scaling.h"
#include "platform/x11/KeyOrder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct iovec;
struct xcb_connection_t;

namespace platform {

// The application's own connection to the X server, or null when it is not on X11.
xcb_connection_t* X11Connection();
// The screen that DISPLAY names (0 when it names none).
int ScreenNumber();
// The root window of the display's default screen, or 0 off X11.
std::uint32_t RootWindow();
// Why the default screen of the application's X server cannot show our windows (its default
// visual is not true colour of 15 bits or more), or nothing when it can or we are not on X11.
std::optional<std::string> UnsupportedScreen();

class Canvas;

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
    // the frame (all within the source). The image is sent at the next SendImages(),
    // FillRect() or Flush(): the source must hold the same pixels until then.
    void PutCanvas(const Canvas& source, int srcLeft, int srcTop, int destLeft, int destTop,
                   int width, int height, const Scaling* scaling = nullptr);
    // Single pixels of the frame (PackPixel, duplicates allowed), each in the colour of its
    // word (0x??RRGGBB) in words. They go before the images not yet sent: where a point has
    // another colour than an image under it, SendImages() first.
    void PutPoints(const std::uint32_t* pixels, const std::uint32_t* words, std::size_t count,
                   const Scaling* scaling = nullptr);
    // The frame's pixels left <= x < right, top <= y < bottom in the colour of word, over
    // everything before.
    void FillRect(int left, int top, int right, int bottom, std::uint32_t word,
                  const Scaling* scaling = nullptr);
    // Sends the images put so far, so that what follows goes over them.
    void SendImages();
    // Sends what is queued.
    void Flush();

    // Whether the images go through shared memory: not yet known (no image sent), yes, or no.
    enum class Sharing { Unknown, Shared, Socket };
    Sharing ImageSharing() const { return sharing_; }

    // The window's pixel value for a canvas word (0x??RRGGBB).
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
        // The depth's bits beyond the colours (a 32-bit window's alpha): always set, so that a
        // compositor shows every pixel opaque.
        std::uint32_t Opaque = 0;
        bool Same = true; // the canvas's words (0xFFRRGGBB) go as they are
    };
    static std::optional<Layout> WindowLayout(xcb_connection_t* connection, std::uint32_t visual,
                                              std::uint8_t depth, std::string* why);

    X11Presenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth,
                 const Layout& layout);
    // Sends width x height pixels at (left, top); row(y, x, count, scratch) gives count canvas
    // words of row y from column x, either where they lie or written into scratch
    // (room for count words, null unless asked for).
    template <class Row>
    void PutImage(int left, int top, int width, int height, bool scratch, Row&& row);
    // The same through a staging segment; false (nothing sent) when no segment has room.
    template <class Row>
    bool PutShared(int left, int top, int width, int height, bool scratch, Row& row);
    // count canvas words as the window's pixels, into out.
    void Convert(const std::uint32_t* words, int count, std::uint8_t* out) const;
    void SetForeground(std::uint32_t pixel);
    // Whether a scaling (none, or one of sizes above zero) leaves anything to draw.
    static bool Drawable(const Scaling* scaling);
    // The unscaled fill.
    void FillWindowRect(int left, int top, int right, int bottom, std::uint32_t word);

    xcb_connection_t* connection_;
    std::uint32_t window_;
    std::uint32_t gc_;
    std::uint8_t depth_;
    Layout layout_;
    std::uint32_t foreground_ = 0;
    // The parts of an image request; a band of canvas words and of converted pixels.
    std::vector<iovec> rows_;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint8_t> converted_;
    // The pixels keyed by colour, then position; and one colour's points (two 16-bit
    // coordinates each, x first) or rectangles for the request.
    std::vector<std::uint64_t> keys_;
    // keys_ for the first count positions: each one's colour, then the position.
    void SortByColour(const std::uint32_t* pixels, const std::uint32_t* words, std::size_t count);
    std::vector<std::uint64_t> sorting_; // the other half of the ordering's passes
    KeyOrder order_;
    std::vector<std::uint32_t> points_;
    std::vector<std::uint16_t> boxes_; // x, y, width, height each

    // An image to send at the next flush: Width x Height pixels of Source at (SrcLeft,
    // SrcTop), shown at (DestLeft, DestTop) of the frame, scaled when Scaled.
    struct Pending {
        const Canvas* Source = nullptr;
        int SrcLeft = 0;
        int SrcTop = 0;
        int DestLeft = 0;
        int DestTop = 0;
        int Width = 0;
        int Height = 0;
        bool Scaled = false;
        Scaling Scale{};
    };
    std::vector<Pending> pending_;
    std::vector<std::int32_t> sourceColumns_; // a scaled image's source column per window column
    void SendPending(const Pending& image);

    // A staging segment, attached by the server read-only. Frames take the segments in turn;
    // every few frames a fence (a request with a reply) follows them, and a segment is written
    // again only once the reply to the fence after its last frame is in. Fewer fences than
    // frames: each reply wakes the connection's reader.
    struct Segment {
        std::uint32_t Id = 0;
        std::uint8_t* Data = nullptr;
        std::size_t Bytes = 0;
        bool Unfenced = false;             // images sent since the last fence
        std::optional<unsigned int> Fence; // the fence after its last frame, when unanswered
    };
    static constexpr int kSegments = 4;
    static constexpr int kFramesPerFence = kSegments - 1;
    Segment segments_[kSegments];
    int segment_ = 0;        // the one this frame writes
    std::size_t used_ = 0;   // bytes of it this frame's images take
    std::size_t wanted_ = 0; // room a frame asked for that the segment lacked
    int unfencedFrames_ = 0;
    std::vector<unsigned int> fences_; // the fences whose replies are not taken, oldest first
    Sharing sharing_ = Sharing::Unknown;
    bool OpenSegment(Segment& segment, std::size_t bytes);
    void CloseSegment(Segment& segment);
    void SendFence();
    // Takes the replies that show the server has read the segment.
    void Settle(Segment& segment);
    // Whether the server shows what we write into the segment.
    bool ServerReads(const Segment& segment);
};

} // namespace platform
