// The saver and the dialog on a 4K screen at twice the logical pixel size, however the user
// asks for it (Qt's scale factors, or Xft.dpi in the X resources): the cube centred on the
// screen and every frame pixel a uniform 2 x 2 block; the dialog's preview in its own area.

#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss");
const QSize kScreen(3840, 2160);

// How the user doubles the pixels: an environment variable, or the X resource.
struct Doubling {
    const char* Name;
    const char* Variable; // with its value, or null for Xft.dpi
    const char* Value;
};

void PrintTo(const Doubling& doubling, std::ostream* out) {
    *out << doubling.Name;
}

class ScalingTest : public ::testing::TestWithParam<Doubling> {
protected:
    ScalingTest() : server(QStringLiteral("3840x2160x24")) {}
    void SetUp() override {
        if (!QFileInfo(kProgram).isExecutable()) {
            GTEST_SKIP() << "build the orlixss target first";
        }
        if (!server.Running()) {
            GTEST_SKIP() << "no Xvfb / xwininfo";
        }
        client.emplace(server.Display());
        ASSERT_TRUE(client->Connected());
        client->WhitenRoot();
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        if (GetParam().Variable == nullptr) {
            QProcess xrdb;
            xrdb.start(QStringLiteral("xrdb"),
                       {QStringLiteral("-display"), server.Display(), QStringLiteral("-merge")});
            ASSERT_TRUE(xrdb.waitForStarted(5000)) << "no xrdb (x11-xserver-utils)";
            xrdb.write("Xft.dpi: 192\n");
            xrdb.closeWriteChannel();
            ASSERT_TRUE(xrdb.waitForFinished(5000));
            ASSERT_EQ(xrdb.exitCode(), 0);
        }
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }
    void Start(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), server.Display());
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_AUTO_SCREEN_SCALE_FACTOR"}) {
            env.remove(QString::fromLatin1(name));
        }
        if (GetParam().Variable != nullptr) {
            env.insert(QString::fromLatin1(GetParam().Variable),
                       QString::fromLatin1(GetParam().Value));
        }
        program.setProcessEnvironment(env);
        program.start(kProgram, arguments);
        ASSERT_TRUE(program.waitForStarted(5000));
    }
    // The first of a few reads of window in which ready holds, or the last.
    QImage WaitFor(std::uint32_t window, const std::function<bool(const QImage&)>& ready) {
        QImage shown;
        for (int i = 0; i < 100; ++i) {
            client->Grab(); // a read in bands must not span two frames
            shown = client->Read(window);
            client->Ungrab();
            if (!shown.isNull() && ready(shown)) {
                break;
            }
            QThread::msleep(50);
        }
        return shown;
    }

    testsupport::XServer server;
    std::optional<testsupport::XClient> client;
    QTemporaryDir home;
    QProcess program;
};

// The first 2 x 2 block, from an even corner, within area that is not of one colour.
std::string FirstMixedBlock(const QImage& image, QRect area) {
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb corner = image.pixel(x, y);
            if (image.pixel(x + 1, y) != corner || image.pixel(x, y + 1) != corner ||
                image.pixel(x + 1, y + 1) != corner) {
                return std::to_string(x) + "," + std::to_string(y);
            }
        }
    }
    return "";
}

TEST_P(ScalingTest, TheSaversCubeIsCentredAndEachPixelIsATwoByTwoBlock) {
    Start({QStringLiteral("/S")});
    const QImage shown = WaitFor(client->Root(), [](const QImage& image) {
        return testsupport::CountColour(image, 0xFFFFFF) == 0 &&
               testsupport::IsWholeCube(testsupport::DrawnBounds(image));
    });
    ASSERT_EQ(shown.size(), kScreen);
    EXPECT_EQ(testsupport::CountColour(shown, 0xFFFFFF), 0) << "not all covered";
    const QRect cube = testsupport::DrawnBounds(shown);
    ASSERT_FALSE(cube.isEmpty());
    EXPECT_NEAR(cube.center().x(), kScreen.width() / 2, 40) << cube.x() << "+" << cube.width();
    EXPECT_NEAR(cube.center().y(), kScreen.height() / 2, 40) << cube.y() << "+" << cube.height();
    // Larger than the whole 241 x 233 image drawn 1:1 could be.
    EXPECT_GT(std::max(cube.width(), cube.height()), 250) << cube.width() << "x" << cube.height();
    EXPECT_EQ(FirstMixedBlock(shown, QRect(QPoint(0, 0), kScreen)), "");
}

// Whether a pixel is of the cube's colours, not of the dialog's near-greys, text or black.
bool Coloured(QRgb rgb) {
    const int high = std::max({qRed(rgb), qGreen(rgb), qBlue(rgb)});
    const int low = std::min({qRed(rgb), qGreen(rgb), qBlue(rgb)});
    return high - low > 60;
}

TEST_P(ScalingTest, TheDialogsPreviewFillsItsOwnAreaInTwoByTwoBlocks) {
    Start({});
    std::uint32_t dialog = 0;
    for (int i = 0; i < 100 && dialog == 0; ++i) {
        const std::vector<std::uint32_t> windows = client->MappedTopLevels();
        dialog = windows.empty() ? 0 : windows.back();
        QThread::msleep(50);
    }
    ASSERT_NE(dialog, 0u) << "no dialog";
    // The preview image is 105 x 105 at (232, 24) of the 361 x 385 client: twice that here.
    const QRect area(464, 48, 210, 210);
    const QImage shown = WaitFor(dialog, [&](const QImage& image) {
        return image.width() >= 722 && image.pixel(area.center()) != image.pixel(area.topLeft());
    });
    ASSERT_GE(shown.width(), 722);
    ASSERT_GE(shown.height(), 770);
    QRect coloured;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (Coloured(shown.pixel(x, y))) {
                coloured |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(coloured.isEmpty()) << "no preview";
    EXPECT_TRUE(area.contains(coloured)) << coloured.x() << "," << coloured.y() << " "
                                         << coloured.width() << "x" << coloured.height();
    EXPECT_NEAR(coloured.center().x(), area.center().x(), 30);
    EXPECT_NEAR(coloured.center().y(), area.center().y(), 30);
    EXPECT_EQ(FirstMixedBlock(shown, area), "");
}

INSTANTIATE_TEST_SUITE_P(
    Doublings, ScalingTest,
    ::testing::Values(Doubling{"QtScaleFactor", "QT_SCALE_FACTOR", "2"},
                      Doubling{"QtScreenScaleFactors", "QT_SCREEN_SCALE_FACTORS", "2"},
                      Doubling{"XftDpi", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<Doubling>& info) { return std::string(info.param.Name); });

} // namespace
