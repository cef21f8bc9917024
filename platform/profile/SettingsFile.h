#pragma once
// The settings file on the disk, the part that differs between systems: reading it whole up
// to the size limit, and replacing it with its updated text (IniFile.h has the rules).

#include "platform/profile/IniFile.h"

#include <optional>
#include <span>
#include <string>

namespace platform {

enum class ReadResult { Ok, Missing, Failed, TooLong };

// The regular file at path, up to kProfileSizeLimit bytes: TooLong (text holding the first
// kProfileSizeLimit bytes) when there is more; Missing when nothing is there; Failed when it
// is no regular file or cannot be read.
ReadResult ReadSettingsText(const std::string& path, std::string& text);

// The file's bytes with every setting applied in order, in the file's encoding; nullopt when
// the result would be longer than kProfileSizeLimit bytes, and so no longer read whole, nor
// written again, or when a name or value cannot be stored in that encoding.
std::optional<std::string> UpdatedSettingsText(const std::string& text,
                                               std::span<const ProfileSetting> settings);

// Applies the settings (storable, at least one) to the file at path with one replace, making
// the file and its folders as needed. False when the write failed; the file is then as it was.
bool WriteSettingsInPlace(const std::string& path, std::span<const ProfileSetting> settings);

} // namespace platform
