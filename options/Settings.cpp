// The nine settings between the dialog's controls and the settings file.
#include "options/Conf.h"

#include "platform/Application.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>

#include <array>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace options {

namespace {

std::string SettingsFileOverride; // empty: the usual place

// A folder from the environment, as the bytes it holds; only an absolute one counts.
const char* AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// HOME, else the user database's home folder: daemons may start us without HOME. Only an
// absolute folder counts; empty when there is none.
std::string HomeFolder() {
    if (const char* home = AbsoluteFromEnvironment("HOME")) {
        return home;
    }
    const passwd* user = ::getpwuid(::getuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

// XDG_CONFIG_HOME when absolute (the XDG rules ignore a relative one), else ~/.config.
std::string ConfigFolder() {
    if (const char* config = AbsoluteFromEnvironment("XDG_CONFIG_HOME")) {
        return config;
    }
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.config";
}

// The settings file to save into; raises the usual write error when there is none.
platform::IniFile SettingsFileForSaving() {
    const std::string path = SettingsFilePath();
    if (path.empty()) {
        throw platform::EError(std::string("Unable to write to ") + kSettingsFileName);
    }
    return platform::IniFile(path);
}

} // namespace

std::string SettingsFilePath() {
    if (!SettingsFileOverride.empty()) {
        return SettingsFileOverride;
    }
    // Without a configuration folder there is no file: never one in the current folder.
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/" + kSettingsFileName;
}

void SetSettingsFilePath(const std::string& path) {
    SettingsFileOverride = path;
}

namespace {

// The nine keys in the order they are loaded and saved.
enum Key { X, Y, Z, StarSpeed, Amount, Enabled, Fixed, Backwards, Rotation, KeyCount };

std::array<platform::ProfileEntry, KeyCount> Entries() {
    return {{{"Orlix", "X", {}},
             {"Orlix", "Y", {}},
             {"Orlix", "Z", {}},
             {"Stars", "StarSpeed", {}},
             {"Stars", "Amount", {}},
             {"Stars", "Enabled", {}},
             {"Stars", "Fixed", {}},
             {"Stars", "Backwards", {}},
             {"Stars", "Rotation", {}}}};
}

// A number too large for 32 bits counts as the largest of its sign, so that it is clamped as
// any out-of-range number is.
std::int32_t Number(const platform::ProfileEntry& entry, std::int32_t defaultValue) {
    return platform::StrToIntClamped(entry.value.value_or(""), defaultValue);
}

// The scroll bar clamps the whole number into its range.
void LoadPosition(const platform::ProfileEntry& entry, std::int32_t defaultValue, QScrollBar* bar) {
    bar->setValue(Number(entry, defaultValue));
}

} // namespace

void TConfig::LoadConfig() {
    // One read of the file for all nine, then the controls in their order.
    std::array<platform::ProfileEntry, KeyCount> values = Entries();
    platform::IniFile(SettingsFilePath()).ReadValues(values);
    LoadPosition(values[X], 1, XBar);
    LoadPosition(values[Y], 1, YBar);
    LoadPosition(values[Z], 1, ZBar);
    LoadPosition(values[StarSpeed], 1, SpeedBar);
    LoadPosition(values[Amount], 500, StarBar);
    StarBox->setChecked(Number(values[Enabled], 0) != 0);
    FixedBox->setChecked(Number(values[Fixed], 0) != 0);
    BackBox->setChecked(Number(values[Backwards], 0) != 0);
    // An index outside the three items selects nothing.
    RotBox->setCurrentIndex(Number(values[Rotation], 0));
}

void TConfig::SaveConfig() {
    platform::IniFile ini = SettingsFileForSaving();
    const std::array<platform::ProfileEntry, KeyCount> keys = Entries();
    const std::array<std::int32_t, KeyCount> values = {XBar->value(),
                                                       YBar->value(),
                                                       ZBar->value(),
                                                       SpeedBar->value(),
                                                       StarBar->value(),
                                                       StarBox->isChecked() ? 1 : 0,
                                                       FixedBox->isChecked() ? 1 : 0,
                                                       BackBox->isChecked() ? 1 : 0,
                                                       RotBox->currentIndex()};
    // All nine with one replace of the file: a save that fails leaves none of them written.
    std::array<std::string, KeyCount> texts;
    std::array<platform::ProfileSetting, KeyCount> settings;
    for (std::size_t i = 0; i < KeyCount; ++i) {
        texts[i] = std::to_string(values[i]);
        settings[i] = {keys[i].section, keys[i].key, texts[i]};
    }
    ini.WriteValues(settings);
}

void TConfig::DefaultBtnClick() {
    XBar->setValue(1);
    YBar->setValue(1);
    ZBar->setValue(1);
    SpeedBar->setValue(1);
    StarBar->setValue(500);
    RotBox->setCurrentIndex(0);
    StarBox->setChecked(false);
    FixedBox->setChecked(false);
    BackBox->setChecked(false);
}

} // namespace options
