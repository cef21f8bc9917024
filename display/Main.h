#pragma once
// The saver window: full screen, borderless, always on top, black; its timer is the main loop.

#include "cube/Rotation.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageFilter.h"
#include "platform/forms/Timer.h"
#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"

#include <cstdint>
#include <memory>

namespace display {

struct CubeAngleSet {
    std::int16_t X;
    std::int16_t Y;
    std::int16_t Z;
};

// Animation state.
extern CubeAngleSet CubeAngles; // 0..359 each; zero at program start, never reset
extern std::int16_t TurnPhase;  // 1..90 while running
extern std::int16_t MoveIndex;  // 0..5
extern cube::ScreenPoint StartCursorPos;

inline constexpr int kVScrnWidth = 241;
inline constexpr int kVScrnHeight = 233;
inline constexpr int kDesignClientWidth = 428;
inline constexpr int kDesignClientHeight = 273;
inline constexpr int kTimer1Interval = 1; // milliseconds, as asked of the platform

void InitSaverModel();
void UpdateScreenCentre();

class TForm1 : public platform::Form {
public:
    TForm1();

    platform::Canvas VScrn; // the hidden image control, 241 x 233: the off-screen image
    std::unique_ptr<platform::Timer> Timer1;

    // Client size of the window (the screen's when maximised; the renderer's when headless).
    // ClientWidth(), ClientHeight(): from platform::Form.
    // SetWindowPixel(x, y, colour): one pixel of the window's canvas, presented with the tick.

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormActivate();
    void FormResize();
    void FormPaint();
    void FormMouseMove();
    void FormClose();
    void Timer1Timer();

    // The centre of the client area, as CentreOf takes it.
    cube::ScreenPoint ClientCentre() const;

    // The application's message filter while the saver runs.
    void AppMessage(platform::Message& msg, bool& handled);

protected:
    void OnShow() override { FormShow(); }
    void OnHide() override { FormHide(); }
    void OnActivate() override { FormActivate(); }
    void OnResize() override { FormResize(); }
    void OnPaint() override { FormPaint(); }
    void OnMouseMove() override { FormMouseMove(); }
    void OnClose() override { FormClose(); }
};

extern TForm1* Form1;

} // namespace display
