// orlixss-icon: draws the program's icon with the saver's own routines (the cube a few layer
// turns into its cycle, a layer half-way through its quarter turn, spun to a three-quarter
// view) and writes it as PNGs of the sizes asked for, and on request as a Windows icon file.
// Only the background around the cube's silhouette becomes transparent; the black outlines and
// any background seen through the cube stay. Run at build time: the result is the MAINICON
// resource, the installed icons and the Windows saver's icon.
#include "cube/Geometry.h"
#include "cube/Rotation.h"
#include "cube/Turns.h"
#include "display/Facelet.h"
#include "display/Main.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/raster/Canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;
// Large enough that no orientation of the cube reaches the edge.
constexpr int kCanvasSide = 401;
// The cube drawn on two backgrounds: a pixel that differs between the two is background,
// whatever colours the facelets and their black outlines take.
constexpr platform::Colour kBackgroundA = platform::kBlack;
constexpr platform::Colour kBackgroundB = 0x00FFFFFF;

QImage RenderCube(platform::Colour background) {
    platform::Canvas canvas(kCanvasSide, kCanvasSide);
    canvas.SetBrushColour(background);
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
    cube::SortDrawList();
    for (cube::Facelet* facelet : cube::DrawList) {
        display::DrawFacelet(*facelet, canvas, 50);
    }
    return platform::ImageOf(canvas).convertToFormat(QImage::Format_ARGB32);
}

// The cube on a transparent background, cropped to a square around its silhouette.
QImage CubePicture() {
    display::InitSaverModel();
    cube::BuildTrigTable();
    display::CubeCentre = display::CentreOf(kCanvasSide, kCanvasSide);

    // Two quarter turns done and the third under way, so the picture shows a turning layer.
    std::int16_t phase = 0;
    std::int16_t move = 0;
    for (int tick = 0; tick < 2 * 90 + 20; ++tick) {
        cube::RunLayerStep(phase, move);
    }
    cube::RotateCube(25, 0, 35);

    QImage picture = RenderCube(kBackgroundA);
    const QImage other = RenderCube(kBackgroundB);
    const int w = picture.width();
    const int h = picture.height();
    std::vector<char> background(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            background[static_cast<std::size_t>(y) * w + x] = a[x] != b[x] ? 1 : 0;
        }
    }

    // Flood fill from the border through background pixels (4-connected).
    std::vector<std::pair<int, int>> pending;
    const auto visit = [&](int x, int y) {
        char& cell = background[static_cast<std::size_t>(y) * w + x];
        if (cell == 1) {
            cell = 2;
            pending.emplace_back(x, y);
        }
    };
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x > 0) {
            visit(x - 1, y);
        }
        if (x + 1 < w) {
            visit(x + 1, y);
        }
        if (y > 0) {
            visit(x, y - 1);
        }
        if (y + 1 < h) {
            visit(x, y + 1);
        }
    }

    QRect silhouette;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (background[static_cast<std::size_t>(y) * w + x] == 2) {
                line[x] = 0;
            } else {
                silhouette |= QRect(x, y, 1, 1);
            }
        }
    }
    if (silhouette.isEmpty()) {
        return {};
    }
    // A square around the silhouette with a small margin, centred on it.
    const int side = std::max(silhouette.width(), silhouette.height()) * 33 / 32 + 2;
    const QRect square(silhouette.center().x() - side / 2, silhouette.center().y() - side / 2, side,
                       side);
    return picture.copy(square).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The sizes of the Windows icon: the small and large icons at 100 % and 150 % (16, 24; 32, 48),
// the large one at 200 % (64), and the extra-large view of the file manager (256).
constexpr int kIconFileSizes[] = {16, 24, 32, 48, 64, 256};

QImage Scaled(const QImage& picture, int size) {
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

void PutLittleEndian(QByteArray& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A Windows icon file whose images are PNGs, as Windows reads them since Vista: the directory
// (reserved 0, type 1, the count), an entry of 16 bytes per image (width and height, 0 meaning
// 256; no palette; one plane of 32 bits; the image's length and offset), then the images.
QByteArray IconFile(const QImage& picture) {
    std::vector<QByteArray> images;
    for (const int size : kIconFileSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!Scaled(picture, size).save(&buffer, "PNG")) {
            return {};
        }
        images.push_back(png);
    }
    constexpr int kDirectory = 6;
    constexpr int kEntry = 16;
    QByteArray out;
    PutLittleEndian(out, 0, 2);
    PutLittleEndian(out, 1, 2);
    PutLittleEndian(out, static_cast<std::uint32_t>(images.size()), 2);
    std::uint32_t offset = kDirectory + kEntry * static_cast<std::uint32_t>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kIconFileSizes[i];
        PutLittleEndian(out, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
        PutLittleEndian(out, size >= 256 ? 0 : static_cast<std::uint32_t>(size), 1);
        PutLittleEndian(out, 0, 1);
        PutLittleEndian(out, 0, 1);
        PutLittleEndian(out, 1, 2);
        PutLittleEndian(out, 32, 2);
        PutLittleEndian(out, static_cast<std::uint32_t>(images[i].size()), 4);
        PutLittleEndian(out, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images) {
        out.append(image);
    }
    return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !out.commit()) {
        std::fprintf(stderr, "orlixss-icon: cannot write %s\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: orlixss-icon [SIZE OUT.png]... [--ico OUT.ico]\n"
                 "       SIZE is the side in pixels, %d..%d; OUT.ico holds the sides",
                 kMinSize, kMaxSize);
    for (const int size : kIconFileSizes) {
        std::fprintf(stderr, " %d", size);
    }
    std::fputs("\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        return Usage();
    }
    std::vector<std::pair<int, QString>> outputs;
    QString icon_file;
    for (int i = 1; i < argc; i += 2) {
        if (std::string(argv[i]) == "--ico") {
            if (*argv[i + 1] == '\0' || !icon_file.isEmpty()) {
                return Usage();
            }
            icon_file = QString::fromLocal8Bit(argv[i + 1]);
            continue;
        }
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < kMinSize || size > kMaxSize ||
            *argv[i + 1] == '\0') {
            return Usage();
        }
        outputs.emplace_back(static_cast<int>(size), QString::fromLocal8Bit(argv[i + 1]));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    platform::SetFixedCursorPos({0, 0}); // no cursor of ours to read
    const QGuiApplication application(argc, argv);

    const QImage picture = CubePicture();
    if (picture.isNull()) {
        std::fputs("orlixss-icon: the cube drew nothing\n", stderr);
        return 1;
    }
    for (const auto& [size, path] : outputs) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !Scaled(picture, size).save(&out, "PNG") ||
            !out.commit()) {
            std::fprintf(stderr, "orlixss-icon: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    if (!icon_file.isEmpty() && !Write(icon_file, IconFile(picture))) {
        return 1;
    }
    return 0;
}
