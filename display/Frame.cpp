/*
 * Composes a picture of the cube in the form's off-screen canvas and centres it on the window.
 * Both renderers clear, draw, copy and then present. RenderFrame expects a model its caller has
 * already rotated, while RenderStill rotates it itself and restores what drawing changed.
 */
#include "display/Frame.h"

#include "cube/Geometry.h"
#include "display/Facelet.h"
#include "display/Main.h"
#include "display/SaverSettings.h"
#include "display/StarRoutines.h"

namespace display {

platform::Rect16 CubeRect{0, 0, 0, 0};

void FillCanvas(platform::Canvas& canvas, platform::Colour colour, int controlWidth,
                int controlHeight) {
    canvas.SetBrushColour(colour);
    canvas.FillRect(0, 0, controlWidth, controlHeight);
}

namespace {

void DrawCube(TForm1& form) {
    cube::SortDrawList();
    for (cube::Facelet* facelet : cube::DrawList) {
        // A 20 x 20 facelet has facing value 400 cos(theta), so 50 drops those tilted beyond about
        // 83 degrees.
        DrawFacelet(*facelet, form.VScrn, 50);
    }
}

} // namespace

void RenderFrame(TForm1& form) {
    FillCanvas(form.VScrn, platform::kBlack, form.ClientWidth(), form.ClientHeight());
    if (Settings->StarsEnabled()) {
        MoveStars();
        DrawStars();
    }
    DrawCube(form);
    CopyCubeRect(form);
    form.Present();
}

void RenderStill(TForm1& form) {
    // Turning the cube there and back is not exact in floating point: the model is put back
    // as it was instead.
    const auto faces = cube::Faces;
    const auto drawList = cube::DrawList;
    const platform::Rect16 cubeRect = CubeRect;
    FillCanvas(form.VScrn, platform::kBlack, form.ClientWidth(), form.ClientHeight());
    cube::RotateCube(CubeAngles.X, CubeAngles.Y, CubeAngles.Z);
    DrawCube(form);
    CopyCubeRect(form);
    // Assigned in place, so the facelet pointers in DrawList stay valid.
    cube::Faces = faces;
    cube::DrawList = drawList;
    CubeRect = cubeRect;
    form.Present();
}

void CopyCubeRect(TForm1& form) {
    const int vw = form.VScrn.Width();
    const int vh = form.VScrn.Height();
    const ScreenPoint client = form.ClientCentre();
    const ScreenPoint image = CentreOf(form.VScrn);
    // The rounded half is subtracted on both sides, so odd sizes stay whole: client centre 960 and
    // width 241 (half 120) give 840 to 1081.
    CubeRect.Left = static_cast<std::int16_t>(client.X - image.X);
    CubeRect.Top = static_cast<std::int16_t>(client.Y - image.Y);
    CubeRect.Right = static_cast<std::int16_t>(client.X + vw - image.X);
    CubeRect.Bottom = static_cast<std::int16_t>(client.Y + vh - image.Y);
    form.CopyToWindow(CubeRect.Left, CubeRect.Top, form.VScrn, 0, 0, vw, vh);
}

} // namespace display
