#pragma once
// The old "System" font, 13 pixels high: DejaVu Sans without anti-aliasing and without hinting
// (hinting thins the bold stems).

#include <QFont>

namespace platform {

inline constexpr int kSystemFontPixels = 13;

QFont SystemFont(bool bold = false);

} // namespace platform
