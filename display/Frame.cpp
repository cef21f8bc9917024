#include "display/Frame.h"

#include "cube/Geometry.h"
#include "display/Facelet.h"
#include "display/Main.h"
#include "display/SaverSettings.h"
#include "display/Stars.h"

namespace display {

platform::Rect16 CubeRect{0, 0, 0, 0};

void FillCanvas(platform::Canvas& canvas, platform::Colour colour, int controlWidth,
                int controlHeight) {
    canvas.SetBrushColour(colour);
    canvas.FillRect(0, 0, controlWidth, controlHeight);
}

void RenderFrame(TForm1& form) {
    FillCanvas(form.VScrn, platform::kBlack, form.ClientWidth(), form.ClientHeight());
    if (Settings->StarsEnabled()) {
        MoveStars();
        DrawStars();
    }
    cube::SortDrawList();
    for (cube::Facelet* facelet : cube::DrawList) {
        DrawFacelet(*facelet, form.VScrn, 50);
    }
    CopyCubeRect(form);
    form.Present();
}

void CopyCubeRect(TForm1& form) {
    const int vw = form.VScrn.Width();
    const int vh = form.VScrn.Height();
    const ScreenPoint client = form.ClientCentre();
    const ScreenPoint image = CentreOf(form.VScrn);
    CubeRect.Left = static_cast<std::int16_t>(client.X - image.X);
    CubeRect.Top = static_cast<std::int16_t>(client.Y - image.Y);
    CubeRect.Right = static_cast<std::int16_t>(client.X + vw - image.X);
    CubeRect.Bottom = static_cast<std::int16_t>(client.Y + vh - image.Y);
    form.CopyToWindow(CubeRect.Left, CubeRect.Top, form.VScrn, 0, 0, vw, vh);
}

} // namespace display
