#pragma once
// The nine settings: where each lives in the settings file, its factory value, its range and
// the dialog's control that holds it. Loading, saving, the Default button, the dialog's scroll
// bars, a hosted run's overrides and the usage text all read them from here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace options {

// The dialog's control that holds a setting, in the order of kSettings.
enum class Control : std::size_t {
    XBar,
    YBar,
    ZBar,
    SpeedBar,
    StarBar,
    StarBox,
    FixedBox,
    BackBox,
    RotBox,
};

struct SettingRow {
    const char* Section;
    const char* Key;
    std::int32_t Default;
    // A scroll bar clamps into its range; a check box holds 0 or 1; the list's index outside
    // its range selects nothing.
    std::int32_t Minimum;
    std::int32_t Maximum;
    Control Holder;
};

// In the order the settings are loaded and saved.
// clang-format off
inline constexpr std::array<SettingRow, 9> kSettings{{
    {"Orlix", "X",         1, -10,  10, Control::XBar},
    {"Orlix", "Y",         1, -10,  10, Control::YBar},
    {"Orlix", "Z",         1, -10,  10, Control::ZBar},
    {"Stars", "StarSpeed", 1,   1,  10, Control::SpeedBar},
    {"Stars", "Amount",  500, 200, 999, Control::StarBar},
    {"Stars", "Enabled",   0,   0,   1, Control::StarBox},
    {"Stars", "Fixed",     0,   0,   1, Control::FixedBox},
    {"Stars", "Backwards", 0,   0,   1, Control::BackBox},
    {"Stars", "Rotation",  0,   0,   2, Control::RotBox},
}};
// clang-format on

// The row of the setting a control holds.
constexpr const SettingRow& SettingOf(Control control) {
    return kSettings[static_cast<std::size_t>(control)];
}

// A setting's range as "low..high".
inline std::string RangeText(Control control) {
    const SettingRow& row = SettingOf(control);
    return std::to_string(row.Minimum) + ".." + std::to_string(row.Maximum);
}

namespace detail {
constexpr bool EachRowAtItsControl() {
    for (std::size_t i = 0; i < kSettings.size(); ++i) {
        if (kSettings[i].Holder != static_cast<Control>(i)) {
            return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::EachRowAtItsControl(), "kSettings is in the order of Control");

} // namespace options
