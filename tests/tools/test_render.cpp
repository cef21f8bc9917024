// orlixss-render as a real process: argument errors, and a good run's PNG.

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kRender = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss-render");

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(kRender).isExecutable()) {
            GTEST_SKIP() << "build the orlixss-render target first";
        }
    }
    struct Result {
        int code;
        QByteArray err;
    };
    Result Run(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path()); // private, as Qt wants it
        process.setProcessEnvironment(env);
        process.start(kRender, arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardError()};
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(RenderTest, BadArgumentsGetOneLineAndExitTwo) {
    const QString out = Path("bad.png");
    const std::vector<QStringList> cases{
        {},
        {QStringLiteral("--ticks"), QStringLiteral("3")},
        {QStringLiteral("--out")},
        {QStringLiteral("--bogus"), QStringLiteral("--out"), out},
        {QStringLiteral("--size"), QStringLiteral("640"), QStringLiteral("--out"), out},
        {QStringLiteral("--size"), QStringLiteral("100x100"), QStringLiteral("--out"), out},
        {QStringLiteral("--size"), QStringLiteral("99999x480"), QStringLiteral("--out"), out},
        {QStringLiteral("--size"), QStringLiteral("-640x480"), QStringLiteral("--out"), out},
        {QStringLiteral("--ticks"), QStringLiteral("-1"), QStringLiteral("--out"), out},
        {QStringLiteral("--ticks"), QStringLiteral("ten"), QStringLiteral("--out"), out},
        {QStringLiteral("--seed"), QStringLiteral("4294967296"), QStringLiteral("--out"), out},
        {QStringLiteral("--settings"), Path("missing.ini"), QStringLiteral("--out"), out},
        {QStringLiteral("--out"), out, QStringLiteral("stray")},
        {QStringLiteral("--out"), out, QStringLiteral("--out"), out},
    };
    for (const QStringList& arguments : cases) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.code, 2) << arguments.join(' ').toStdString();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.startsWith("orlixss-render: ")) << result.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(RenderTest, AGoodRunWritesTheCubeAtCubeRect) {
    QFile settings(Path("stars-off.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Orlix]\nX=3\nY=-2\nZ=5\n[Stars]\nEnabled=0\n");
    settings.close();
    struct Case {
        const char* size;
        int width;
        int height;
        QRect cubeRect;
    };
    for (const Case& c : {Case{"640x480", 640, 480, QRect(200, 124, 241, 233)},
                          Case{"1024x768", 1024, 768, QRect(392, 268, 241, 233)}}) {
        const QString out = Path("frame.png");
        const Result result =
            Run({QStringLiteral("--size"), QString::fromLatin1(c.size), QStringLiteral("--ticks"),
                 QStringLiteral("30"), QStringLiteral("--seed"), QStringLiteral("7"),
                 QStringLiteral("--settings"), settings.fileName(), QStringLiteral("--out"), out});
        ASSERT_EQ(result.code, 0) << result.err.toStdString();
        const QImage image(out);
        ASSERT_EQ(image.size(), QSize(c.width, c.height));
        int inside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool lit = (image.pixel(x, y) & 0xFFFFFFu) != 0;
                if (c.cubeRect.contains(x, y)) {
                    inside += lit ? 1 : 0;
                } else {
                    ASSERT_FALSE(lit) << x << "," << y;
                }
            }
        }
        EXPECT_GT(inside, 5000);
        // The cube's centre is drawn, in one of the six face colours at some shade.
        const QRgb centre = image.pixel(c.cubeRect.left() + 120, c.cubeRect.top() + 116);
        EXPECT_NE(centre & 0xFFFFFFu, 0u);
    }
}

TEST_F(RenderTest, TheSameSeedGivesTheSamePicture) {
    const Result a = Run({QStringLiteral("--ticks"), QStringLiteral("12"), QStringLiteral("--seed"),
                          QStringLiteral("42"), QStringLiteral("--out"), Path("a.png")});
    const Result b = Run({QStringLiteral("--ticks"), QStringLiteral("12"), QStringLiteral("--seed"),
                          QStringLiteral("42"), QStringLiteral("--out"), Path("b.png")});
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(QImage(Path("a.png")), QImage(Path("b.png")));
}

TEST_F(RenderTest, AnUnwritableOutputFailsAndLeavesNoFile) {
    const Result result = Run({QStringLiteral("--out"), Path("no-such-folder/frame.png")});
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.err.count('\n'), 1);
    EXPECT_FALSE(QFileInfo::exists(Path("no-such-folder")));
}

} // namespace
