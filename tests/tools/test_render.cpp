// orlixss-render as a real process: argument errors, and a good run's PNG.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/Privilege.h"

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the renderer as a child process and judges it from outside: by exit code, the exact text on
// its two output streams, and what is left on disk. RenderTest gives each test a temporary folder,
// and its Run() starts the child with home and settings pointing there and returns a Result. The
// parameterised fixtures derive from it and vary what --out names: a special file, a link, an
// inherited descriptor or a protected file. The tests expect exit code 2 for a bad command line, 1
// for a picture that could not be made or written, and 0 otherwise. Cases that need a second user
// run as root and are skipped without it.
const QString kRender = QStringLiteral(ORLIXSS_BINARY_DIR "/bin/orlixss-render");

// GoogleTest builds a new fixture object for each test, so files left by one test cannot be seen
// by the next, and the same file names can be used again.
class RenderTest : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running. The parameterised fixtures inherit it,
    // so a tree without the renderer shows skips instead of a row of failures.
    void SetUp() override {
        if (!QFileInfo(kRender).isExecutable()) {
            GTEST_SKIP() << "build the orlixss-render target first";
        }
    }
    struct Result {
        // The exit code, or -1 when the process was ended by a signal.
        int code;
        QByteArray err;
        QByteArray out;
    };
    // How the process is started, when not as the renderer itself in the test's folder.
    struct Child {
        QString program = kRender;
        // Called between fork and exec, so it should keep to plain system calls. What it changes
        // (user, groups, limits) holds for the child and leaves the test process as it was.
        std::function<void()> inChild; // run in the child before it starts the program
        // Empty means the fixture's own folder. A child that switches to another user needs one
        // that this user owns.
        QString runtimeDir;            // XDG_RUNTIME_DIR, private to the child's user
    };
    Result Run(const QStringList& arguments) { return Run(arguments, Child{}); }
    // Starts from the test's own environment and overrides three variables, so that the settings
    // of whoever runs the tests cannot change a picture. The config folder is named but not
    // created: a test that wants settings there makes it first. Both output streams are collected
    // until the child ends.
    Result Run(const QStringList& arguments, const Child& child) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), dir.path());
        // Private, as Qt wants it.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   child.runtimeDir.isEmpty() ? dir.path() : child.runtimeDir);
        process.setProcessEnvironment(env);
        if (child.inChild) {
            process.setChildProcessModifier(child.inChild);
        }
        process.start(child.program, arguments);
        // A child that hangs, for instance on a pipe with no other end, fails here after 30
        // seconds. The QProcess destructor then kills it.
        EXPECT_TRUE(process.waitForFinished(30000));
        // A crash becomes -1, which no test expects, so it cannot pass for one of the renderer's
        // own codes.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardError(), process.readAllStandardOutput()};
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Created with access for the current user alone, which is why it can serve as the runtime
    // folder, and removed with its contents when the fixture goes.
    QTemporaryDir dir;
};

// Each case should break one rule. Except where --out itself is at fault, a good --out is given,
// so that its absence is not what gets reported. Two limits as examples: 100x100 is under the
// smallest size, 241x233, and seed 4294967296 is 2^32, one more than 32 bits hold. The cases with
// spaces or a plus sign pin down that numbers are bare digits.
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
        {QStringLiteral("--ticks"), QStringLiteral(" 5"), QStringLiteral("--out"), out},
        {QStringLiteral("--ticks"), QStringLiteral("5 "), QStringLiteral("--out"), out},
        {QStringLiteral("--ticks"), QStringLiteral("+5"), QStringLiteral("--out"), out},
        {QStringLiteral("--seed"), QStringLiteral(" 1"), QStringLiteral("--out"), out},
        {QStringLiteral("--seed"), QStringLiteral("4294967296"), QStringLiteral("--out"), out},
        {QStringLiteral("--settings"), Path("missing.ini"), QStringLiteral("--out"), out},
        {QStringLiteral("--out"), out, QStringLiteral("stray")},
        {QStringLiteral("--out"), out, QStringLiteral("--out"), out},
    };
    for (const QStringList& arguments : cases) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.code, 2) << arguments.join(' ').toStdString();
        // One newline means one complete line: neither a usage text after the error nor a second
        // message.
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
        EXPECT_TRUE(result.err.startsWith("orlixss-render: ")) << result.err.toStdString();
        // The cases share one path. As none of them may create it, the check stays valid from one
        // turn to the next.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// The command line's rules and their exact messages.
TEST_F(RenderTest, TheCommandLineKeepsItsFormsAndMessages) {
    const QString out = Path("form.png");
    struct Case {
        QStringList arguments;
        int code;
        QByteArray err;
    };
    // The first two cases show the accepted spellings: one dash or two, and the value after "=" or
    // as the next argument. The others fix which fault wins: "--bogus --out" reports the missing
    // value, not the unknown option. 241x100 has a valid width and fails on its height alone, yet
    // the message gives both ranges. An empty --out counts as none.
    const std::vector<Case> cases{
        {{QStringLiteral("--size=300x240"), QStringLiteral("-out=") + out}, 0, ""},
        {{QStringLiteral("-size"), QStringLiteral("300x240"), QStringLiteral("--out"), out}, 0, ""},
        {{QStringLiteral("--out"), out, QStringLiteral("--"), QStringLiteral("--size")},
         2,
         "orlixss-render: unexpected argument '--size'\n"},
        {{QStringLiteral("--bogus"), QStringLiteral("--out")},
         2,
         "orlixss-render: Missing value after '--out'.\n"},
        {{QStringLiteral("--a"), QStringLiteral("-b=1"), QStringLiteral("--out"), out},
         2,
         "orlixss-render: Unknown options: a, b.\n"},
        {{QStringLiteral("--=1"), QStringLiteral("--out"), out},
         2,
         "orlixss-render: Unknown option ''.\n"},
        {{QStringLiteral("--size"), QStringLiteral("241x100"), QStringLiteral("--out"), out},
         2,
         "orlixss-render: --size must be WxH with 241..8192 by 233..8192, not '241x100'\n"},
        {{QStringLiteral("--ticks"), QStringLiteral("100000001"), QStringLiteral("--out"), out},
         2,
         "orlixss-render: --ticks must be a whole number 0..100000000, not '100000001'\n"},
        {{QStringLiteral("--seed=1"), QStringLiteral("--seed=2"), QStringLiteral("--out"), out},
         2,
         "orlixss-render: --seed given more than once\n"},
        {{QStringLiteral("--out"), QString()},
         2,
         "orlixss-render: --out FILE.png (or - for stdout) is required\n"},
    };
    for (const Case& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.code, c.code) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, c.err) << c.arguments.join(' ').toStdString();
        if (c.code == 0) {
            // A missing or broken file loads as a null image of size 0 x 0, so this also proves
            // that the picture was written.
            EXPECT_EQ(QImage(out).size(), QSize(300, 240));
            // Without this the next accepted form could pass on the picture of the one before.
            QFile::remove(out);
        }
    }
}

// --help or -h anywhere among the options prints the usage alone, and nothing is rendered.
TEST_F(RenderTest, HelpPrintsTheUsageAndExitsZero) {
    const QString out = Path("help.png");
    // Help outranks errors: "--size 1x1" and "--bogus" would each end with code 2 by themselves,
    // and here they give 0 and an empty error stream.
    const std::vector<QStringList> cases{
        {QStringLiteral("--help")},
        {QStringLiteral("-h")},
        {QStringLiteral("-help")},
        {QStringLiteral("--h")},
        {QStringLiteral("--size"), QStringLiteral("1x1"), QStringLiteral("--help")},
        {QStringLiteral("--bogus"), QStringLiteral("-h"), QStringLiteral("stray")},
        {QStringLiteral("--out"), out, QStringLiteral("--help")},
    };
    for (const QStringList& arguments : cases) {
        const Result result = Run(arguments);
        const std::string shown = arguments.join(' ').toStdString();
        EXPECT_EQ(result.code, 0) << shown;
        EXPECT_EQ(result.err, "") << shown;
        EXPECT_TRUE(result.out.startsWith("Usage: orlixss-render ")) << shown;
        // The size range appears both here and in the --size error message tested above, so a
        // change of limits has to reach both texts.
        for (const char* option : {"--size WxH", "--ticks N", "--settings FILE", "--seed N",
                                   "--out FILE.png", "--help", "241..8192 by 233..8192"}) {
            EXPECT_TRUE(result.out.contains(option)) << option << " for " << shown;
        }
        EXPECT_FALSE(QFileInfo::exists(out)) << shown;
    }
    // After "--" it is an argument like any other.
    const Result after =
        Run({QStringLiteral("--out"), out, QStringLiteral("--"), QStringLiteral("--help")});
    EXPECT_EQ(after.code, 2);
    // The same answer as for '--size' after "--" in the test above: an option name loses its
    // meaning there.
    EXPECT_EQ(after.err, "orlixss-render: unexpected argument '--help'\n");
}

// Stars are switched off so that the cube is the only thing drawn, and any lit pixel outside its
// rectangle is an error. The fixed seed and tick count make the run repeatable.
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
    // The 241 x 233 cube is centred, with halves rounded up: (640 - 241) / 2 = 199.5 gives 200 and
    // (480 - 233) / 2 = 123.5 gives 124. For 1024x768 the same sum gives 392 and 268.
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
                // The mask drops the alpha byte, which is set even in an opaque black pixel.
                const bool lit = (image.pixel(x, y) & 0xFFFFFFu) != 0;
                if (c.cubeRect.contains(x, y)) {
                    inside += lit ? 1 : 0;
                } else {
                    // Asserting stops at the first stray pixel; an expectation could print a line
                    // for each of several hundred thousand.
                    ASSERT_FALSE(lit) << x << "," << y;
                }
            }
        }
        // The rectangle has 241 * 233 = 56153 pixels, so this asks for about a tenth of them:
        // enough to rule out a blank or nearly blank frame without tying the test to one pose of
        // the cube.
        EXPECT_GT(inside, 5000);
        // The cube's centre is drawn, in one of the six face colours at some shade.
        const QRgb centre = image.pixel(c.cubeRect.left() + 120, c.cubeRect.top() + 116);
        // Offsets 120 and 116 are the exact middle of 241 columns and 233 rows.
        EXPECT_NE(centre & 0xFFFFFFu, 0u);
    }
}

// Two separate processes must agree, so nothing may depend on the clock or the process. The
// decoded pixels are compared here, not the bytes of the files.
TEST_F(RenderTest, TheSameSeedGivesTheSamePicture) {
    const Result a = Run({QStringLiteral("--ticks"), QStringLiteral("12"), QStringLiteral("--seed"),
                          QStringLiteral("42"), QStringLiteral("--out"), Path("a.png")});
    const Result b = Run({QStringLiteral("--ticks"), QStringLiteral("12"), QStringLiteral("--seed"),
                          QStringLiteral("42"), QStringLiteral("--out"), Path("b.png")});
    // Checked before the comparison, because two pictures that failed to load are both null images
    // and would compare equal.
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(QImage(Path("a.png")), QImage(Path("b.png")));
}

// The command line is well formed, so this is code 1 and not 2. The message ends with the system's
// own text for the error.
TEST_F(RenderTest, AnUnwritableOutputFailsSaysWhyAndLeavesNoFile) {
    const QString out = Path("no-such-folder/frame.png");
    const Result result = Run({QStringLiteral("--out"), out});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "orlixss-render: cannot write '" + out.toLocal8Bit() +
                              "': No such file or directory\n");
    // The missing folder must not be created on the way to the file.
    EXPECT_FALSE(QFileInfo::exists(Path("no-such-folder")));
}

TEST_F(RenderTest, DashWritesThePngToStdout) {
    // /dev/stdout is a link to a pipe here, which names no path: it is followed all the same.
    for (const QString& out : {QStringLiteral("-"), QStringLiteral("/dev/stdout")}) {
        const Result result = Run(
            {QStringLiteral("--size"), QStringLiteral("300x240"), QStringLiteral("--out"), out});
        ASSERT_EQ(result.code, 0) << out.toStdString() << ": " << result.err.toStdString();
        // Anything printed to standard output ahead of the picture would spoil the PNG signature
        // and make this a null image.
        const QImage image = QImage::fromData(result.out, "PNG");
        EXPECT_EQ(image.size(), QSize(300, 240)) << out.toStdString();
    }
    // A relative name, looked up in the working folder that the child shares with the test: a file
    // there would mean that the dash was taken for a file name.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("-")));
}

// A target that is not a regular file is written into, never replaced by a file.
enum class Target { Fifo, Device, Socket };

struct TargetCase {
    // Becomes the end of the test's name, so it may hold only letters and digits.
    const char* name;
    Target target;
    int code;
    const char* reason; // the error's end, for a failure
};

class RenderTarget : public RenderTest, public ::testing::WithParamInterface<TargetCase> {};

// Makes the special file, notes its mode and inode, renders onto it and compares them afterwards.
// The size is the smallest allowed because the pipe is read only after the renderer has ended: the
// whole PNG has to fit in the pipe's buffer, or the renderer would block until Run() gives up.
TEST_P(RenderTarget, IsWrittenDirectlyAndStaysWhatItWas) {
    const std::string path = Path("target").toStdString();
    int fd = -1;
    switch (GetParam().target) {
    case Target::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // O_NONBLOCK lets this open return although no writer is there yet.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK); // the reader, so that a write goes in
        break;
    case Target::Device: // a null device of the test's own: a fault replaces no system file
        // Making a device node takes a privilege that an ordinary user lacks, hence the skip.
        if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
            GTEST_SKIP() << "cannot make a device here";
        }
        break;
    case Target::Socket: {
        // The socket is bound but does not listen; binding is what creates the file. Opening a
        // socket through its path fails with ENXIO, whose text is the reason this case expects.
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is a short fixed array. Strictly less leaves room for the closing zero, which
        // is already there because the address was zeroed.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        break;
    }
    }
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    const Result result = Run({QStringLiteral("--size"), QStringLiteral("241x233"),
                               QStringLiteral("--out"), QString::fromStdString(path)});
    EXPECT_EQ(result.code, GetParam().code) << result.err.toStdString();
    if (GetParam().reason != nullptr) {
        EXPECT_TRUE(result.err.endsWith(QByteArray(GetParam().reason) + "\n"))
            << result.err.toStdString();
    }
    if (GetParam().target == Target::Fifo) {
        char head[8] = {};
        EXPECT_EQ(::read(fd, head, sizeof head), 8);
        // A PNG begins with one non-ASCII byte and then the letters "PNG", so the comparison
        // starts at the second byte.
        EXPECT_EQ(std::string(head + 1, 3), "PNG");
    }
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    // st_mode includes the file type, so an equal value means the target is still a pipe, device
    // or socket. The equal inode below shows that it is the same one and not a new one of that
    // kind.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (fd >= 0) {
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderTarget,
                         ::testing::Values(TargetCase{"Fifo", Target::Fifo, 0, nullptr},
                                           TargetCase{"Device", Target::Device, 0, nullptr},
                                           TargetCase{"Socket", Target::Socket, 1,
                                                      "No such device or address"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture over an old one keeps the old file's mode and (as root) its owner, and the
// temporary file a killed run left beside it goes.
TEST_F(RenderTest, AReplacedPictureKeepsModeAndOwnerAndClearsAKilledRunsTemporary) {
    const std::string path = Path("frame.png").toStdString();
    testsupport::WriteText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // The renderer runs as root here, so a plain new file would belong to root. Giving the old
        // one to another user makes a lost owner visible.
        ASSERT_EQ(::chown(path.c_str(), testsupport::OrdinaryUid(), testsupport::OrdinaryGid()), 0);
    }
    const pid_t gone = ::fork(); // a process that no longer runs
    // The child leaves through _exit, so it runs none of the test program's cleanup, such as
    // removing the temporary folder it shares with the parent.
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child stays as a zombie and its process id still exists.
    // Reaping it makes the id in the stale name that of no process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Must match the names the renderer gives its temporary files. For process 1234 it is
    // ".frame.png.1234-0.tmp", in the picture's own folder.
    const std::string stale = Path(".frame.png.").toStdString() + std::to_string(gone) + "-0.tmp";
    testsupport::WriteText(stale, "half a picture");

    const Result result = Run({QStringLiteral("--size"), QStringLiteral("241x233"),
                               QStringLiteral("--out"), QString::fromStdString(path)});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type and keeps the permission bits with the set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, testsupport::OrdinaryUid());
        EXPECT_EQ(st.st_gid, testsupport::OrdinaryGid());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(stale)));
}

TEST_F(RenderTest, AFifoAsTheSettingsFileReadsAsDefaults) {
    ASSERT_TRUE(QDir().mkpath(Path("config")));
    // The folder is the XDG_CONFIG_HOME that Run() sets. Nobody writes to this pipe, so a plain
    // blocking open of it would hang; finishing with code 0 shows that the renderer does not wait.
    ASSERT_EQ(::mkfifo(Path("config/ORLIXSS.INI").toLocal8Bit().constData(), 0600), 0);
    const Result result = Run({QStringLiteral("--out"), Path("frame.png")});
    EXPECT_EQ(result.code, 0) << result.err.toStdString();
    EXPECT_TRUE(QFileInfo(Path("frame.png")).isFile());
}

// ---- links on the way to --out -------------------------------------------------------------

// A link in a shared (sticky, world-writable) folder to a file, folder or pipe of the writer's.
enum class LinkTo { File, Folder, Fifo };

struct LinkCase {
    const char* name;
    LinkTo to;
    bool othersLink; // owned by another user, else by the writer
};

class RenderLink : public RenderTest, public ::testing::WithParamInterface<LinkCase> {};

// Puts a link in a shared folder that leads into a private one, and renders through it. With the
// writer's own link the picture must arrive at the target. With another user's link the run must
// fail and leave the private folder as it was. In both cases the link itself has to survive.
TEST_P(RenderLink, IsFollowedOnlyWhenTheWriterOrRootOwnsIt) {
    const LinkCase& c = GetParam();
    if (c.othersLink && ::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    ASSERT_TRUE(QDir().mkpath(Path("private")));
    ASSERT_TRUE(QDir().mkpath(Path("shared")));
    ASSERT_EQ(::chmod(Path("shared").toLocal8Bit().constData(), 01777), 0);
    const std::string picture = Path("private/picture.png").toStdString();
    const std::string fifo = Path("private/pipe").toStdString();
    {
        QFile precious(QString::fromStdString(picture));
        ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
        precious.write("precious");
    }
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened before the run, so that the renderer finds a reader and does not wait for one.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    const std::string link = Path("shared/frame").toStdString();
    // Relative targets are resolved from the link's own folder, shared, which is why they begin
    // with "..".
    const char* target = c.to == LinkTo::File     ? "../private/picture.png"
                         : c.to == LinkTo::Folder ? "../private"
                                                  : "../private/pipe";
    ASSERT_EQ(::symlink(target, link.c_str()), 0);
    if (c.othersLink) {
        // The shared folder is the other user's too, so the kernel's own rule for links in
        // sticky folders lets the link be followed.
        ASSERT_EQ(::lchown(link.c_str(), testsupport::OrdinaryUid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown(Path("shared").toLocal8Bit().constData(), testsupport::OrdinaryUid(),
                          static_cast<gid_t>(-1)),
                  0);
    }
    // For a folder the link sits in the middle of the path, shared/frame/frame.png, so checking
    // just the last part of --out would miss it.
    const QString out = QString::fromStdString(c.to == LinkTo::Folder ? link + "/frame.png" : link);
    const Result result =
        Run({QStringLiteral("--size"), QStringLiteral("241x233"), QStringLiteral("--out"), out});

    char head[8] = {};
    // With no writer left this returns what is in the pipe, or 0 when nothing was written, and
    // does not block.
    const ssize_t piped = ::read(reader, head, sizeof head);
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // System is needed for the pipe to be listed, and Hidden would show a leftover temporary file,
    // whose name starts with a dot.
    const QStringList inPrivate =
        QDir(Path("private"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
    if (c.othersLink) {
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.err, "orlixss-render: cannot write '" + out.toLocal8Bit() +
                                  "': a link on the way belongs to another user\n");
        QFile precious(QString::fromStdString(picture));
        ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
        EXPECT_EQ(precious.readAll(), "precious");
        EXPECT_LE(piped, 0);
        // Exactly the two entries made above, in name order: neither a frame.png reached through
        // the folder link nor a temporary file.
        EXPECT_EQ(inPrivate, QStringList({QStringLiteral("picture.png"), QStringLiteral("pipe")}));
        return;
    }
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    switch (c.to) {
    case LinkTo::File:
        EXPECT_EQ(QImage(QString::fromStdString(picture)).size(), QSize(241, 233));
        break;
    case LinkTo::Folder:
        EXPECT_EQ(QImage(Path("private/frame.png")).size(), QSize(241, 233));
        break;
    case LinkTo::Fifo:
        EXPECT_EQ(piped, 8);
        EXPECT_EQ(std::string(head + 1, 3), "PNG");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderLink,
                         ::testing::Values(LinkCase{"OthersLinkToAFile", LinkTo::File, true},
                                           LinkCase{"OthersLinkToAFolder", LinkTo::Folder, true},
                                           LinkCase{"OthersLinkToAPipe", LinkTo::Fifo, true},
                                           LinkCase{"OwnLinkToAFile", LinkTo::File, false},
                                           LinkCase{"OwnLinkToAPipe", LinkTo::Fifo, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a name of one of the renderer's own descriptors ---------------------------------------

// A shell redirects a descriptor of the renderer to a file; --out names the descriptor. The
// picture goes in where the descriptor stands, around what the shell wrote.
struct DescriptorCase {
    const char* name;
    const char* script; // $0 the renderer, $1 the file, $2 the picture's size
    const char* before; // what the file holds before the picture, and after it
    const char* after;
};

class RenderDescriptor : public RenderTest, public ::testing::WithParamInterface<DescriptorCase> {};

// Renders once to a plain file for reference, then again through a shell that has redirected a
// descriptor. The result must be the reference bytes between the shell's own lines, so this relies
// on equal size and seed giving the same file byte for byte.
TEST_P(RenderDescriptor, IsWrittenWhereItStandsAndTheFileStays) {
    const QString size = QStringLiteral("241x233");
    const Result reference = Run({QStringLiteral("--size"), size, QStringLiteral("--seed"),
                                  QStringLiteral("1"), QStringLiteral("--out"), Path("ref.png")});
    ASSERT_EQ(reference.code, 0) << reference.err.toStdString();
    QFile referenceFile(Path("ref.png"));
    ASSERT_TRUE(referenceFile.open(QIODevice::ReadOnly));
    const QByteArray png = referenceFile.readAll();

    const std::string file = Path("out").toStdString();
    // Created beforehand so that its inode can be noted. The shell's redirections truncate or
    // append to an existing file and keep that inode.
    testsupport::WriteText(file, "");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // After "-c" and the script, sh takes the remaining arguments as $0, $1 and $2.
    const Result result = Run({QStringLiteral("-c"), QString::fromLatin1(GetParam().script),
                               kRender, QString::fromStdString(file), size},
                              {QStringLiteral("/bin/sh"), {}, {}});
    ASSERT_EQ(result.code, 0) << result.err.toStdString();
    // The shell and the renderer share one file position. With "HEADER\n" the picture has to start
    // at byte 7 and leave the position at its end for TRAILER. Opening the name afresh would start
    // at byte 0 and overwrite the header.
    EXPECT_EQ(QByteArray::fromStdString(testsupport::ReadText(file)),
              GetParam().before + png + GetParam().after);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // written into, not replaced
    EXPECT_EQ(testsupport::FolderEntries(dir.path().toStdString()),
              (std::vector<std::string>{"out", "ref.png"}));
}

// The cases cover the dash, the /dev names and /proc, with the descriptor truncated or appended
// to. In the last one standard error itself goes to the file, so an error message would turn up
// there and not in Result.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderDescriptor,
    ::testing::Values(
        DescriptorCase{"Dash",
                       "{ echo HEADER; \"$0\" --size $2 --seed 1 --out -; echo TRAILER; } > \"$1\"",
                       "HEADER\n", "TRAILER\n"},
        DescriptorCase{
            "DevStdoutBetweenLines",
            "{ echo HEADER; \"$0\" --size $2 --seed 1 --out /dev/stdout; echo TRAILER; } > \"$1\"",
            "HEADER\n", "TRAILER\n"},
        DescriptorCase{"DevStdoutAppendedToALog",
                       "echo log > \"$1\"; \"$0\" --size $2 --seed 1 --out /dev/stdout >> \"$1\"",
                       "log\n", ""},
        DescriptorCase{"DevFdAppendedToALog",
                       "echo log > \"$1\"; \"$0\" --size $2 --seed 1 --out /dev/fd/3 3>> \"$1\"",
                       "log\n", ""},
        DescriptorCase{"ProcSelfFdBetweenLines",
                       "{ echo HEADER >&2; \"$0\" --size $2 --seed 1 --out /proc/self/fd/2; "
                       "echo TRAILER >&2; } 2> \"$1\"",
                       "HEADER\n", "TRAILER\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a file the user may not write ----------------------------------------------------------

// The picture over an old file in a folder, written as an ordinary user or as root: refused
// exactly where the kernel would not let the user open the file for writing, as cp is.
struct ProtectedCase {
    const char* name;
    // 02775 adds the set-group-id bit to a group-writable folder, and 01777 is a sticky folder
    // open to everyone, like a shared temporary one.
    mode_t folderMode;
    mode_t fileMode;
    bool othersFile; // the file (and the folder) root's, else the writer's
    bool asRoot;     // else as an ordinary user
    bool written;
};

class RenderProtected : public RenderTest, public ::testing::WithParamInterface<ProtectedCase> {};

// Being allowed to create and rename files in a folder is not enough to replace a picture: the
// file's own permissions decide. Each case sets owner and modes, runs the renderer as the chosen
// user, and checks that a refusal leaves the old content in place.
TEST_P(RenderProtected, IsWrittenOnlyWhereTheUserMayWriteTheFile) {
    const ProtectedCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (!root && (c.othersFile || c.asRoot)) {
        GTEST_SKIP() << "needs root to play another user";
    }
    // The fixture's folder is private to the user running the tests, so a child that becomes
    // someone else could not reach a picture in it. The files live in a separate place.
    const testsupport::TempFolder place;
    const std::string folder = place.File("out");
    const std::string file = folder + "/frame.png";
    const std::string runtime = place.File("run");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    testsupport::WriteText(file, "old");
    const uid_t uid = testsupport::OrdinaryUid();
    const gid_t gid = testsupport::OrdinaryGid();
    if (root && !c.asRoot) {
        ASSERT_EQ(::chown(runtime.c_str(), uid, gid), 0);
        if (c.othersFile) { // root's, in the writer's group
            ASSERT_EQ(::chown(folder.c_str(), 0, gid), 0);
            ASSERT_EQ(::chown(file.c_str(), 0, gid), 0);
        } else {
            ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
            ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
        }
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    Child child{kRender, {}, QString::fromStdString(runtime)};
    if (root && !c.asRoot) {
        child.inChild = [uid, gid] {
            // The order matters: groups first, user last, because after setuid the process may no
            // longer change its groups. Setting the list to one group also drops root's extra
            // groups, which could otherwise grant access. Code 125 matches no expected result, so
            // a failed switch cannot pass for a refusal.
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                ::_exit(125);
            }
        };
    }
    const QString out = QString::fromStdString(file);
    const Result result = Run(
        {QStringLiteral("--size"), QStringLiteral("241x233"), QStringLiteral("--out"), out}, child);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    // Holds for written and refused cases alike: no temporary file may stay beside the picture.
    EXPECT_EQ(testsupport::FolderEntries(folder), std::vector<std::string>{"frame.png"});
    if (c.written) {
        EXPECT_EQ(result.code, 0) << result.err.toStdString();
        EXPECT_EQ(QImage(out).size(), QSize(241, 233));
        return;
    }
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err,
              "orlixss-render: cannot write '" + out.toLocal8Bit() + "': Permission denied\n");
    EXPECT_EQ(testsupport::ReadText(file), "old");
}

// OwnReadOnlyFile and OthersFileInAGroupFolder are cases where the folder would permit a rename
// over the file, but mode 0444 or 0644 denies this user writing, so they are refused. With 0664
// the writer's group may write and the picture goes in. Root is not held back by the mode bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderProtected,
    ::testing::Values(ProtectedCase{"OwnWritableFile", 0755, 0644, false, false, true},
                      ProtectedCase{"OwnReadOnlyFile", 0755, 0444, false, false, false},
                      ProtectedCase{"OthersFileInAGroupFolder", 02775, 0644, true, false, false},
                      ProtectedCase{"OthersFileInAStickyFolder", 01777, 0644, true, false, false},
                      ProtectedCase{"OthersGroupWritableFileInAGroupFolder", 02775, 0664, true,
                                    false, true},
                      ProtectedCase{"RootOverAReadOnlyFile", 0755, 0444, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- running out of memory ------------------------------------------------------------------

// The largest picture under address-space limits that run out at each of its stages (the
// pixels, the rows for zlib, its output): one line, status 1, and nothing written anywhere.
TEST_F(RenderTest, RunningOutOfMemoryGivesOneLineAndLeavesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under a memory limit";
#endif
    // At four bytes a pixel, 8192 x 8192 takes 268435456 bytes or 262144 KB, more than the first
    // limit allows. The higher limits let the run get further before memory ends, and the outcome
    // must be the same each time.
    for (const rlim_t kilobytes : {150'000, 300'000, 450'000, 600'000}) {
        // Standard output is the stricter target, since bytes sent there cannot be taken back: the
        // picture has to be complete in memory before the first one is written.
        for (const QString& out : {Path("big.png"), QStringLiteral("-")}) {
            SCOPED_TRACE(std::to_string(kilobytes) + " KB to " + out.toStdString());
            // RLIMIT_AS counts bytes, hence the factor 1024. It is applied in the child, so the
            // test process keeps its own limit.
            const rlimit limit{kilobytes * 1024, kilobytes * 1024};
            const Result result = Run({QStringLiteral("--size"), QStringLiteral("8192x8192"),
                                       QStringLiteral("--out"), out},
                                      {kRender,
                                       [limit] {
                                           if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                                               ::_exit(125);
                                           }
                                       },
                                       {}});
            EXPECT_EQ(result.code, 1);
            EXPECT_EQ(result.err, "orlixss-render: out of memory for a 8192 x 8192 picture\n");
            EXPECT_TRUE(result.out.isEmpty());
            // The folder was empty at the start, so this rules out both a partial big.png and a
            // temporary file.
            EXPECT_EQ(testsupport::FolderEntries(dir.path().toStdString()),
                      std::vector<std::string>{});
        }
    }
}

} // namespace
