// The window a dialog belongs to, given by the window system's id: on X11 the dialog's window
// says it is transient for that window when it is mapped.
#include "platform/forms/Dialog.h"
#include "platform/forms/qt/QtDialog.h"
#include "tests/support/ChildRun.h"
#include "tests/support/XClient.h"
#include "tests/support/XServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace {

// The WM_TRANSIENT_FOR of a window, 0 when it has none.
std::uint32_t TransientFor(std::uint32_t window) {
    xcb_connection_t* x = xcb_connect(qEnvironmentVariable("DISPLAY").toLocal8Bit(), nullptr);
    std::uint32_t owner = 0;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    // One window id is 32 bits, so a set property is 4 bytes long. A window without the property
    // still gets a reply, but with length 0, and a failed request gives a null reply; both leave
    // owner at 0.
    if (reply != nullptr && xcb_get_property_value_length(reply) == 4) {
        owner = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    xcb_disconnect(x);
    return owner;
}

// Shows the dialog and waits until its window says who it belongs to.
std::uint32_t ShownTransientFor(platform::Dialog& dialog) {
    dialog.Show();
    // winId() creates the native window if there is none yet, so the id is valid here even if the
    // mapping is not finished.
    const auto window = static_cast<std::uint32_t>(platform::WidgetOf(dialog)->winId());
    QElapsedTimer clock;
    clock.start();
    // The loop runs for the full second with no early exit, so that Qt can handle the events of
    // the mapping before the property is read over a separate connection.
    while (clock.elapsed() < 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return TransientFor(window);
}

// Runs in the child only (the xcb platform).
TEST(DialogOwnerChild, TheShownDialogIsTransientForTheGivenWindowAndForNoneOnceTakenAway) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the xcb platform, started by DialogOwner";
    }
    testsupport::XClient settings(qEnvironmentVariable("DISPLAY"));
    ASSERT_TRUE(settings.Connected());
    const std::uint32_t window = settings.CreateWindow(10, 10, 200, 150);
    platform::Dialog dialog;
    dialog.SetClientSize(120, 80);
    dialog.SetOwnerWindow(window);
    EXPECT_EQ(ShownTransientFor(dialog), window);
    dialog.Hide();
    // The dialog is hidden before its owner changes, so the second Show has to map the window
    // again.
    dialog.SetOwnerWindow(0);
    EXPECT_NE(ShownTransientFor(dialog), window);
    dialog.Hide();
    settings.Destroy(window);
}

// Qt picks its platform when the application object is made, so a running process cannot switch to
// xcb. The test therefore starts its own program again with another environment and runs just the
// child tests there.
TEST(DialogOwner, RunsTheChildOnAnXServer) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the child";
    }
    testsupport::XServer x;
    if (!x.Running()) {
        GTEST_SKIP() << "no Xvfb / xwininfo";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DialogOwnerChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test still leaves gtest's exit code at 0, so the exit code alone would not show
    // that the child did its work. The output is checked as well.
    EXPECT_TRUE(testsupport::AllChildTestsPassed(output.toStdString()));
}

} // namespace
