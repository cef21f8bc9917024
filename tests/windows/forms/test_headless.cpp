// The headless renderer's use of a form: made, given a client size, drawn into and presented
// without ever being shown, with or without a desktop. Nothing shows, nothing fails, and the
// form's image holds what was drawn.
#include "platform/forms/Cursor.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScreenCovers.h"
#include "platform/forms/win32/NativeWindow.h"
#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(Headless, AFormThatNeverShowsDrawsNothingAndKeepsItsImage) {
    platform::SetFixedCursorPos({3, 4});
    EXPECT_EQ(platform::GetCursorPos().X, 3);
    EXPECT_EQ(platform::GetCursorPos().Y, 4);
    platform::Form form;
    form.SetClientSize(1920, 1080);
    EXPECT_EQ(form.ClientWidth(), 1920);
    EXPECT_EQ(form.ClientHeight(), 1080);
    platform::CoverOtherScreens(form);
    platform::Canvas source(241, 233);
    source.SetBrushColour(0x00123456);
    source.FillRect(10, 10, 50, 40);
    form.FillWindow(platform::kBlack);
    form.CopyToWindow(839, 423, source, 0, 0, source.Width(), source.Height());
    form.SetWindowPixel(5, 6, 0x00FFFFFF);
    form.Present();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.WindowPixel(849, 433), 0x00123456u);
    EXPECT_EQ(form.WindowPixel(5, 6), 0x00FFFFFFu);
    EXPECT_EQ(form.WindowPixel(0, 0), platform::kBlack);
    platform::RemoveCovers();
    platform::ClearFixedCursorPos();
    std::printf("window handle %s\n", platform::HandleOf(form) != nullptr ? "made" : "none");
}

} // namespace
