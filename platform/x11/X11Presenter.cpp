/*
 * Draws canvas parts, points and filled rectangles into an X window over Qt's connection, in the
 * pixel layout of the window's visual. ForWindow checks the window and finds that layout.
 * PutCanvas only queues; FillRect and Flush send the queue, so a canvas must live until then.
 * Images go through shared segments used in turn, or through the socket where sharing fails or an
 * image does not fit. Flush ends a frame: it moves to the next segment and now and then sends a
 * fence, which Settle waits for before a segment is written again.
 */
#include "platform/x11/X11Presenter.h"

#include "platform/raster/Canvas.h"
#include "platform/raster/PixelPosition.h"
#include "platform/x11/Display.h"
#include "platform/x11/KeyOrder.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/uio.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace platform {

namespace {

// Image requests stay within what every server takes without the big-requests extension, and
// within the rows one write takes from separate places.
constexpr std::size_t kMaxRequestBytes = 256 * 1024 - 64;
constexpr int kMaxBandRows = 512;
// Drawing requests place things with 16-bit signed coordinates.
constexpr int kMaxCoordinate = 0x7FFF;
// A staging segment grows in steps to what a frame's images need, up to a bound: larger
// images (a whole window's repaint) go through the socket.
constexpr std::size_t kSegmentStep = 64 * 1024;
constexpr std::size_t kMaxSegmentBytes = 512 * 1024;
// Where each image starts in a segment.
constexpr std::size_t kSegmentAlign = 64;

// Searches every depth of every screen, since a visual's id tells neither. The result points into
// the connection's setup data and must not be freed.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t visual) {
    for (auto s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s)) {
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem != 0; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == visual) {
                    return v.data;
                }
            }
        }
    }
    return nullptr;
}

const char* ClassName(std::uint8_t visualClass) {
    switch (visualClass) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    case XCB_VISUAL_CLASS_DIRECT_COLOR:
        return "DirectColor";
    default:
        return "unknown class";
    }
}

std::string Describe(std::uint8_t depth, std::uint8_t visualClass) {
    return std::to_string(depth) + "-bit " + ClassName(visualClass);
}

// Where a mask's bits begin and how many there are; false unless they are one run of 1 to 16.
bool MaskBits(std::uint32_t mask, int& shift, int& bits) {
    if (mask == 0) {
        return false;
    }
    // 0xF800 gives shift 11 and 5 bits, and 0xF800 >> 11 is 31, which equals (1 << 5) - 1. 0x0F0F
    // has 8 bits but a gap: shifted by 0 it is not 0xFF, so it is refused. The limit of 16 is
    // tested first, which keeps the shift of 1 in range.
    shift = std::countr_zero(mask);
    bits = std::popcount(mask);
    return bits <= 16 && (mask >> shift) == (std::uint32_t{1} << bits) - 1;
}

// An 8-bit channel in bits bits: the top bits where there are fewer, the value repeated into
// the low bits where there are more (so full intensity stays full).
std::uint32_t Channel(std::uint32_t value, int bits) {
    // 255 in 5 bits is 255 >> 3 = 31; in 10 bits it is 255 << 2 | 255 >> 6 = 1020 | 3 = 1023.
    // Above 16 bits the last shift would be negative, which MaskBits rules out.
    return bits <= 8 ? value >> (8 - bits) : value << (bits - 8) | value >> (16 - bits);
}

} // namespace

int ScreenNumber() {
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // Null stands for the DISPLAY variable. A display of ":0.1" gives screen 1; a name that cannot
    // be parsed counts as screen 0.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return screen;
}

// The connection stays Qt's: callers may send on it but must not disconnect it. Null before the
// application exists and on platforms other than X11.
xcb_connection_t* X11Connection() {
    auto* x11 =
        qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::uint32_t RootWindow() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        // 0 is no window's id, and ForWindow refuses it.
        return 0;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = ScreenNumber(); i > 0 && roots.rem > 1; --i) {
        xcb_screen_next(&roots);
    }
    return roots.rem != 0 ? roots.data->root : 0;
}

// Speaks up only when it is sure: without a connection, a root or a known visual it reports no
// problem.
std::optional<std::string> UnsupportedScreen() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto roots = xcb_setup_roots_iterator(setup);
    for (int i = ScreenNumber(); i > 0 && roots.rem > 1; --i) {
        xcb_screen_next(&roots);
    }
    if (roots.rem == 0) {
        return std::nullopt;
    }
    const xcb_visualtype_t* visual = FindVisual(setup, roots.data->root_visual);
    if (visual == nullptr ||
        (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && roots.data->root_depth >= 15)) {
        return std::nullopt;
    }
    return "the display's colours are " + Describe(roots.data->root_depth, visual->_class) +
           ", and only true colour of 15 bits or more can be shown";
}

// Works from the setup data that xcb has held since the connection opened, so it makes no round
// trip and needs no window, only a visual and a depth.
std::optional<X11Presenter::Layout> X11Presenter::WindowLayout(xcb_connection_t* connection,
                                                               std::uint32_t visual,
                                                               std::uint8_t depth,
                                                               std::string* why) {
    const auto refuse = [why](std::string reason) -> std::optional<Layout> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* type = FindVisual(setup, visual);
    if (type == nullptr) {
        return refuse("its visual is unknown");
    }
    if (type->_class != XCB_VISUAL_CLASS_TRUE_COLOR || depth < 15) {
        return refuse("its depth is " + Describe(depth, type->_class) +
                      "; only true colour of 15 bits or more can be drawn");
    }
    // Depth counts the bits that carry meaning, this the bits stored: depth 24 commonly sits in
    // 32-bit pixels. It stays 0 when the server lists no format for the depth, and is then refused
    // below, as packed 24-bit pixels are.
    int bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            bitsPerPixel = f.data->bits_per_pixel;
        }
    }
    Layout layout;
    if ((bitsPerPixel != 16 && bitsPerPixel != 32) ||
        !MaskBits(type->red_mask, layout.RedShift, layout.RedBits) ||
        !MaskBits(type->green_mask, layout.GreenShift, layout.GreenBits) ||
        !MaskBits(type->blue_mask, layout.BlueShift, layout.BlueBits)) {
        return refuse("its depth is " + Describe(depth, type->_class) + " in " +
                      std::to_string(bitsPerPixel) + "-bit pixels, a layout not drawn");
    }
    layout.Bytes = bitsPerPixel / 8;
    // Images are sent in the server's byte order, so bytes are swapped when exactly one of the two
    // sides is big-endian.
    layout.SwapBytes = (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) !=
                       (std::endian::native == std::endian::big);
    // Depth 32 is apart because a 32-bit value cannot be shifted by 32. With three 8-bit masks,
    // depth 24 leaves no bits over and Opaque is 0; depth 32 leaves 0xFF000000, which every pixel
    // gets so that it is not transparent.
    const std::uint32_t depthBits = depth >= 32 ? ~0u : (std::uint32_t{1} << depth) - 1;
    layout.Opaque = depthBits & ~(type->red_mask | type->green_mask | type->blue_mask);
    // The canvas's top byte is all ones: as it is, it is the alpha of a 32-bit window too.
    layout.Same = layout.Bytes == 4 && !layout.SwapBytes && type->red_mask == 0xFF0000u &&
                  type->green_mask == 0xFF00u && type->blue_mask == 0xFFu &&
                  (layout.Opaque == 0 || layout.Opaque == 0xFF000000u);
    return layout;
}

std::unique_ptr<X11Presenter> X11Presenter::ForWindow(std::uint32_t window, std::string* why) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || window == 0) {
        if (why != nullptr) {
            *why = "not on X11";
        }
        return nullptr;
    }
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    std::unique_ptr<X11Presenter> presenter;
    // An input-only window is turned away before its layout is looked at, since it has no pixels.
    // Where WindowLayout refuses, it has filled in why itself.
    if (attributes == nullptr || geometry == nullptr) {
        if (why != nullptr) {
            *why = "no such window";
        }
    } else if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
        if (why != nullptr) {
            *why = "it is input-only";
        }
    } else if (const std::optional<Layout> layout =
                   WindowLayout(connection, attributes->visual, geometry->depth, why)) {
        presenter.reset(new X11Presenter(connection, window, geometry->depth, *layout));
    }
    std::free(attributes);
    std::free(geometry);
    return presenter;
}

// rows_ is sized once for the longest band: two entries ahead of the header, the header, then
// kMaxBandRows rows, 515 in all.
X11Presenter::X11Presenter(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth,
                           const Layout& layout)
    : connection_(connection), window_(window), gc_(xcb_generate_id(connection)), depth_(depth),
      layout_(layout), rows_(kMaxBandRows + 3) {
    fences_.reserve(2 * kSegments); // never more outstanding: none made at a frame
    // No exposure events for our own drawing.
    const std::uint32_t values[] = {0, 0};
    // The values must stand in the order of the mask's bits, foreground before exposures.
    // SetForeground trusts foreground_ to mirror the GC, so that field has to start at the same 0.
    xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
}

X11Presenter::~X11Presenter() {
    pending_.clear(); // their frames may be gone
    for (Segment& segment : segments_) {
        CloseSegment(segment);
    }
    for (const unsigned int fence : fences_) {
        // The connection outlives this object, so answers nobody will collect are given up here
        // instead of being kept in it.
        xcb_discard_reply(connection_, fence);
    }
    xcb_free_gc(connection_, gc_);
    xcb_flush(connection_);
}

// Expects a closed segment: the fields are overwritten without detaching what they held. On false
// nothing stays attached on our side.
bool X11Presenter::OpenSegment(Segment& segment, std::size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* at = shmat(id, nullptr, 0);
    // shmat reports failure as the address -1, not as null. The id has to be removed here, or it
    // would outlast the program.
    if (at == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t seg = xcb_generate_id(connection_);
    // Waiting for the check tells whether the server could attach, and makes sure it has done so
    // before the id is marked for removal. The final 1 asks for a read-only attachment on its
    // side.
    xcb_generic_error_t* error =
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, seg, id, 1));
    // Marked for removal at once: it goes when both sides have detached, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(at);
        return false;
    }
    segment.Id = seg;
    segment.Data = static_cast<std::uint8_t*>(at);
    segment.Bytes = bytes;
    // The fields are filled in first because the test writes through Data and names Id, and
    // CloseSegment needs both to undo the attachment.
    if (!ServerReads(segment)) {
        CloseSegment(segment);
        return false;
    }
    return true;
}

bool X11Presenter::ServerReads(const Segment& segment) {
    // A server in another IPC namespace (a container) attaches whatever segment has our id
    // there, if any: one pixel through a pixmap shows whether it reads our bytes.
    const std::uint32_t mask = depth_ >= 32 ? ~0u : (std::uint32_t{1} << depth_) - 1;
    // The 1 keeps the token from being 0, so memory that is all zeros cannot pass for ours; the
    // random rest makes another chance match unlikely.
    const std::uint32_t token = (std::random_device{}() | 1u) & mask;
    const auto write = [this](std::uint32_t pixel, std::uint8_t* out) {
        if (layout_.Bytes == 2) {
            auto half = static_cast<std::uint16_t>(pixel);
            half = layout_.SwapBytes ? __builtin_bswap16(half) : half;
            std::memcpy(out, &half, 2);
        } else {
            const std::uint32_t word = layout_.SwapBytes ? __builtin_bswap32(pixel) : pixel;
            std::memcpy(out, &word, 4);
        }
    };
    write(token, segment.Data);
    // A pixmap of the window's depth keeps the test off the window and lets gc_ be used on it.
    const std::uint32_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, depth_, pixmap, window_, 1, 1);
    xcb_shm_put_image(connection_, pixmap, gc_, 1, 1, 0, 0, 1, 1, 0, 0, depth_,
                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment.Id, 0);
    xcb_generic_error_t* error = nullptr; // ours to free, not the event queue's
    // The server handles requests in order, so by the time this reply comes the put before it has
    // been carried out.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, 1, 1, ~0u),
        &error);
    std::free(error);
    xcb_free_pixmap(connection_, pixmap);
    bool same = false;
    if (reply != nullptr && xcb_get_image_data_length(reply) >= layout_.Bytes) {
        std::uint8_t expected[4] = {};
        write(token, expected);
        std::uint8_t got[4] = {};
        std::memcpy(got, xcb_get_image_data(reply), static_cast<std::size_t>(layout_.Bytes));
        // Compared as pixels: the bits beyond the depth are the server's own.
        const auto value = [this, mask](const std::uint8_t* bytes) {
            std::uint32_t pixel = 0;
            if (layout_.Bytes == 2) {
                std::uint16_t half = 0;
                std::memcpy(&half, bytes, 2);
                pixel = layout_.SwapBytes ? __builtin_bswap16(half) : half;
            } else {
                std::memcpy(&pixel, bytes, 4);
                pixel = layout_.SwapBytes ? __builtin_bswap32(pixel) : pixel;
            }
            // At depth 24 the mask is 0xFFFFFF, so 0xFF123456 and 0x00123456 count as the same
            // pixel.
            return pixel & mask;
        };
        same = value(got) == value(expected);
    }
    std::free(reply);
    return same;
}

void X11Presenter::CloseSegment(Segment& segment) {
    if (segment.Data != nullptr) {
        // No wait is needed even when images were just sent: the detach comes after them in the
        // request stream, and the server keeps its own attachment until it gets there.
        xcb_shm_detach(connection_, segment.Id);
        shmdt(segment.Data);
    }
    // Null Data marks a closed segment, so closing it again does nothing. Any fence is forgotten
    // as well, since memory opened later has no reader yet.
    segment = Segment{};
}

void X11Presenter::SendFence() {
    // The input focus itself is of no interest: requests are handled in order, so the answer
    // proves that the images sent before it have been read. Nothing waits here; the sequence
    // number is kept for Settle.
    const unsigned int fence = xcb_get_input_focus(connection_).sequence;
    fences_.push_back(fence);
    // One fence covers the segments of all the frames since the last one.
    for (Segment& segment : segments_) {
        if (segment.Unfenced) {
            segment.Unfenced = false;
            segment.Fence = fence;
        }
    }
    unfencedFrames_ = 0;
}

// Once this returns, the segment's bytes may be overwritten: the server has read the images sent
// from it. It blocks only if the answer has not arrived yet.
void X11Presenter::Settle(Segment& segment) {
    if (segment.Unfenced) {
        SendFence(); // not reached with a fence every kFramesPerFence frames
    }
    if (!segment.Fence) {
        return;
    }
    // The fences are answered in order: every one up to the segment's.
    const unsigned int mine = *segment.Fence;
    // Sequence numbers wrap round, so they are compared by signed difference: with mine 2 and a
    // front of 0xFFFFFFFE the difference is 4, and that older fence is collected too. Later fences
    // stay in the list for the other segments.
    while (!fences_.empty() && static_cast<int>(mine - fences_.front()) >= 0) {
        std::free(xcb_get_input_focus_reply(
            connection_, xcb_get_input_focus_cookie_t{fences_.front()}, nullptr));
        fences_.erase(fences_.begin());
    }
    segment.Fence.reset();
}

// The word's top byte is dropped on both paths. With 5-6-5 bits at shifts 11, 5 and 0, 0x336699
// becomes 6 << 11 | 25 << 5 | 19, which is 0x3333.
std::uint32_t X11Presenter::PixelValue(std::uint32_t rgb) const {
    if (layout_.Same) {
        return (rgb & 0xFFFFFFu) | layout_.Opaque;
    }
    return Channel(rgb >> 16 & 0xFFu, layout_.RedBits) << layout_.RedShift |
           Channel(rgb >> 8 & 0xFFu, layout_.GreenBits) << layout_.GreenShift |
           Channel(rgb & 0xFFu, layout_.BlueBits) << layout_.BlueShift | layout_.Opaque;
}

// Saves a request when one colour follows itself. This holds only while nothing else changes the
// foreground of gc_.
void X11Presenter::SetForeground(std::uint32_t pixel) {
    if (pixel != foreground_) {
        foreground_ = pixel;
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
    }
}

// Writes 2 or 4 bytes a pixel, the only sizes WindowLayout lets through, and leaves the padding at
// a row's end as it was.
void X11Presenter::Convert(const std::uint32_t* words, int count, std::uint8_t* out) const {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t pixel = PixelValue(words[x]);
        if (layout_.Bytes == 2) {
            auto half = static_cast<std::uint16_t>(pixel);
            half = layout_.SwapBytes ? __builtin_bswap16(half) : half;
            std::memcpy(out + 2 * x, &half, 2);
        } else {
            const std::uint32_t word = layout_.SwapBytes ? __builtin_bswap32(pixel) : pixel;
            std::memcpy(out + 4 * x, &word, 4);
        }
    }
}

// False means that nothing was drawn and the caller must send the image itself. row(y, x, count,
// into) returns count words of row y from column x: either where they already lie or, with
// scratch, made in into.
template <class Row>
bool X11Presenter::PutShared(int left, int top, int width, int height, bool scratch, Row& row) {
    if (sharing_ == Sharing::Socket || left + width - 1 > kMaxCoordinate ||
        top + height - 1 > kMaxCoordinate) {
        return false;
    }
    // Rows are padded to 4 bytes: 5 pixels of 2 bytes take 10, so 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * layout_.Bytes + 3) / 4 * 4;
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(height);
    if (bytes > kMaxSegmentBytes) {
        return false;
    }
    Segment& segment = segments_[segment_];
    if (used_ == 0) {
        // The frame's first image in this segment: the server has read the last one's.
        Settle(segment);
        // Grown to what a frame asked for, within the bound, so that it is not made again.
        const std::size_t room = std::min(std::max(bytes, wanted_), kMaxSegmentBytes);
        // A segment that is large enough is kept, so the round trips of opening one are paid only
        // at first use and on growth.
        if (segment.Bytes < room) {
            // That the server has the extension does not prove that it can reach our memory: only
            // a segment that opens makes the state Shared.
            if (sharing_ == Sharing::Unknown) {
                const xcb_query_extension_reply_t* shm =
                    xcb_get_extension_data(connection_, &xcb_shm_id);
                if (shm == nullptr || shm->present == 0) {
                    sharing_ = Sharing::Socket;
                    return false;
                }
            }
            CloseSegment(segment);
            // Room of 70000 bytes becomes two steps, 131072.
            const std::size_t size =
                std::min(kMaxSegmentBytes, (room + kSegmentStep - 1) / kSegmentStep * kSegmentStep);
            if (!OpenSegment(segment, size)) {
                // No shared memory with this server (remote, or another IPC namespace).
                sharing_ = Sharing::Socket;
                // The state never leaves Socket again, as the first test of this method then
                // always returns, so no segment has a use any more.
                for (Segment& other : segments_) {
                    CloseSegment(other);
                }
                return false;
            }
            sharing_ = Sharing::Shared;
        }
    } else if (used_ + bytes > segment.Bytes) {
        // The segment cannot be replaced now, as it holds images of this frame that the server may
        // not have read. With 60032 bytes used and 10000 more asked for, wanted_ becomes 70032.
        wanted_ = std::max(wanted_, used_ + bytes); // room for it from the next frame on
        return false;
    }
    std::uint8_t* base = segment.Data + used_;
    // One row is enough here: each is converted into the segment before the next is made.
    if (scratch && !layout_.Same && scratch_.size() < static_cast<std::size_t>(width)) {
        scratch_.resize(static_cast<std::size_t>(width));
    }
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = base + static_cast<std::size_t>(y) * rowBytes;
        // Rows made on the way are made in the segment itself where nothing is converted.
        std::uint32_t* into = !scratch       ? nullptr
                              : layout_.Same ? reinterpret_cast<std::uint32_t*>(out)
                                             : scratch_.data();
        const std::uint32_t* words = row(y, 0, width, into);
        if (!layout_.Same) {
            Convert(words, width, out);
        } else if (words != into) {
            std::memcpy(out, words, static_cast<std::size_t>(width) * 4);
        }
    }
    // The 0 before the segment's id asks for no completion event, since the fences tell when the
    // bytes have been read. The last value is where the image starts in the segment.
    xcb_shm_put_image(connection_, window_, gc_, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                      segment.Id, static_cast<std::uint32_t>(used_));
    // 100 bytes move the next start on by 128. Starts at multiples of 64 also keep the 32-bit
    // words of rows made in place aligned, and a used_ above 0 tells Flush that the segment was
    // used.
    used_ += (bytes + kSegmentAlign - 1) / kSegmentAlign * kSegmentAlign;
    return true;
}

template <class Row>
void X11Presenter::PutImage(int left, int top, int width, int height, bool scratch, Row&& row) {
    if (PutShared(left, top, width, height, scratch, row)) {
        return;
    }
    // Bands of whole rows (of at most a request's worth of columns), one request each. The
    // request's parts after the two that xcb keeps for itself are its header and then the
    // rows: in our layout straight from where they lie, else converted into a band buffer,
    // each row padded to 32 bits as the server reads them.
    const auto bytes = static_cast<std::size_t>(layout_.Bytes);
    // At 4 bytes a pixel a request holds 262080 / 4 = 65520 columns, so only very wide images are
    // split sideways.
    const int chunk = static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(width), kMaxRequestBytes / bytes));
    // A piece that starts beyond 32767 is left out, as its position would turn negative in 16
    // bits.
    for (int x0 = 0; x0 < width && left + x0 <= kMaxCoordinate; x0 += chunk) {
        const int columns = std::min(chunk, width - x0);
        const std::size_t rowBytes = (static_cast<std::size_t>(columns) * bytes + 3) / 4 * 4;
        // A row of 1920 pixels of 4 bytes takes 7680, so a request carries 262080 / 7680 = 34
        // rows. Narrow images stop at kMaxBandRows, which is all that rows_ has room for.
        const int bandRows =
            std::clamp(static_cast<int>(kMaxRequestBytes / rowBytes), 1, kMaxBandRows);
        for (int band = 0; band < height && top + band <= kMaxCoordinate; band += bandRows) {
            const int count = std::min(bandRows, height - band);
            xcb_put_image_request_t request{};
            request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
            request.drawable = window_;
            request.gc = gc_;
            request.width = static_cast<std::uint16_t>(columns);
            request.height = static_cast<std::uint16_t>(count);
            request.dst_x = static_cast<std::int16_t>(left + x0);
            request.dst_y = static_cast<std::int16_t>(top + band);
            request.depth = depth_;
            rows_[2] = {&request, sizeof request};
            if (!layout_.Same && converted_.size() < static_cast<std::size_t>(count) * rowBytes) {
                converted_.resize(static_cast<std::size_t>(count) * rowBytes);
            }
            // Unlike in PutShared, the rows made for a band must all last until the request is
            // sent, since in our layout rows_ points straight at them.
            const std::size_t needed = static_cast<std::size_t>(count) * columns;
            if (scratch && scratch_.size() < needed) {
                scratch_.resize(needed);
            }
            for (int y = 0; y < count; ++y) {
                const std::uint32_t* words = row(
                    band + y, x0, columns,
                    scratch ? scratch_.data() + static_cast<std::size_t>(y) * columns : nullptr);
                if (layout_.Same) {
                    // The const is cast away only because iovec has no pointer to const; the words
                    // are just read.
                    rows_[3 + y] = {const_cast<std::uint32_t*>(words), rowBytes};
                    continue;
                }
                std::uint8_t* out = converted_.data() + static_cast<std::size_t>(y) * rowBytes;
                Convert(words, columns, out);
                rows_[3 + y] = {out, rowBytes};
            }
            // The parts are the header and count rows. Null means a core request, not an
            // extension's, and the 1 that it has no reply.
            const xcb_protocol_request_t protocol{static_cast<std::size_t>(count) + 1, nullptr,
                                                  XCB_PUT_IMAGE, 1};
            // xcb fills in the opcode and the length and writes into the two entries before the
            // pointer it is given. It has copied or written the rows when it returns, so the next
            // band may reuse the buffers.
            xcb_send_request(connection_, 0, rows_.data() + 2, &protocol);
        }
    }
}

// Null means unscaled and always passes. A size of 0 or less on either side leaves nothing to map
// from or onto.
bool X11Presenter::Drawable(const Scaling* scaling) {
    return scaling == nullptr || (scaling->WindowWidth > 0 && scaling->WindowHeight > 0 &&
                                  scaling->FrameWidth > 0 && scaling->FrameHeight > 0);
}

// The part must lie within the canvas: neither this nor SendPending clips it to the source's size.
void X11Presenter::PutCanvas(const Canvas& source, int srcLeft, int srcTop, int destLeft,
                             int destTop, int width, int height, const Scaling* scaling) {
    if (width <= 0 || height <= 0 || source.Bits() == nullptr) {
        return;
    }
    if (!Drawable(scaling)) {
        return;
    }
    // The scaling is copied, so the caller's may go after the call, but the canvas is kept by
    // address: pixels changed before the queue is sent are shown changed.
    pending_.push_back({&source, srcLeft, srcTop, destLeft, destTop, width, height,
                        scaling != nullptr, scaling != nullptr ? *scaling : Scaling{}});
}

void X11Presenter::SendPending(const Pending& image) {
    const std::ptrdiff_t stride = image.Source->Stride();
    const std::uint32_t* bits = image.Source->Bits();
    if (!image.Scaled) {
        // The stride counts words, not bytes: with a stride of 100, row 2 and column 5 start at
        // word 205.
        const std::uint32_t* first = bits + image.SrcTop * stride + image.SrcLeft;
        PutImage(image.DestLeft, image.DestTop, image.Width, image.Height, false,
                 [&](int y, int x, int /*count*/, std::uint32_t* /*scratch*/) {
                     return first + y * stride + x;
                 });
        return;
    }
    const Scaling& s = image.Scale;
    const auto [left, right] =
        WindowSpan(image.DestLeft, image.DestLeft + image.Width, s.FrameWidth, s.WindowWidth);
    const auto [top, bottom] =
        WindowSpan(image.DestTop, image.DestTop + image.Height, s.FrameHeight, s.WindowHeight);
    // Each window pixel shows the frame pixel it falls on, which lies in the source's part.
    // The source column of each window column, found once for all the rows.
    const std::int64_t toSourceX = image.SrcLeft - image.DestLeft;
    // With SrcTop 10 and DestTop 100 this is -90, so frame row 103 is read from source row 13.
    const std::int64_t toSourceY = image.SrcTop - image.DestTop;
    if (sourceColumns_.size() < static_cast<std::size_t>(right - left)) {
        sourceColumns_.resize(static_cast<std::size_t>(right - left));
    }
    for (int x = left; x < right; ++x) {
        // The table starts at the window column left, so its entry 0 belongs to the image's first
        // column.
        sourceColumns_[static_cast<std::size_t>(x - left)] =
            static_cast<std::int32_t>(FramePixel(x, s.FrameWidth, s.WindowWidth) + toSourceX);
    }
    PutImage(left, top, right - left, bottom - top, true,
             [&](int y, int x, int count, std::uint32_t* out) {
                 const std::int64_t frameY = FramePixel(top + y, s.FrameHeight, s.WindowHeight);
                 const std::uint32_t* line = bits + (frameY + toSourceY) * stride;
                 // x is where the piece begins within the image; it is above 0 when PutImage
                 // splits a wide one.
                 const std::int32_t* columns = sourceColumns_.data() + x;
                 for (int i = 0; i < count; ++i) {
                     out[i] = line[columns[i]];
                 }
                 return out;
             });
}

// Images go out in the order they were queued, so where they overlap the later one shows.
void X11Presenter::SendImages() {
    for (const Pending& image : pending_) {
        SendPending(image);
    }
    pending_.clear();
}

void X11Presenter::SortByColour(const std::uint32_t* pixels, const std::uint32_t* words,
                                std::size_t count) {
    // Both buffers grow together, so each still has room after they are swapped.
    if (keys_.size() < count) {
        keys_.resize(count);
        sorting_.resize(count);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Word 0xFF336699 at position 0x00020003 gives the key 0x0033669900020003. Dropping the
        // top byte lets words that differ only there count as one colour.
        keys_[i] = std::uint64_t{words[i] & 0xFFFFFFu} << 32 | pixels[i];
    }
    // The ordered keys may end up in either buffer; the swap moves no keys and lets callers read
    // keys_ in both cases.
    if (order_.Order(keys_.data(), sorting_.data(), count) != keys_.data()) {
        keys_.swap(sorting_);
    }
}

// pixels and words run in parallel, one packed position and one colour each. The queue is not sent
// first, so these points reach the server ahead of images still waiting in it.
void X11Presenter::PutPoints(const std::uint32_t* pixels, const std::uint32_t* words,
                             std::size_t count, const Scaling* scaling) {
    if (count == 0) {
        return;
    }
    if (!Drawable(scaling)) {
        return;
    }
    if (points_.size() < count) {
        points_.resize(count);
    }
    SortByColour(pixels, words, count);
    // One request per colour; a position listed twice is drawn once. Scaled, each pixel is
    // the window's block that shows it (none where the window is smaller), as rectangles.
    std::size_t i = 0;
    while (i < count) {
        const auto colour = static_cast<std::uint32_t>(keys_[i] >> 32);
        std::size_t n = 0;
        boxes_.clear();
        for (; i < count && static_cast<std::uint32_t>(keys_[i] >> 32) == colour; ++i) {
            const auto at = static_cast<std::uint32_t>(keys_[i]);
            // Equal keys are neighbours after the sort, so looking at the last point kept is
            // enough. A position listed in two colours is drawn in both, the higher colour value
            // last.
            if (n != 0 && points_[n - 1] == at) {
                continue;
            }
            points_[n++] = at;
            if (scaling == nullptr) {
                continue;
            }
            const int x = PackedX(at);
            const int y = PackedY(at);
            const auto [left, right] =
                WindowSpan(x, x + 1, scaling->FrameWidth, scaling->WindowWidth);
            const auto [top, bottom] =
                WindowSpan(y, y + 1, scaling->FrameHeight, scaling->WindowHeight);
            if (left < right && top < bottom && left <= kMaxCoordinate && top <= kMaxCoordinate) {
                // Four values make one box, in the order of xcb_rectangle_t: x, y, width, height.
                // Hence the division by 4 when they are sent.
                boxes_.insert(boxes_.end(),
                              {static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                               static_cast<std::uint16_t>(right - left),
                               static_cast<std::uint16_t>(bottom - top)});
            }
        }
        if (scaling == nullptr) {
            SetForeground(PixelValue(colour));
            xcb_poly_point(connection_, XCB_COORD_MODE_ORIGIN, window_, gc_,
                           static_cast<std::uint32_t>(n),
                           reinterpret_cast<const xcb_point_t*>(points_.data()));
        } else if (!boxes_.empty()) {
            SetForeground(PixelValue(colour));
            xcb_poly_fill_rectangle(connection_, window_, gc_,
                                    static_cast<std::uint32_t>(boxes_.size() / 4),
                                    reinterpret_cast<const xcb_rectangle_t*>(boxes_.data()));
        }
    }
}

void X11Presenter::FillWindowRect(int left, int top, int right, int bottom, std::uint32_t word) {
    // The corner is clamped first, because the size is then limited from it: -10 to 70000 becomes
    // 0 to 65535, the widest that an unsigned 16-bit width can say.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, left + 0xFFFF);
    bottom = std::min(bottom, top + 0xFFFF);
    if (left >= right || top >= bottom || left > kMaxCoordinate || top > kMaxCoordinate) {
        return;
    }
    SetForeground(PixelValue(word));
    const xcb_rectangle_t r{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                            static_cast<std::uint16_t>(right - left),
                            static_cast<std::uint16_t>(bottom - top)};
    xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &r);
}

void X11Presenter::FillRect(int left, int top, int right, int bottom, std::uint32_t word,
                            const Scaling* scaling) {
    SendImages(); // the fill goes over what came before it
    if (scaling == nullptr) {
        FillWindowRect(left, top, right, bottom, word);
        return;
    }
    if (!Drawable(scaling)) {
        return;
    }
    const Scaling& s = *scaling;
    // Edges are mapped by the same function as those of images and points, with the same frame and
    // window sizes.
    const auto [x0, x1] = WindowSpan(left, right, s.FrameWidth, s.WindowWidth);
    const auto [y0, y1] = WindowSpan(top, bottom, s.FrameHeight, s.WindowHeight);
    FillWindowRect(x0, y0, x1, y1, word);
}

void X11Presenter::Flush() {
    SendImages();
    // A frame that sent no image through shared memory keeps the current segment and does not
    // count towards the next fence.
    if (used_ > 0) {
        // Marked before the fence may be sent, so that a fence sent now covers this segment too.
        segments_[segment_].Unfenced = true;
        // With three segments the index would run 0, 1, 2, 0: a segment rests while the others are
        // filled, so Settle seldom has to block.
        segment_ = (segment_ + 1) % kSegments;
        used_ = 0;
        if (++unfencedFrames_ >= kFramesPerFence) {
            SendFence();
        }
    }
    // xcb gathers requests in a buffer, so without this the end of a frame could stay unsent.
    xcb_flush(connection_);
}

} // namespace platform
