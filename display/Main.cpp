#include "display/Main.h"

#include "cube/Geometry.h"
#include "cube/Projection.h"
#include "cube/Turns.h"
#include "display/Facelet.h"
#include "display/Frame.h"
#include "display/SaverSettings.h"
#include "display/StarRoutines.h"
#include "platform/forms/Application.h"
#include "platform/forms/Cursor.h"
#include "platform/forms/ScreenCovers.h"

#include <cstdlib>

namespace display {

CubeAngleSet CubeAngles{0, 0, 0};
std::int16_t TurnPhase = 0;
std::int16_t MoveIndex = 0;
cube::ScreenPoint StartCursorPos{0, 0};

TForm1* Form1 = nullptr;

namespace {

// Where the pointer is now: the start of the 5-pixel rule.
void TakeStartCursorPos() {
    const platform::CursorPoint cursor = platform::GetCursorPos();
    StartCursorPos = {static_cast<std::int16_t>(cursor.X), static_cast<std::int16_t>(cursor.Y)};
}

} // namespace

void InitSaverModel() {
    TakeStartCursorPos();
    MoveIndex = 0;
    ProjScale = 1.0;
    EyePoint = {0.0, 0.0, -256.0};
    TurnPhase = 0;
    cube::BuildCubeGeometry();
    cube::BuildRingTables();
    cube::SetFaceColours();
    cube::BuildColourRamp();
    cube::FillDrawList();
    for (cube::CubeFace& face : cube::Faces) {
        for (cube::Facelet& facelet : face.Facelets) {
            cube::FaceletCentroid(facelet);
        }
    }
}

void UpdateScreenCentre() {
    ScreenCentre = Form1->ClientCentre();
}

cube::ScreenPoint TForm1::ClientCentre() const {
    return CentreOf(static_cast<std::int16_t>(ClientWidth()),
                    static_cast<std::int16_t>(ClientHeight()));
}

TForm1::TForm1() : VScrn(kVScrnWidth, kVScrnHeight) {
    SetStyle(platform::BorderStyle::None, platform::FormStyle::StayOnTop);
    SetCaption("Form1");
    InitClientSize(kDesignClientWidth, kDesignClientHeight);

    Timer1 = std::make_unique<platform::Timer>();
    Timer1->SetInterval(kTimer1Interval);
    Timer1->OnTimer = [this] { Timer1Timer(); };
}

void TForm1::FormCreate() {
    InitSaverModel();
    CubeCentre = CentreOf(VScrn);
    cube::BuildTrigTable();
    UpdateScreenCentre();
}

void TForm1::FormShow() {
    CubeCentre = CentreOf(VScrn);
    Timer1->SetInterval(kTimer1Interval);
    Timer1->SetEnabled(true);
    // In a daemon's window the daemon owns input, the cursor and the other screens.
    if (!Hosted()) {
        platform::SetMessageFilter(
            [this](platform::Message& msg, bool& handled) { AppMessage(msg, handled); });
        platform::ShowCursor(false);
        // Its monitor unplugged or moved, the window goes to the primary one (or the first).
        // The pointer moved by a change of the monitors is no move of the user's.
        platform::CoverOtherScreens(
            *this,
            [this] {
                if (Visible() && !Closed()) {
                    ShowMaximized();
                    platform::SaverMovedTo(*this);
                }
            },
            TakeStartCursorPos);
    }
    CreateStars();
    RenderStill(*this); // the cube at once, not a tick after the window shows
}

void TForm1::FormHide() {
    if (platform::MessageFilterInstalled()) {
        platform::SetMessageFilter({});
    }
    Timer1->SetEnabled(false);
    if (!Hosted()) {
        platform::RemoveCovers();
        platform::ShowCursor(true);
    }
}

void TForm1::FormActivate() {
    Maximize();
}

void TForm1::FormResize() {
    CubeCentre = CentreOf(VScrn);
    UpdateScreenCentre();
    FillCanvas(VScrn, platform::kBlack, ClientWidth(), ClientHeight());
    FillWindow(platform::kBlack);
    RenderStill(*this); // the cube in its new place at once
}

void TForm1::FormPaint() {
    // The form repaints the window from what it shows: black, the cube's image, the stars.
}

void TForm1::FormMouseMove() {}

void TForm1::FormClose() {
    // The close may come from the filter while ticks and further input are still queued:
    // stop both first, so nothing reaches the released stars or closes twice.
    Timer1->SetEnabled(false);
    platform::SetMessageFilter({});
    platform::RemoveCovers();
    FreeStars();
}

void TForm1::Timer1Timer() {
    CubeAngles.X = cube::AdvanceAngle(CubeAngles.X, Settings->XSpeed());
    CubeAngles.Y = cube::AdvanceAngle(CubeAngles.Y, Settings->YSpeed());
    CubeAngles.Z = cube::AdvanceAngle(CubeAngles.Z, Settings->ZSpeed());
    cube::BeginLayerStep(TurnPhase, MoveIndex);
    cube::RotateCube(CubeAngles.X, CubeAngles.Y, CubeAngles.Z);
    RenderFrame(*this);
    cube::UnspinCube(CubeAngles.X, CubeAngles.Y, CubeAngles.Z);
    cube::EndLayerStep(TurnPhase, MoveIndex);
}

void TForm1::AppMessage(platform::Message& msg, bool& /*handled*/) {
    bool ends = false;
    switch (msg.Code) {
    case platform::WM_MOUSEMOVE:
        // The cursor's screen position, like the start position: the window's own
        // coordinates would differ from it on a screen away from the desktop's left edge.
        ends = std::abs(static_cast<std::int32_t>(msg.Pt.X) -
                        static_cast<std::int32_t>(StartCursorPos.X)) > 5;
        break;
    case platform::WM_KEYDOWN:
    case platform::WM_KEYUP:
    case platform::WM_SYSKEYDOWN:
    case platform::WM_SYSKEYUP:
    case platform::WM_ACTIVATE:
    case platform::WM_NCACTIVATE:
    case platform::WM_ACTIVATEAPP:
    case platform::WM_LBUTTONDOWN:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_MBUTTONDOWN:
        ends = true;
        break;
    default:
        break;
    }
    if (ends) {
        Close();
    }
}

} // namespace display
