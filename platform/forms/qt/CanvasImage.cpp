/*
 * Lays QImage headers over a canvas's own pixels; the const pointer in ImageOf selects the QImage
 * constructor whose image detaches on a write.
 */
#include "platform/forms/qt/CanvasImage.h"

#include <cstdint>

namespace platform {

namespace {
// Stride counts 32-bit pixels while QImage wants bytes: a stride of 640 gives 2560.
qsizetype BytesPerLine(const Canvas& canvas) {
    return static_cast<qsizetype>(canvas.Stride()) * static_cast<qsizetype>(sizeof(std::uint32_t));
}
} // namespace

QImage ImageOf(const Canvas& canvas) {
    if (canvas.Bits() == nullptr) {
        return QImage();
    }
    return QImage(reinterpret_cast<const uchar*>(canvas.Bits()), canvas.Width(), canvas.Height(),
                  BytesPerLine(canvas), QImage::Format_RGB32);
}

QImage WritableImageOf(Canvas& canvas) {
    std::uint32_t* const bits = canvas.WritableBits();
    if (bits == nullptr) {
        return QImage();
    }
    return QImage(reinterpret_cast<uchar*>(bits), canvas.Width(), canvas.Height(),
                  BytesPerLine(canvas), QImage::Format_RGB32);
}

} // namespace platform
