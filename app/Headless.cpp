/*
 * Calls the shared saver form's handlers directly in place of a message loop, so StartHeadless,
 * TickSaver and StopHeadless belong in that order.
 */
#include "app/Headless.h"

#include "display/Main.h"

namespace app {

void StartHeadless(int width, int height) {
    display::TForm1& form = *display::Form1;
    form.SetClientSize(width, height);
    form.FormShow();
    form.Timer1->SetEnabled(false); // the ticks are the caller's to drive
}

void TickSaver(long long count) {
    for (long long tick = 0; tick < count; ++tick) {
        display::Form1->Timer1Timer();
    }
}

void StopHeadless() {
    display::Form1->FormClose();
    display::Form1->FormHide();
}

} // namespace app
