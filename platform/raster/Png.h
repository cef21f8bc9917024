#pragma once
// A canvas as a PNG file's bytes: 8-bit RGB, no alpha, rows unfiltered and deflated by zlib at
// its default level. The same zlib gives the same bytes on every system.

#include "platform/raster/Canvas.h"

#include <optional>
#include <string>

namespace platform {

// The PNG of the canvas's pixels; nullopt for an empty canvas, one of over 2 GB of rows, or
// when zlib fails (out of memory).
std::optional<std::string> EncodePng(const Canvas& canvas);

} // namespace platform
