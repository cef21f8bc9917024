// The nine settings between the dialog's controls and the settings file.
#include "options/Conf.h"

#include "platform/IniFile.h"
#include "platform/Numbers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QScrollBar>
#include <QStandardPaths>

namespace options {

namespace {
std::string SettingsFileOverride; // empty: the usual place
} // namespace

std::string SettingsFilePath() {
    if (!SettingsFileOverride.empty()) {
        return SettingsFileOverride;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString name = QString::fromLatin1(kSettingsFileName);
    return QFile::encodeName(folder.isEmpty() ? name : folder + QLatin1Char('/') + name)
        .toStdString();
}

void SetSettingsFilePath(const std::string& path) {
    SettingsFileOverride = path;
}

namespace {

// The control takes the low 16 bits of the number read; scroll bars clamp it into range.
void LoadPosition(const platform::IniFile& ini, const char* section, const char* key,
                  std::int32_t defaultValue, QScrollBar* bar) {
    bar->setValue(platform::Low16(ini.ReadInteger(section, key, defaultValue)));
}

} // namespace

void TConfig::LoadConfig() {
    const platform::IniFile ini(SettingsFilePath());
    LoadPosition(ini, "Orlix", "X", 1, XBar);
    LoadPosition(ini, "Orlix", "Y", 1, YBar);
    LoadPosition(ini, "Orlix", "Z", 1, ZBar);
    LoadPosition(ini, "Stars", "StarSpeed", 1, SpeedBar);
    LoadPosition(ini, "Stars", "Amount", 500, StarBar);
    StarBox->setChecked(ini.ReadBool("Stars", "Enabled", false));
    FixedBox->setChecked(ini.ReadBool("Stars", "Fixed", false));
    BackBox->setChecked(ini.ReadBool("Stars", "Backwards", false));
    // An index outside the three items selects nothing.
    RotBox->setCurrentIndex(platform::Low16(ini.ReadInteger("Stars", "Rotation", 0)));
}

void TConfig::SaveConfig() {
    platform::IniFile ini(SettingsFilePath());
    ini.WriteInteger("Orlix", "X", XBar->value());
    ini.WriteInteger("Orlix", "Y", YBar->value());
    ini.WriteInteger("Orlix", "Z", ZBar->value());
    ini.WriteInteger("Stars", "StarSpeed", SpeedBar->value());
    ini.WriteInteger("Stars", "Amount", StarBar->value());
    ini.WriteBool("Stars", "Enabled", StarBox->isChecked());
    ini.WriteBool("Stars", "Fixed", FixedBox->isChecked());
    ini.WriteBool("Stars", "Backwards", BackBox->isChecked());
    ini.WriteInteger("Stars", "Rotation", RotBox->currentIndex());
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
