#pragma once
// A canvas's pixels as a Qt image, without a copy: for presentation, the icon and the tests.

#include "platform/raster/Canvas.h"

#include <QImage>

namespace platform {

// A read-only view of the pixels (Format_RGB32), null for an empty canvas. It sees the
// canvas's later writes and must not outlive its pixels (a resize moves them); a write to the
// image copies it first. Keep a snapshot with ImageOf(canvas).copy().
QImage ImageOf(const Canvas& canvas);

// A writable view of the same pixels, for painting into the canvas with Qt: from then on they
// are unknown to the canvas (Canvas::WritableBits).
QImage WritableImageOf(Canvas& canvas);

} // namespace platform
