#pragma once
// A canvas as a PNG file's bytes: 8-bit RGB, no alpha, rows unfiltered and deflated by zlib at
// its default level. The same zlib gives the same bytes on every system.

#include "platform/raster/Canvas.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

// Encodes pictures of one size, with all the memory that takes held from Reserve on: a
// picture too large for the memory left is known before it is drawn, not after.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Takes the memory for width x height pictures; false when it is not there, or when the
    // picture is empty or its rows pass zlib's and PNG's 32-bit lengths (over 2 GB).
    bool Reserve(int width, int height);

    // The PNG of canvas, which has the reserved size: its bytes, valid until the next Encode
    // or the encoder's end. Empty when the canvas is not of that size or zlib fails.
    std::string_view Encode(const Canvas& canvas);

private:
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace platform
