#include "platform/raster/Png.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::size_t kHeaderData = 13;
// Length, type, data, CRC.
constexpr std::size_t ChunkSize(std::size_t data) {
    return 4 + 4 + data + 4;
}
// The deflated rows begin after the signature, the header chunk and the data chunk's length
// and type.
constexpr std::size_t kPackedAt = kSignature.size() + ChunkSize(kHeaderData) + 8;

unsigned char* PutBigEndian(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
    return out + 4;
}

// Fills in the chunk at out whose data (size bytes, after the length and type) is in place:
// the length, the type and the CRC over type and data. Returns the end of the chunk.
unsigned char* CloseChunk(unsigned char* out, std::string_view type, std::size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    std::memcpy(out + 4, type.data(), 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out + 4, static_cast<uInt>(4 + size));
    return PutBigEndian(out + 8 + size, static_cast<std::uint32_t>(crc));
}

// A block of bytes from the heap, or null when there is not enough memory.
std::unique_ptr<unsigned char[]> TryBytes(std::size_t size) {
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[size]);
}

} // namespace

struct PngEncoder::Buffers {
    int Width = 0;
    int Height = 0;
    z_stream Stream{};
    bool StreamOpen = false;
    std::unique_ptr<unsigned char[]> Rows; // each: the filter type (0, none), then RGB
    std::size_t RowsSize = 0;
    std::unique_ptr<unsigned char[]> File; // the PNG, the deflated rows in place
    std::size_t FileCapacity = 0;

    ~Buffers() {
        if (StreamOpen) {
            deflateEnd(&Stream);
        }
    }
};

PngEncoder::PngEncoder() = default;
PngEncoder::~PngEncoder() = default;

bool PngEncoder::Reserve(int width, int height) {
    buffers_.reset();
    if (width <= 0 || height <= 0) {
        return false;
    }
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(width);
    // zlib's lengths (and a chunk's) are 32-bit: larger pictures are not made.
    if (rowBytes > UINT_MAX / 2 / static_cast<std::size_t>(height)) {
        return false;
    }
    std::unique_ptr<Buffers> buffers(new (std::nothrow) Buffers);
    if (buffers == nullptr) {
        return false;
    }
    Buffers& b = *buffers;
    b.Width = width;
    b.Height = height;
    // compress2's stream, opened once: deflate takes all of its memory here.
    b.StreamOpen = deflateInit(&b.Stream, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!b.StreamOpen) {
        return false;
    }
    b.RowsSize = rowBytes * static_cast<std::size_t>(height);
    const uLong packedBound = deflateBound(&b.Stream, static_cast<uLong>(b.RowsSize));
    b.FileCapacity = kPackedAt + packedBound + 4 + ChunkSize(0);
    b.Rows = TryBytes(b.RowsSize);
    b.File = TryBytes(b.FileCapacity);
    if (b.Rows == nullptr || b.File == nullptr) {
        return false;
    }
    buffers_ = std::move(buffers);
    return true;
}

std::string_view PngEncoder::Encode(const Canvas& canvas) {
    if (buffers_ == nullptr || canvas.Bits() == nullptr || canvas.Width() != buffers_->Width ||
        canvas.Height() != buffers_->Height) {
        return {};
    }
    Buffers& b = *buffers_;
    unsigned char* raw = b.Rows.get();
    for (int y = 0; y < b.Height; ++y) {
        const std::uint32_t* row = canvas.Bits() + static_cast<std::ptrdiff_t>(y) * canvas.Stride();
        *raw++ = 0;
        for (int x = 0; x < b.Width; ++x) {
            const std::uint32_t argb = row[x];
            *raw++ = static_cast<unsigned char>(argb >> 16);
            *raw++ = static_cast<unsigned char>(argb >> 8);
            *raw++ = static_cast<unsigned char>(argb);
        }
    }
    unsigned char* const file = b.File.get();
    z_stream& stream = b.Stream;
    // One call with all the rows and room for all the output, as compress2 makes it.
    if (deflateReset(&stream) != Z_OK) {
        return {};
    }
    stream.next_in = b.Rows.get();
    stream.avail_in = static_cast<uInt>(b.RowsSize);
    stream.next_out = file + kPackedAt;
    stream.avail_out = static_cast<uInt>(b.FileCapacity - kPackedAt - 4 - ChunkSize(0));
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        return {};
    }
    const std::size_t packed = stream.total_out;

    std::memcpy(file, kSignature.data(), kSignature.size());
    unsigned char* header = file + kSignature.size();
    unsigned char* data = PutBigEndian(header + 8, static_cast<std::uint32_t>(b.Width));
    data = PutBigEndian(data, static_cast<std::uint32_t>(b.Height));
    // 8 bits, truecolour, deflate, the one filter method, no interlace.
    std::memcpy(data, "\x08\x02\x00\x00\x00", 5);
    unsigned char* end = CloseChunk(header, "IHDR", kHeaderData);
    end = CloseChunk(end, "IDAT", packed);
    end = CloseChunk(end, "IEND", 0);
    return {reinterpret_cast<const char*>(file), static_cast<std::size_t>(end - file)};
}

} // namespace platform
