// orlixss-render: runs the saver as "/S" would, through the same forms and tick handler, with
// an injected client size and no window shown, and writes the client area to a PNG.

#include "display/Main.h"
#include "options/Conf.h"
#include "platform/Application.h"
#include "platform/Cursor.h"
#include "platform/Random.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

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
        bool ok = false;
        const long long value = parser.value(ticks).toLongLong(&ok);
        if (!ok || value < 0 || value > kMaxTicks) {
            return QStringLiteral("--ticks must be a whole number 0..%1, not '%2'")
                .arg(kMaxTicks)
                .arg(parser.value(ticks));
        }
        request.Ticks = value;
    }
    if (parser.isSet(seed)) {
        bool ok = false;
        const qulonglong value = parser.value(seed).toULongLong(&ok);
        if (!ok || value > 0xFFFFFFFFull) {
            return QStringLiteral("--seed must be a whole number 0..4294967295, not '%1'")
                .arg(parser.value(seed));
        }
        request.Seed = static_cast<std::uint32_t>(value);
    }
    if (parser.isSet(settings)) {
        request.Settings = parser.value(settings);
        const QFileInfo file(request.Settings);
        if (!file.isFile() || !file.isReadable()) {
            return QStringLiteral("cannot read settings file '%1'").arg(request.Settings);
        }
    }
    if (!parser.isSet(out) || parser.value(out).isEmpty()) {
        return QStringLiteral("--out FILE.png is required");
    }
    request.Out = parser.value(out);
    return std::nullopt;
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
        options::SetSettingsFilePath(request.Settings.toStdString());
    }
    platform::SetFixedCursorPos({0, 0}); // the real cursor is none of ours here
    QApplication application(argc, argv);

    // As "/S": the saver window first, then the dialog, which loads the settings.
    platform::CreateForm(display::Form1);
    platform::CreateForm(options::Config);
    display::TForm1& form = *display::Form1;
    form.SetClientSize(request.Width, request.Height);
    form.FormShow();
    form.Timer1->stop(); // the ticks are ours to drive
    for (long long tick = 0; tick < request.Ticks; ++tick) {
        form.Timer1Timer();
    }
    const bool saved = form.WindowCanvas().SavePng(request.Out.toStdString());
    form.FormClose();
    form.FormHide();
    if (!saved) {
        return Fail(QStringLiteral("cannot write '%1'").arg(request.Out), 1);
    }
    return 0;
}
