#pragma once
// The dialog's controls that hold the settings: where the bars and boxes are laid out, and
// where each setting's value lives, derived from those rows.

#include "options/Conf.h"

#include <array>
#include <cstddef>

namespace options::controls {

// Horizontal scroll bars, 121 x 17, with the range of their setting, at its factory value.
struct BarRow {
    platform::ScrollBar* TConfig::*Member;
    Control Setting;
    int Left, Top, Step;
};
// clang-format off
inline constexpr BarRow kBars[]{
    {&TConfig::XBar,     Control::XBar,     176, 160,  1},
    {&TConfig::YBar,     Control::YBar,     176, 184,  1},
    {&TConfig::ZBar,     Control::ZBar,     176, 208,  1},
    {&TConfig::StarBar,  Control::StarBar,  224, 248, 10},
    {&TConfig::SpeedBar, Control::SpeedBar, 224, 272,  1},
};
// clang-format on

// Check boxes, 17 high, checked as laid out: loading the settings then toggles the ones whose
// setting differs, and those toggles set the enabling.
struct BoxRow {
    platform::CheckBox* TConfig::*Member;
    Control Setting;
    const char* Text;
    int Left, Top, Width;
    bool Checked;
};
inline constexpr BoxRow kBoxes[]{
    {&TConfig::StarBox, Control::StarBox, "Enabled", 32, 248, 73, true},
    {&TConfig::BackBox, Control::BackBox, "Backwards", 32, 272, 97, false},
    {&TConfig::FixedBox, Control::FixedBox, "Fixed Position", 32, 296, 113, false},
};

// Where each control's value lives in the dialog, in the order of Control; exactly one of the
// three is set.
struct Holder {
    platform::ScrollBar* TConfig::*Bar = nullptr;
    platform::CheckBox* TConfig::*Box = nullptr;
    platform::ComboBox* TConfig::*List = nullptr;
};

inline constexpr std::array<Holder, kSettings.size()> kHolders = [] {
    std::array<Holder, kSettings.size()> holders{};
    for (const BarRow& row : kBars) {
        holders[static_cast<std::size_t>(row.Setting)].Bar = row.Member;
    }
    for (const BoxRow& row : kBoxes) {
        holders[static_cast<std::size_t>(row.Setting)].Box = row.Member;
    }
    holders[static_cast<std::size_t>(Control::RotBox)].List = &TConfig::RotBox;
    return holders;
}();

constexpr bool EachSettingHeldOnce() {
    for (const Holder& holder : kHolders) {
        if ((holder.Bar != nullptr) + (holder.Box != nullptr) + (holder.List != nullptr) != 1) {
            return false;
        }
    }
    return true;
}
static_assert(EachSettingHeldOnce(), "every setting has exactly one control");

} // namespace options::controls
