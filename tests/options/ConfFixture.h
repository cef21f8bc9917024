/*
 * Isolates each dialog test from the real user settings and from the other tests. SetUp redirects
 * the configuration folder before a form exists, so whatever CreateForms loads comes from the
 * temporary folder. CreateForms fills the global form pointers, and TearDown deletes what they
 * hold and restores the environment. Settings gathers the control values for a single comparison,
 * while the two Expect helpers check a failing save and the enabled states.
 */
#pragma once
// The options dialog created as the options mode creates it, with the per-user configuration
// folder pointed at a fresh temporary folder, never at a real home.

#include "display/Main.h"
#include "options/Conf.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"

#include "support/Privilege.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <string>

namespace options_test {

// The nine settings as the controls hold them.
struct Settings {
    int X = 1;
    int Y = 1;
    int Z = 1;
    int StarSpeed = 1;
    int Amount = 500;
    bool Enabled = false;
    bool Fixed = false;
    bool Backwards = false;
    int Rotation = 0;

    bool operator==(const Settings&) const = default;
};

// The braces fill Settings by position, so this order must match the member order. Rotation is -1
// when the combo box has no item selected.
inline Settings ControlValues(const options::TConfig& config) {
    return {config.XBar->Position(),     config.YBar->Position(),    config.ZBar->Position(),
            config.SpeedBar->Position(), config.StarBar->Position(), config.StarBox->Checked(),
            config.FixedBox->Checked(),  config.BackBox->Checked(),  config.RotBox->ItemIndex()};
}

inline std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "{X " << s.X << ", Y " << s.Y << ", Z " << s.Z << ", StarSpeed " << s.StarSpeed
              << ", Amount " << s.Amount << ", Enabled " << s.Enabled << ", Fixed " << s.Fixed
              << ", Backwards " << s.Backwards << ", Rotation " << s.Rotation << "}";
}

class ConfTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        // An empty value and an unset variable both read back as an empty array, so this flag
        // tells TearDown which one to restore.
        hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder_.Path()));
        options::SetSettingsFilePath("");
        platform::SetFixedCursorPos({100, 100});
        // Closing the dialog as the last window would otherwise ask the shared QApplication to
        // quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void TearDown() override {
        // The main form pointer is cleared before the deletes, so it is never left pointing at a
        // destroyed form.
        if (platform::MainForm() == options::Config || platform::MainForm() == display::Form1) {
            platform::SetMainForm(nullptr);
        }
        // Deleting null is harmless, which covers tests that create one form or none. Resetting
        // the pointers gives the next test a clean start.
        delete options::Config;
        options::Config = nullptr;
        delete display::Form1;
        display::Form1 = nullptr;
        if (hadConfigHome_) {
            qputenv("XDG_CONFIG_HOME", oldConfigHome_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    // The options mode's order: the dialog first, the saver window second.
    options::TConfig& CreateForms(bool withSaverWindow = true) {
        platform::CreateForm(options::Config);
        if (withSaverWindow) {
            platform::CreateForm(display::Form1);
        }
        return *options::Config;
    }

    std::string IniPath() const { return folder_.File("ORLIXSS.INI"); }
    void WriteIni(const std::string& text) const { testsupport::WriteText(IniPath(), text); }
    std::string IniText() const { return testsupport::ReadText(IniPath()); }
    bool IniExists() const { return testsupport::Exists(IniPath()); }
    const testsupport::TempFolder& Folder() const { return folder_; }

private:
    testsupport::TempFolder folder_;
    QByteArray oldConfigHome_;
    bool hadConfigHome_ = false;
};

// Saving raises the settings file's write error.
inline void ExpectWriteError(options::TConfig& config) {
    // A save that succeeds reaches ADD_FAILURE; an exception of another type passes through to the
    // test framework.
    try {
        config.SaveConfig();
        ADD_FAILURE() << "no error raised";
    } catch (const platform::EError& error) {
        EXPECT_STREQ(error.what(), "Unable to write to ORLIXSS.INI");
    }
}

// The enabling rule of the star section for the two check boxes.
inline void ExpectEnablingRule(const options::TConfig& config) {
    // With both boxes checked, stars is true and moving is false: the amount stays enabled while
    // speed, direction and rotation are disabled.
    const bool stars = config.StarBox->Checked();
    const bool moving = stars && !config.FixedBox->Checked();
    EXPECT_EQ(config.StarBar->Enabled(), stars);
    EXPECT_EQ(config.Label9->Enabled(), stars);
    EXPECT_EQ(config.FixedBox->Enabled(), stars);
    EXPECT_EQ(config.SpeedBar->Enabled(), moving);
    EXPECT_EQ(config.Label8->Enabled(), moving);
    EXPECT_EQ(config.BackBox->Enabled(), moving);
    EXPECT_EQ(config.RotBox->Enabled(), moving);
}

} // namespace options_test
