/*
 * Builds a fresh font on every call; the size is fixed in pixels, so screen DPI does not change
 * it.
 */
#include "platform/forms/qt/Font.h"

namespace platform {

QFont SystemFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(kSystemFontPixels);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace platform
