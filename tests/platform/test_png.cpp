// The PNG writer: what a decoder reads back is the canvas, pixel for pixel.

#include "platform/raster/Canvas.h"
#include "platform/raster/Png.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace {

// A failed decode gives a null image of width 0, which the size assertions in the test then catch.
QImage Decoded(const std::string& png) {
    return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
}

TEST(Png, DecodesToTheCanvasPixelForPixel) {
    // Odd sizes, a row wider than zlib's window, and every channel at its extremes.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{12001, 2}}) {
        SCOPED_TRACE(width);
        platform::Canvas canvas(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The sum stays within int, at most 12000 * 7919 + 104729 = 95132729. The
                // multiplication below is unsigned, so it wraps and scatters the low 24 bits.
                const auto n = static_cast<unsigned>(x * 7919 + y * 104729);
                canvas.SetPixel(x, y, (n * 2654435761u) & 0xFFFFFFu);
            }
        }
        // n is 0 here, which would give black; white puts all three channels at 255, even on the 1
        // by 1 canvas.
        canvas.SetPixel(0, 0, 0xFFFFFF);
        const std::optional<std::string> png = platform::EncodePng(canvas);
        ASSERT_TRUE(png.has_value());
        const QImage image = Decoded(*png);
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        EXPECT_FALSE(image.hasAlphaChannel());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto colour = canvas.Pixel(x, y);
                const QRgb pixel = image.pixel(x, y);
                // A canvas colour has red in its low byte, a QRgb has it in bits 16 to 23, so
                // channels are compared one by one: canvas 0x0000FF must read back as red 255,
                // green 0, blue 0.
                ASSERT_EQ(static_cast<unsigned>(qRed(pixel)), colour & 0xFFu) << x << "," << y;
                ASSERT_EQ(static_cast<unsigned>(qGreen(pixel)), (colour >> 8) & 0xFFu);
                ASSERT_EQ(static_cast<unsigned>(qBlue(pixel)), (colour >> 16) & 0xFFu);
            }
        }
    }
}

TEST(Png, AnEmptyCanvasHasNoPicture) {
    EXPECT_FALSE(platform::EncodePng(platform::Canvas()).has_value());
}

} // namespace
