#pragma once
// One key read or written through the many-key calls the product uses, for tests that look
// at a single value.

#include "platform/profile/IniFile.h"
#include "platform/profile/IniText.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace testsupport {

inline std::optional<std::string> ReadKey(const std::string& path, std::string_view section,
                                          std::string_view key) {
    platform::ProfileEntry entry{platform::TrimmedName(section), platform::TrimmedName(key),
                                 std::nullopt};
    platform::ReadProfileStrings(path, {&entry, 1});
    return std::move(entry.value);
}

inline bool WriteKey(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view value) {
    const platform::ProfileSetting setting{section, key, value};
    return platform::WriteProfileStrings(path, {&setting, 1});
}

} // namespace testsupport
