// The PNG writer: what a decoder reads back is the canvas, pixel for pixel.

#include "platform/raster/Canvas.h"
#include "platform/raster/Png.h"

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

QImage Decoded(std::string_view png) {
    return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
}

TEST(Png, DecodesToTheCanvasPixelForPixel) {
    // Odd sizes, a row wider than zlib's window, and every channel at its extremes.
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{12001, 2}}) {
        SCOPED_TRACE(width);
        platform::Canvas canvas(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto n = static_cast<unsigned>(x * 7919 + y * 104729);
                canvas.SetPixel(x, y, (n * 2654435761u) & 0xFFFFFFu);
            }
        }
        canvas.SetPixel(0, 0, 0xFFFFFF);
        platform::PngEncoder encoder;
        ASSERT_TRUE(encoder.Reserve(width, height));
        const std::string_view png = encoder.Encode(canvas);
        ASSERT_FALSE(png.empty());
        const QImage image = Decoded(png);
        ASSERT_EQ(image.width(), width);
        ASSERT_EQ(image.height(), height);
        EXPECT_FALSE(image.hasAlphaChannel());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto colour = canvas.Pixel(x, y);
                const QRgb pixel = image.pixel(x, y);
                ASSERT_EQ(static_cast<unsigned>(qRed(pixel)), colour & 0xFFu) << x << "," << y;
                ASSERT_EQ(static_cast<unsigned>(qGreen(pixel)), (colour >> 8) & 0xFFu);
                ASSERT_EQ(static_cast<unsigned>(qBlue(pixel)), (colour >> 16) & 0xFFu);
            }
        }
    }
}

TEST(Png, AnEmptyCanvasHasNoPicture) {
    platform::PngEncoder encoder;
    EXPECT_FALSE(encoder.Reserve(0, 0));
    EXPECT_TRUE(encoder.Encode(platform::Canvas()).empty());
}

// The memory is taken once: a picture beyond zlib's lengths is refused up front, a canvas of
// another size gets no picture, and the same encoder gives the same bytes again.
TEST(Png, TheEncoderHoldsItsMemoryForOneSize) {
    platform::PngEncoder encoder;
    EXPECT_FALSE(encoder.Reserve(40000, 40000));
    ASSERT_TRUE(encoder.Reserve(5, 4));
    platform::Canvas canvas(5, 4);
    canvas.SetPixel(2, 1, 0x123456);
    const std::string first(encoder.Encode(canvas));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(encoder.Encode(canvas), first);
    EXPECT_EQ(Decoded(first).pixel(2, 1) & 0xFFFFFFu, 0x563412u);
    EXPECT_TRUE(encoder.Encode(platform::Canvas(4, 5)).empty());
}

} // namespace
