/*
 * Turns a canvas into a complete PNG held in one string. The pixels are first flattened into rows
 * of bytes, dropping the top byte of each word, then deflated in one zlib call and framed as
 * chunks appended in the order IHDR, IDAT, IEND. An empty canvas, one too large or a zlib failure
 * gives nullopt, never a partial picture.
 */
#include "platform/raster/Png.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <string_view>

namespace platform {

namespace {

// Shifting makes the result independent of the machine's byte order: 258 is appended as 0, 0, 1,
// 2.
void PutBigEndian(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// Length, type, data and the CRC over type and data.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // Kept as an offset, not a pointer, because the appends below may move the string's buffer.
    const std::size_t typeAt = out.size();
    out += type;
    out += data;
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + typeAt);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, bytes, static_cast<uInt>(type.size() + data.size()));
    PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::optional<std::string> EncodePng(const Canvas& canvas) {
    const int width = canvas.Width();
    const int height = canvas.Height();
    if (canvas.Bits() == nullptr || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // Each row: the filter type (0, none), then red, green and blue of each pixel.
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
    // zlib's lengths (and a chunk's) are 32-bit: larger pictures are not made.
    if (rowBytes > UINT_MAX / 2 / static_cast<std::size_t>(height)) {
        // Stopping at half the 32-bit range leaves room for compressBound, which exceeds the raw
        // size.
        return std::nullopt;
    }
    std::string raw;
    raw.reserve(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = canvas.Bits() + static_cast<std::ptrdiff_t>(y) * canvas.Stride();
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = row[x];
            raw += static_cast<char>(argb >> 16);
            raw += static_cast<char>(argb >> 8);
            raw += static_cast<char>(argb);
        }
    }
    // Going in, this is the room in packed; compress2 replaces it with the bytes written, to which
    // packed is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return std::nullopt;
    }
    packed.resize(packedSize);

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits, truecolour, deflate, the one filter method, no interlace.
    header += std::string_view("\x08\x02\x00\x00\x00", 5);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace platform
