// The nine settings between the dialog's controls and the settings file.
#include "options/Conf.h"
#include "options/SettingControls.h"

#include "platform/forms/Application.h"
#include "platform/profile/IniFile.h"
#include "platform/profile/UserFolder.h"

#include <array>
#include <string>

namespace options {

namespace {

std::string SettingsFileOverride; // empty: the usual place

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
    return platform::UserSettingsFile(kSettingsFileName);
}

void SetSettingsFilePath(const std::string& path) {
    SettingsFileOverride = path;
}

namespace {

const controls::Holder& HolderOf(Control control) {
    return controls::kHolders[static_cast<std::size_t>(control)];
}

} // namespace

std::int32_t TConfig::ControlValue(Control control) const {
    const controls::Holder& holder = HolderOf(control);
    if (holder.Bar != nullptr) {
        return (this->*holder.Bar)->Position();
    }
    if (holder.Box != nullptr) {
        return (this->*holder.Box)->Checked() ? 1 : 0;
    }
    return (this->*holder.List)->ItemIndex();
}

void TConfig::SetControlValue(Control control, std::int32_t value) {
    const controls::Holder& holder = HolderOf(control);
    if (holder.Bar != nullptr) {
        (this->*holder.Bar)->SetPosition(value); // the scroll bar clamps into its range
    } else if (holder.Box != nullptr) {
        (this->*holder.Box)->SetChecked(value != 0);
    } else {
        (this->*holder.List)->SetItemIndex(value); // outside the items: nothing selected
    }
}

void TConfig::LoadConfig() {
    // One read of the file for all nine, then the controls in their order.
    std::array<platform::ProfileEntry, kSettings.size()> values;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        values[i] = {kSettings[i].Section, kSettings[i].Key, {}};
    }
    platform::IniFile(SettingsFilePath()).ReadValues(values);
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        // A number too large for 32 bits counts as the largest of its sign, so that it is
        // clamped as any out-of-range number is.
        SetControlValue(kSettings[i].Holder, platform::StrToIntClamped(values[i].value.value_or(""),
                                                                       kSettings[i].Default));
    }
}

void TConfig::SaveConfig() {
    platform::IniFile ini = SettingsFileForSaving();
    // All nine with one replace of the file: a save that fails leaves none of them written.
    std::array<std::string, kSettings.size()> texts;
    std::array<platform::ProfileSetting, kSettings.size()> settings;
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        texts[i] = std::to_string(ControlValue(kSettings[i].Holder));
        settings[i] = {kSettings[i].Section, kSettings[i].Key, texts[i]};
    }
    ini.WriteValues(settings);
}

void TConfig::DefaultBtnClick() {
    for (const SettingRow& row : kSettings) {
        SetControlValue(row.Holder, row.Default);
    }
}

} // namespace options
