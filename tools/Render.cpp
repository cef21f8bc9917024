// orlixss-render: runs the saver as "/S" would, through the same forms and tick handler, with
// an injected client size and no window shown, and writes the client area to a PNG.

#include "display/Main.h"
#include "options/Conf.h"
#include "options/Headless.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/Cursor.h"
#include "platform/profile/posix/FileReplace.h"
#include "platform/profile/posix/TrustedPath.h"
#include "platform/rtl/Random.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kBadArguments = 2;
constexpr int kMaxSide = 8192;
constexpr long long kMaxTicks = 100'000'000;

struct RenderRequest {
    int Width = 640;
    int Height = 480;
    long long Ticks = 1;
    std::optional<std::uint32_t> Seed;
    QString Settings;
    QString Out;
};

int Fail(const QString& message, int code) {
    std::fprintf(stderr, "orlixss-render: %s\n", message.toLocal8Bit().constData());
    return code;
}

// A whole number in decimal digits alone: no blanks, no sign.
std::optional<qulonglong> WholeNumber(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    return digits.match(text).hasMatch() && ok ? std::optional(value) : std::nullopt;
}

// Parses the arguments; on failure returns the one-line message.
std::optional<QString> Parse(const QStringList& arguments, RenderRequest& request) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption ticks(QStringLiteral("ticks"), QString(), QStringLiteral("N"));
    const QCommandLineOption settings(QStringLiteral("settings"), QString(),
                                      QStringLiteral("FILE"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("N"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE.png"));
    parser.addOptions({size, ticks, settings, seed, out});
    if (!parser.parse(arguments)) {
        return parser.errorText();
    }
    if (!parser.positionalArguments().isEmpty()) {
        return QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments()[0]);
    }
    for (const QCommandLineOption* option : {&size, &ticks, &settings, &seed, &out}) {
        if (parser.values(*option).size() > 1) {
            return QStringLiteral("--%1 given more than once").arg(option->names()[0]);
        }
    }
    if (parser.isSet(size)) {
        static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const QRegularExpressionMatch match = pattern.match(parser.value(size));
        const int width = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int height = match.hasMatch() ? match.captured(2).toInt() : 0;
        // The off-screen image must fit: the frame clears it through the client rectangle.
        if (width < display::kVScrnWidth || height < display::kVScrnHeight || width > kMaxSide ||
            height > kMaxSide) {
            return QStringLiteral("--size must be WxH with %1..%3 by %2..%3, not '%4'")
                .arg(display::kVScrnWidth)
                .arg(display::kVScrnHeight)
                .arg(kMaxSide)
                .arg(parser.value(size));
        }
        request.Width = width;
        request.Height = height;
    }
    if (parser.isSet(ticks)) {
        const std::optional<qulonglong> value = WholeNumber(parser.value(ticks));
        if (!value || *value > static_cast<qulonglong>(kMaxTicks)) {
            return QStringLiteral("--ticks must be a whole number 0..%1, not '%2'")
                .arg(kMaxTicks)
                .arg(parser.value(ticks));
        }
        request.Ticks = static_cast<long long>(*value);
    }
    if (parser.isSet(seed)) {
        const std::optional<qulonglong> value = WholeNumber(parser.value(seed));
        if (!value || *value > 0xFFFFFFFFull) {
            return QStringLiteral("--seed must be a whole number 0..4294967295, not '%1'")
                .arg(parser.value(seed));
        }
        request.Seed = static_cast<std::uint32_t>(*value);
    }
    if (parser.isSet(settings)) {
        request.Settings = parser.value(settings);
        const QFileInfo file(request.Settings);
        if (!file.isFile() || !file.isReadable()) {
            return QStringLiteral("cannot read settings file '%1'").arg(request.Settings);
        }
    }
    if (!parser.isSet(out) || parser.value(out).isEmpty()) {
        return QStringLiteral("--out FILE.png (or - for stdout) is required");
    }
    request.Out = parser.value(out);
    return std::nullopt;
}

std::string_view Bytes(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Writes straight into stdout, or into the device, pipe or socket named in folder (through
// the name when it is a link only the kernel can follow).
std::optional<std::string> WriteDirectly(int folder, const std::string& name, const QByteArray& png,
                                         int follow = O_NOFOLLOW) {
    const int fd =
        folder < 0 ? STDOUT_FILENO : ::openat(folder, name.c_str(), O_WRONLY | O_CLOEXEC | follow);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const bool ok = platform::WriteAll(fd, Bytes(png));
    const int error = errno;
    if (fd != STDOUT_FILENO) {
        ::close(fd);
    }
    return ok ? std::nullopt : std::optional<std::string>(std::strerror(error));
}

// A regular file (or none yet) is replaced whole, with the old file's mode, so a failed run
// leaves the old picture.
std::optional<std::string> Replace(int folder, const std::string& name, const QByteArray& png,
                                   const struct stat* old) {
    platform::OldFile previous{-1, {}}; // no descriptor: the old file's attributes stay behind
    if (old != nullptr) {
        previous.st = *old;
    }
    const int error =
        platform::ReplaceFile(folder, name, Bytes(png), old != nullptr ? &previous : nullptr, 0666);
    return error == 0 ? std::nullopt : std::optional<std::string>(std::strerror(error));
}

// The frame as a PNG into out; the reason when it cannot be written. The way to out is walked
// as the settings file's is, so a link another user planted (in a shared folder, say) cannot
// turn the write onto a file or device of the user running this.
std::optional<std::string> WritePng(const std::string& out, const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return std::string("cannot encode the picture");
    }
    if (out == "-") {
        return WriteDirectly(-1, out, png);
    }
    const platform::TrustedPlace place(out, platform::TrustedPlace::Folders::Existing);
    if (place.UntrustedLink()) {
        return std::string("a link on the way belongs to another user");
    }
    if (!place.Valid()) {
        return std::strerror(place.Error());
    }
    if (place.OpenFileLink()) {
        return WriteDirectly(place.Folder(), place.Name(), png, 0);
    }
    struct stat st {};
    if (::fstatat(place.Folder(), place.Name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name ending in '/' stands for a folder, which is never made here.
        return errno == ENOENT && out.back() != '/'
                   ? Replace(place.Folder(), place.Name(), png, nullptr)
                   : std::optional<std::string>(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode) || out.back() == '/') {
        return std::strerror(S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        return WriteDirectly(place.Folder(), place.Name(), png);
    }
    return Replace(place.Folder(), place.Name(), png, &st);
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    RenderRequest request;
    if (const std::optional<QString> error = Parse(arguments, request)) {
        return Fail(*error, kBadArguments);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (request.Seed) {
        platform::SetRandomSeed(*request.Seed);
    }
    if (!request.Settings.isEmpty()) {
        options::SetSettingsFilePath(QFile::encodeName(request.Settings).toStdString());
    }
    platform::SetFixedCursorPos({0, 0}); // the real cursor is none of ours here
    QApplication application(argc, argv);

    options::CreateSaverForms();
    options::StartHeadless(request.Width, request.Height);
    options::TickSaver(request.Ticks);
    const platform::Canvas window = display::Form1->WindowImage();
    const std::optional<std::string> error =
        WritePng(QFile::encodeName(request.Out).toStdString(), platform::ImageOf(window));
    options::StopHeadless();
    if (error) {
        return Fail(QStringLiteral("cannot write '%1': %2")
                        .arg(request.Out, QString::fromLocal8Bit(error->c_str())),
                    1);
    }
    return 0;
}
