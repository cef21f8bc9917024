#pragma once
// Both forms, created once per test program as "/S" creates them, with the settings file in a
// temporary folder and a fixed cursor; each test starts from a fresh model.

#include "app/Headless.h"
#include "app/Startup.h"
#include "cube/Geometry.h"
#include "display/Facelet.h"
#include "display/Frame.h"
#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace saver_test {

inline void CreateFormsOnce() {
    if (display::Form1 != nullptr) {
        return;
    }
    static QTemporaryDir settingsDir;
    options::SetSettingsFilePath(settingsDir.filePath(QStringLiteral("ORLIXSS.INI")).toStdString());
    platform::SetFixedCursorPos({100, 100});
    // Closing the saver window in a test must not stop the test program's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::SetMainForm(nullptr);
    app::CreateSaverForms();
}

// A saver window of its own for one case, since a run of the program shows its window once:
// the shared one is replaced by a new one, created as start-up creates it.
inline void CreateFreshSaverWindow() {
    CreateFormsOnce();
    delete display::Form1;
    display::Form1 = nullptr;
    platform::SetMainForm(nullptr);
    platform::CreateForm(display::Form1);
}

class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateFormsOnce();
        display::TForm1& form = *display::Form1;
        if (form.Visible()) {
            form.Hide();
        }
        form.Timer1->SetEnabled(false);
        form.SetClientSize(640, 480);
        options::Config->StarBox->SetChecked(false);
        SetSpeeds(0, 0, 0);
        display::CubeAngles = {0, 0, 0};
        display::CubeRect = {0, 0, 0, 0};
        display::InitSaverModel();
    }

    static void SetSpeeds(int x, int y, int z) {
        options::Config->XBar->SetPosition(x);
        options::Config->YBar->SetPosition(y);
        options::Config->ZBar->SetPosition(z);
        // A bar's change event recentres the projection on the dialog's preview; the saver
        // window sets it back to its own image when shown, as here.
        display::CubeCentre = display::CentreOf(display::Form1->VScrn);
    }

    static void Tick(int count = 1) { app::TickSaver(count); }
};

} // namespace saver_test
