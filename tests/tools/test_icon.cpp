// orlixss-icon as a real process: the Windows icon file it writes (the directory Windows reads,
// each entry a PNG of its size), or the error when it cannot.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs the icon tool as a child process and checks its exit code, its error output and the files
// it writes. The fixture skips when the tool is not built and holds one temporary folder, which
// Path names files in and Run hands to the child as its runtime directory. One test walks the icon
// file from header through directory entries to the embedded images, carrying the expected offset
// from entry to entry; the other names a folder that does not exist and expects a failure.
const QString kIcon = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss-icon");

// Goes from the highest address down, so bytes 66 01 (hex) give 0x01, then 0x0166 = 358. The
// unsigned cast keeps bytes of 0x80 and above from sign-extending. Callers check the length first,
// and count may be at most 4.
std::uint32_t LittleEndian(const QByteArray& bytes, qsizetype at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
    }
    return value;
}

class IconTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(kIcon).isExecutable()) {
            GTEST_SKIP() << "build the orlixss-icon target first";
        }
    }
    struct Result {
        int code;
        QByteArray err;
    };
    // A crashed child gives -1, which cannot be mistaken for an exit code that a test expects. The
    // offscreen platform lets the tool run without a display.
    Result Run(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path()); // private, as Qt wants it
        process.setProcessEnvironment(env);
        process.start(kIcon, arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardError()};
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(IconTest, IconFileHoldsOnePngOfEachSizeWindowsLists) {
    const QString ico = Path("orlixss.ico");
    const QString png = Path("orlixss-64.png");
    const Result result = Run({QStringLiteral("64"), png, QStringLiteral("--ico"), ico});
    ASSERT_EQ(result.code, 0) << result.err.constData();
    EXPECT_TRUE(QImage(png).size() == QSize(64, 64)) << "the PNGs are still written beside it";

    QFile file(ico);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 6);
    EXPECT_EQ(LittleEndian(bytes, 0, 2), 0u) << "reserved";
    EXPECT_EQ(LittleEndian(bytes, 2, 2), 1u) << "type: icon";
    const std::uint32_t count = LittleEndian(bytes, 4, 2);
    // Proves that the whole directory is present before the loop indexes into it: with six
    // entries, 6 + 16 * 6 = 102 bytes.
    ASSERT_GE(bytes.size(), 6 + 16 * static_cast<qsizetype>(count));

    std::vector<int> sizes;
    std::uint32_t expected_offset = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = 6 + 16 * static_cast<qsizetype>(i);
        SCOPED_TRACE("entry " + std::to_string(i));
        const std::uint32_t width = LittleEndian(bytes, entry, 1);
        // The width is a single byte, which cannot hold 256; the format stores 0 for it.
        const int side = width == 0 ? 256 : static_cast<int>(width);
        EXPECT_EQ(LittleEndian(bytes, entry + 1, 1), width) << "square";
        EXPECT_EQ(LittleEndian(bytes, entry + 2, 1), 0u) << "no palette";
        EXPECT_EQ(LittleEndian(bytes, entry + 3, 1), 0u) << "reserved";
        EXPECT_EQ(LittleEndian(bytes, entry + 4, 2), 1u) << "planes";
        EXPECT_EQ(LittleEndian(bytes, entry + 6, 2), 32u) << "bits per pixel";
        const std::uint32_t length = LittleEndian(bytes, entry + 8, 4);
        const std::uint32_t offset = LittleEndian(bytes, entry + 12, 4);
        // The images follow the directory one after the other, each where its entry says.
        EXPECT_EQ(offset, expected_offset);
        // Fatal, because mid() would otherwise quietly return a shortened image.
        ASSERT_LE(static_cast<qsizetype>(offset) + length, bytes.size());
        expected_offset = offset + length;

        const QByteArray image = bytes.mid(offset, length);
        ASSERT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(image, "PNG");
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.width(), side);
        EXPECT_EQ(decoded.height(), side);
        // The cube on a transparent background: a clear corner, an opaque middle.
        EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(decoded.pixel(side / 2, side / 2)), 255);
        sizes.push_back(side);
    }
    // After the loop the expected offset is the end of the last image.
    EXPECT_EQ(static_cast<qsizetype>(expected_offset), bytes.size()) << "nothing after the last";
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

// The parent folder is never made, so the write fails for root too, whom permission bits would not
// stop.
TEST_F(IconTest, UnwritableIconFileFails) {
    const QString ico = Path("missing/orlixss.ico");
    const Result result = Run({QStringLiteral("--ico"), ico});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.err.contains("cannot write")) << result.err.constData();
}

} // namespace
