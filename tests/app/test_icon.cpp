// The MAINICON resource: built into the program, set by start-up as the application's icon so
// both forms carry it, with the background around the cube transparent.

#include "app/Startup.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/forms/qt/QtDialog.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(MainIcon, IsA64PixelCubeOnATransparentBackgroundWithItsOutlinesKept) {
    const QImage icon(QStringLiteral(":/MAINICON.png"));
    ASSERT_FALSE(icon.isNull()) << "the MAINICON resource is missing";
    ASSERT_EQ(icon.size(), QSize(64, 64));
    ASSERT_TRUE(icon.hasAlphaChannel());
    const QImage argb = icon.convertToFormat(QImage::Format_ARGB32);
    for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)}) {
        EXPECT_EQ(qAlpha(argb.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    EXPECT_EQ(qAlpha(argb.pixel(32, 32)), 255);
    // The cube fills most of the square, and its black outlines inside stay opaque: dark,
    // opaque pixels remain after the background is gone.
    int opaque = 0;
    int darkOpaque = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                darkOpaque += qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 60 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(opaque, 64 * 64 * 2 / 5);
    EXPECT_GT(darkOpaque, 20);
}

TEST(MainIcon, StartUpSetsItOnTheApplicationAndBothFormsCarryIt) {
    QTemporaryDir dir;
    options::SetSettingsFilePath(dir.filePath(QStringLiteral("ORLIXSS.INI")).toStdString());
    platform::SetFixedCursorPos({10, 10});
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon());
    ASSERT_TRUE(QApplication::windowIcon().isNull());

    app::SetApplicationIcon();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(64, 64)));

    delete display::Form1;
    delete options::Config;
    display::Form1 = nullptr;
    options::Config = nullptr;
    platform::SetMainForm(nullptr);
    app::CreateForms(app::Mode::Saver);
    for (const platform::Window* form : {static_cast<platform::Window*>(display::Form1),
                                         static_cast<platform::Window*>(options::Config)}) {
        EXPECT_EQ(platform::WidgetOf(*form)->windowIcon().cacheKey(), icon.cacheKey())
            << platform::WidgetOf(*form)->metaObject()->className();
    }
}

} // namespace
