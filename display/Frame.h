#pragma once
// Frame composition: the off-screen image cleared, the stars, the facelets back to front, and
// the image copied into the middle of the saver window.

#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"
#include "platform/rtl/Rect16.h"

#include <cstdint>

namespace display {

class TForm1;

// Where the latest frame's off-screen image went, in client coordinates; all zero at start.
extern platform::Rect16 CubeRect;

// Paints the control's client rectangle (0, 0, width, height) on canvas, clipped.
void FillCanvas(platform::Canvas& canvas, platform::Colour colour, int controlWidth,
                int controlHeight);

void RenderFrame(TForm1& form);
void CopyCubeRect(TForm1& form);
// The cube as it stands, drawn into the off-screen image and copied into the window, with no
// stars and no step of the animation: what a window shows before its first tick, or right
// after a new size. The cube's model, its drawing order and CubeRect stay as they were, so the
// next tick draws what it would have drawn without it.
void RenderStill(TForm1& form);

} // namespace display
