// The dialog's window on Windows: its size and layout as set, centred at each show, its keys
// (Escape, Tab, Enter), its close box, its focus, its owner, and the image control's frames.
#include "tests/windows/dialog/DialogTest.h"

#include "platform/raster/Canvas.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using dialogtest::Form;

// Under Wine with no window manager, each hide of a window that Wine leaves to the window
// manager waits 2 s for an answer that never comes. This program's windows are Wine's own
// there: set before the first window loads the display driver, which reads it.
const bool kUnmanagedUnderWine = [] {
    // Only Wine's ntdll exports this name, so on Windows itself the lambda returns false here and
    // the registry is left alone.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr) {
        return false;
    }
    // GetModuleFileNameW returns the length it wrote without the terminator, and the resize cuts
    // the buffer to that. Padding zeros left in would end the key below too early when it is read
    // as a C string.
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    // Wine looks up settings for a single program under its file name, so the folder is cut off:
    // C:\t\a.exe gives AppDefaults\a.exe\X11 Driver. Other programs of the user keep their own
    // setting.
    const std::wstring key = L"Software\\Wine\\AppDefaults\\" +
                             path.substr(path.find_last_of(L'\\') + 1) + L"\\X11 Driver";
    // The size is in bytes and takes in the terminator: two wchar_t, the letter and its zero.
    return RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, L"N",
                           2 * sizeof(wchar_t)) == ERROR_SUCCESS;
}();

// Base of all the fixtures here. A skip raised in SetUp keeps the test body from running, so the
// bodies may take it that windows can be made.
class DialogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dialogtest::HaveWindows()) {
            GTEST_SKIP() << "no windows without a display";
        }
    }
};

// ---- layout --------------------------------------------------------------------------------

// The options dialog's kinds of control at rectangles of its layout.
struct Placed {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to, so the table can be
    // constant while each test makes its controls in its own dialog.
    platform::Control* (*make)(platform::Dialog&);
    // In pixels of the dialog's client area; the last two are a size, not a right and bottom edge.
    int left, top, width, height;
};

// The rectangles fit the 361 by 385 client area the test sets: the lowered bevel ends at 8 + 345 =
// 353 and the button at 344 + 33 = 377, each 8 pixels short of the edge.
const Placed kLayout[]{
    {"LoweredBevel",
     [](platform::Dialog& d) -> platform::Control* {
         return new platform::Bevel(d, platform::BevelStyle::Lowered);
     },
     8, 8, 345, 137},
    {"RaisedBevel",
     [](platform::Dialog& d) -> platform::Control* {
         return new platform::Bevel(d, platform::BevelStyle::Raised);
     },
     8, 152, 17, 81},
    {"Label", [](platform::Dialog& d) -> platform::Control* { return new platform::Label(d); }, 16,
     32, 209, 16},
    {"ScrollBar",
     [](platform::Dialog& d) -> platform::Control* { return new platform::ScrollBar(d); }, 176, 160,
     121, 17},
    {"CheckBox",
     [](platform::Dialog& d) -> platform::Control* { return new platform::CheckBox(d); }, 32, 296,
     113, 17},
    {"ComboBox",
     [](platform::Dialog& d) -> platform::Control* {
         // The items go in before the test sets the bounds, so the height of 24 is checked on a
         // list that is already filled.
         auto* list = new platform::ComboBox(d);
         for (const char* item : {"No Rotation", "Rotate Left", "Rotate Right"}) {
             list->AddItem(item);
         }
         return list;
     },
     224, 296, 121, 24},
    {"Button", [](platform::Dialog& d) -> platform::Control* { return new platform::Button(d); },
     136, 344, 89, 33},
};

TEST_F(DialogWindow, TheClientAreaAndEveryControlsRectangleAreExactlyTheBoundsSet) {
    platform::Dialog dialog;
    dialog.SetClientSize(361, 385);
    // Static, so the canvas is still there when the dialog and its image are destroyed at the end
    // of the test.
    static const platform::Canvas picture(105, 105);
    auto* image = new platform::Image(dialog, picture);
    image->SetBounds(232, 24, 105, 105);
    // The image is entered by hand because its constructor also takes a canvas, which make has no
    // parameter for. Its null make is never called: the loop below runs over kLayout alone.
    std::vector<std::pair<Placed, platform::Control*>> controls{
        {Placed{"Image", nullptr, 232, 24, 105, 105}, image}};
    for (const Placed& placed : kLayout) {
        platform::Control* control = placed.make(dialog);
        control->SetBounds(placed.left, placed.top, placed.width, placed.height);
        controls.emplace_back(placed, control);
    }
    dialog.Show();
    dialogtest::Pump(100);
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    GetClientRect(platform::HandleOf(dialog), &client);
    EXPECT_EQ(client.right, 361);
    EXPECT_EQ(client.bottom, 385);
    EXPECT_EQ(dialog.ClientWidth(), 361);
    EXPECT_EQ(dialog.ClientHeight(), 385);
    for (const auto& [placed, control] : controls) {
        // Each rectangle is checked twice, as the window has it and as the control reports it, so
        // the two cannot drift apart unseen.
        const RECT shown = dialogtest::ClientRectOf(platform::HandleOf(*control));
        EXPECT_EQ(shown.left, placed.left) << placed.name;
        EXPECT_EQ(shown.top, placed.top) << placed.name;
        EXPECT_EQ(shown.right - shown.left, placed.width) << placed.name;
        EXPECT_EQ(shown.bottom - shown.top, placed.height) << placed.name;
        EXPECT_EQ(control->Width(), placed.width) << placed.name;
        EXPECT_EQ(control->Height(), placed.height) << placed.name;
    }
}

TEST_F(DialogWindow, AListKeepsItsClosedHeightAsItemsComeAndItsOpenListShowsThemAll) {
    Form form;
    // Added to the items the form starts with, which makes the five counted below.
    for (const char* item : {"Three", "Four"}) {
        form.List->AddItem(item);
    }
    dialogtest::ShowActive(form);
    HWND list = platform::HandleOf(*form.List);
    const RECT closed = dialogtest::ClientRectOf(list);
    EXPECT_EQ(closed.bottom - closed.top, 24);
    EXPECT_EQ(closed.right - closed.left, 90);
    // Opened by message rather than by a click, so the result does not hang on where the mouse is.
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    dialogtest::Pump(100);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // The open list is a window of its own, not part of the combo box's rectangle, and this call
    // gives its handle. cbSize must be set first or the call fails, and without the handle there
    // is nothing to measure.
    ASSERT_TRUE(GetComboBoxInfo(list, &info));
    RECT items{};
    GetClientRect(info.hwndList, &items);
    // At least 80 pixels; a taller list passes too, since only a cut-off item would matter.
    EXPECT_GE(items.bottom, 5 * 16); // all five, 16 pixels each
    EXPECT_EQ(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0), 16);
    SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
}

// ---- keys and the close box ----------------------------------------------------------------

struct FocusCase {
    const char* name;
    // Picks the control out of a form given later, as each test builds its own Form and the table
    // exists before any of them.
    platform::Control* (*control)(Form&);
};

// The Cancel button is no case here: the test disables it, and a disabled window cannot hold the
// keyboard focus.
const FocusCase kFocusCases[]{
    {"ScrollBar", [](Form& f) -> platform::Control* { return f.Bar; }},
    {"CheckBox", [](Form& f) -> platform::Control* { return f.Box; }},
    {"ComboBox", [](Form& f) -> platform::Control* { return f.List; }},
    {"Button", [](Form& f) -> platform::Control* { return f.Ok; }},
};

class DialogKeys : public DialogWindow, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(DialogKeys, EscapeRunsTheCancelButtonsHandlerAlsoWhenItIsDisabled) {
    Form form;
    dialogtest::ShowActive(form);
    platform::Control* focused = GetParam().control(form);
    focused->SetFocus();
    ASSERT_TRUE(focused->Focused());
    // Disabled only after the focus is known to be elsewhere, so the key still goes to the control
    // under test.
    form.Cancel->SetEnabled(false); // Escape leaves all the same
    dialogtest::PressKey(VK_ESCAPE);
    EXPECT_EQ(form.Cancels, 1);
    EXPECT_TRUE(form.Visible()); // the handler decides what Cancel does
    EXPECT_EQ(form.Closes, 0);
    EXPECT_EQ(form.Oks, 0);
}

// The case's name becomes the end of the test's name, where GoogleTest takes only letters, digits
// and underscores and wants no name twice. A new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Cases, DialogKeys, ::testing::ValuesIn(kFocusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases come from controlrules: each picks the control to focus and says how often the Ok,
// Cancel and Default handlers must have run after one Enter.
class DialogEnter : public DialogWindow,
                    public ::testing::WithParamInterface<controlrules::EnterCase> {};

TEST_P(DialogEnter, PressesTheFocusedPushButtonAndNothingElse) {
    Form form;
    dialogtest::ShowActive(form);
    platform::Control* focused = GetParam().focused(form);
    focused->SetFocus();
    // Stops here if the focus did not arrive, as the counts below would then speak of some other
    // control.
    ASSERT_TRUE(focused->Focused());
    dialogtest::PressKey(VK_RETURN);
    EXPECT_EQ(form.Oks, GetParam().oks);
    EXPECT_EQ(form.Cancels, GetParam().cancels);
    EXPECT_EQ(form.Defaults, GetParam().defaults);
    EXPECT_EQ(form.Clicks + form.Changes, 0);
    EXPECT_TRUE(form.Visible()); // the handlers decide what a button does
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogEnter, ::testing::ValuesIn(controlrules::kEnterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogWindow, EscapeOnAnOpenListClosesTheListAlone) {
    Form form;
    dialogtest::ShowActive(form);
    form.List->SetFocus();
    HWND list = platform::HandleOf(*form.List);
    SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
    dialogtest::Pump(100);
    // Without an open list the first Escape would be the dialog's own and the test would show
    // nothing.
    ASSERT_TRUE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
    dialogtest::PressKey(VK_DOWN); // a pick, then taken back
    dialogtest::PressKey(VK_ESCAPE);
    EXPECT_FALSE(SendMessageW(list, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(form.Cancels, 0);
    // The selection the program reads is the one the list shows.
    EXPECT_EQ(form.List->ItemIndex(), SendMessageW(list, CB_GETCURSEL, 0, 0));
    // With the list closed, the same key from the same control now reaches the dialog and runs the
    // Cancel handler once.
    dialogtest::PressKey(VK_ESCAPE);
    EXPECT_EQ(form.Cancels, 1);
}

TEST_F(DialogWindow, WithoutItsCancelButtonEscapeDoesNothing) {
    Form form;
    dialogtest::ShowActive(form);
    // The focus is put on a control that stays, so the key has somewhere to go once Cancel is
    // deleted.
    form.Ok->SetFocus();
    // A control may be deleted before its dialog, even while that is shown. Cancels is a member of
    // the form, so it can still be read afterwards.
    delete form.Cancel;
    dialogtest::PressKey(VK_ESCAPE);
    EXPECT_EQ(form.Cancels, 0);
    EXPECT_TRUE(form.Visible());
}

TEST_F(DialogWindow, TheCloseBoxRunsTheCloseHandlerThenHidesTheDialog) {
    Form form;
    dialogtest::ShowActive(form);
    // What the close box sends.
    SendMessageW(platform::HandleOf(form), WM_SYSCOMMAND, SC_CLOSE, 0);
    dialogtest::Pump(50);
    EXPECT_EQ(form.Closes, 1);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(IsWindow(platform::HandleOf(form))); // hidden, not gone: it shows again
    // The close box and Escape are separate ways out: this one does not run the Cancel handler.
    EXPECT_EQ(form.Cancels, 0);
    form.Show();
    EXPECT_TRUE(form.Visible());
    // A close from code takes the same path as the close box: the handler runs, for the second
    // time, and the dialog is hidden.
    form.Close();
    EXPECT_EQ(form.Closes, 2);
    EXPECT_FALSE(form.Visible());
}

// ---- focus and Tab -------------------------------------------------------------------------

TEST_F(DialogWindow, TabVisitsTheTabOrderPassingOverDisabledControlsAndShiftTabGoesBack) {
    Form form;
    // Not the order of creation (Bar, Box, List, Ok, Cancel, Default), nor a turn of it.
    form.SetTabOrder({form.Ok, form.Bar, form.Cancel, form.List, form.Box, form.Default});
    // Box stands between List and Default in the order just set, so Tab from List must land on
    // Default.
    form.Box->SetEnabled(false);
    dialogtest::ShowActive(form);
    form.Ok->SetFocus();
    // Starting at Ok, four Tabs reach Default and the fifth wraps round to Ok, which is where the
    // backward steps begin.
    const std::vector<platform::Control*> forwards{form.Bar, form.Cancel, form.List, form.Default,
                                                   form.Ok};
    for (std::size_t i = 0; i < forwards.size(); ++i) {
        dialogtest::PressKey(VK_TAB);
        EXPECT_TRUE(forwards[i]->Focused()) << "Tab " << i + 1;
    }
    // With Shift, from Ok: first the wrap back to Default, then past the disabled Box to List.
    dialogtest::PressKey(VK_TAB, true);
    EXPECT_TRUE(form.Default->Focused());
    dialogtest::PressKey(VK_TAB, true);
    EXPECT_TRUE(form.List->Focused());
    // Tab moved the focus and did nothing else.
    EXPECT_EQ(form.Changes + form.Clicks + form.Oks + form.Cancels, 0);
}

TEST_F(DialogWindow, TheControlGivenTheFocusBeforeTheShowHasItOnceShown) {
    Form form;
    // A hidden window cannot take the keyboard focus, so the dialog has to remember this wish
    // until it is shown.
    form.Cancel->SetFocus();
    EXPECT_FALSE(form.Cancel->Focused()); // not yet: the dialog is hidden
    dialogtest::ShowActive(form);
    EXPECT_TRUE(form.Cancel->Focused());
}

TEST_F(DialogWindow, WithoutAControlGivenTheFocusTheFirstInTabOrderHasIt) {
    Form form;
    // A partial order: the four controls it leaves out keep their places, so the first one named
    // here, Ok, is not the one that gets the focus.
    form.SetTabOrder({form.Ok, form.Bar});
    dialogtest::ShowActive(form);
    // Creation order with Bar moved after Ok: Box, List, Ok, Bar, Cancel, Default.
    EXPECT_TRUE(form.Box->Focused());
}

TEST_F(DialogWindow, TheFocusComesBackToItsControlWhenTheDialogIsActivatedAgain) {
    Form form;
    dialogtest::ShowActive(form);
    form.List->SetFocus();
    // A window of this same thread, since SetActiveWindow works only on windows of the calling
    // thread.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(other);
    dialogtest::Pump(100);
    EXPECT_FALSE(form.List->Focused());
    // Only the dialog is activated, no control is given the focus, so List can have it back only
    // if the dialog kept note of it.
    SetActiveWindow(platform::HandleOf(form));
    dialogtest::Pump(100);
    EXPECT_TRUE(form.List->Focused());
    DestroyWindow(other);
}

// ---- place, owner, colour ------------------------------------------------------------------

TEST_F(DialogWindow, EachShowIsCentredOnThePrimaryWorkAreaAndRunsTheShowHandlerOnce) {
    Form form;
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    for (int show = 1; show <= 2; ++show) {
        // Moved near the corner before each show, so the second pass fails if only the first show
        // centres. SWP_NOSIZE makes the two zeros for the size count for nothing.
        SetWindowPos(platform::HandleOf(form), nullptr, area.left + 3, area.top + 5, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        form.Show();
        dialogtest::Pump(50);
        EXPECT_EQ(form.Shows, show);
        RECT frame{};
        GetWindowRect(platform::HandleOf(form), &frame);
        EXPECT_EQ(form.Left(), frame.left);
        EXPECT_EQ(form.Top(), frame.top);
        // As much room on either side, to the pixel that an odd difference leaves.
        EXPECT_LE(std::abs((frame.left - area.left) - (area.right - frame.right)), 1);
        // For example, a frame 415 high in an area 1040 high leaves 625: 312 on one side and 313
        // on the other, a difference of 1.
        EXPECT_LE(std::abs((frame.top - area.top) - (area.bottom - frame.bottom)), 1);
        // Hidden again so that the next show is a real one and the handler's count goes up with
        // it.
        form.Hide();
    }
    form.Show(); // a show of a shown dialog is none
    form.Show();
    dialogtest::Pump(50);
    // Two from the loop and one from the first of the pair above, which found the dialog hidden.
    EXPECT_EQ(form.Shows, 3);
}

TEST_F(DialogWindow, TheOwnerIsTheWindowGivenAndNoneForAWindowThatIsGone) {
    Form form;
    HWND settings = CreateWindowExW(0, L"STATIC", L"settings", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    form.SetOwnerWindow(reinterpret_cast<std::uintptr_t>(settings));
    EXPECT_EQ(GetWindow(platform::HandleOf(form), GW_OWNER), settings);
    // Zero stands for no owner and undoes the one set before.
    form.SetOwnerWindow(0);
    EXPECT_EQ(GetWindow(platform::HandleOf(form), GW_OWNER), nullptr);
    DestroyWindow(settings);
    // The variable still holds the old handle value, which no longer names a window, and it must
    // be taken as no owner.
    form.SetOwnerWindow(reinterpret_cast<std::uintptr_t>(settings));
    EXPECT_EQ(GetWindow(platform::HandleOf(form), GW_OWNER), nullptr);
}

// While the dialog shows, its owner takes no input; it takes it again however the dialog goes.
struct OwnerCase {
    const char* name;
    // Takes the pointer by reference so that a case can also destroy the form, as Deleted does
    // with reset.
    void (*leave)(std::unique_ptr<Form>& form);
};

const OwnerCase kOwnerCases[]{
    {"Hidden", [](std::unique_ptr<Form>& f) { f->Hide(); }},
    {"Closed", [](std::unique_ptr<Form>& f) { f->Close(); }},
    {"Deleted", [](std::unique_ptr<Form>& f) { f.reset(); }},
    {"OwnerTakenAway", [](std::unique_ptr<Form>& f) { f->SetOwnerWindow(0); }},
};

class DialogOwnerInput : public DialogWindow, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(DialogOwnerInput, IsOffWhileTheDialogShowsAndBackOnceItIsLeft) {
    HWND settings = CreateWindowExW(0, L"STATIC", L"settings", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto form = std::make_unique<Form>();
    form->SetOwnerWindow(reinterpret_cast<std::uintptr_t>(settings));
    EXPECT_TRUE(IsWindowEnabled(settings)); // not before the show
    dialogtest::ShowActive(*form);
    EXPECT_FALSE(IsWindowEnabled(settings));
    // The form may be null from here on, so only the owner's window is looked at below.
    GetParam().leave(form);
    dialogtest::Pump(50);
    EXPECT_TRUE(IsWindowEnabled(settings));
    DestroyWindow(settings);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogOwnerInput, ::testing::ValuesIn(kOwnerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogWindow, AnOwnerDisabledBeforeTheShowStaysDisabledAfterIt) {
    HWND settings = CreateWindowExW(0, L"STATIC", L"settings", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                                    nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Disabled by someone other than the dialog, which must therefore bring back the state it
    // found and not simply enable the owner when it hides.
    EnableWindow(settings, FALSE);
    Form form;
    form.SetOwnerWindow(reinterpret_cast<std::uintptr_t>(settings));
    dialogtest::ShowActive(form);
    form.Hide();
    dialogtest::Pump(50);
    EXPECT_FALSE(IsWindowEnabled(settings));
    DestroyWindow(settings);
}

TEST_F(DialogWindow, TheBackgroundIsTheSystemsButtonFace) {
    Form form;
    // The cast is enough because both types keep red in the low byte, as the image test's colours
    // show.
    EXPECT_EQ(form.ButtonFaceColour(), static_cast<platform::Colour>(GetSysColor(COLOR_BTNFACE)));
    form.Show();
    dialogtest::Pump(100);
    HDC dc = GetDC(platform::HandleOf(form));
    // A point between the controls.
    EXPECT_EQ(GetPixel(dc, 195, 5), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(platform::HandleOf(form), dc);
}

// ---- the image -----------------------------------------------------------------------------

TEST_F(DialogWindow, TheImageShowsANewFrameAtOnceAndAgainWhenItIsExposed) {
    platform::Dialog dialog;
    dialog.SetClientSize(120, 120);
    platform::Canvas picture(40, 30);
    // Red is the low byte, as in a COLORREF: 0x0000FF reads back as RGB(255, 0, 0).
    picture.SetBrushColour(0x0000FF); // red
    picture.FillRect(0, 0, 40, 30);
    auto* image = new platform::Image(dialog, picture);
    image->SetBounds(10, 20, 40, 30);
    dialog.Show();
    dialogtest::Pump(200);
    HWND window = platform::HandleOf(*image);
    // Reads what is on the image's window now, in the image's own coordinates: 0, 0 is its corner,
    // which lies at 10, 20 in the dialog. It handles no messages, so looking cannot itself bring
    // on a repaint.
    const auto pixel = [window](int x, int y) {
        HDC dc = GetDC(window);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return colour;
    };
    EXPECT_EQ(pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(pixel(39, 29), RGB(255, 0, 0));
    // A new frame, and no message is handled before it is looked at.
    picture.SetBrushColour(0x00FF00);
    // The last two numbers are the right and bottom edges, not a size, and lie outside the fill:
    // green covers 5 to 24 across and 5 to 14 down, so 24, 14 is green and 25, 15 still red.
    picture.FillRect(5, 5, 25, 15);
    // Has to draw before it returns. A repaint left for a later paint message would still show red
    // at 5, 5 below.
    image->Invalidate();
    EXPECT_EQ(pixel(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(pixel(24, 14), RGB(0, 255, 0));
    EXPECT_EQ(pixel(25, 15), RGB(255, 0, 0));
    // Drawn over from outside, then exposed: painted from the canvas again.
    HDC dc = GetDC(window);
    // Covers the whole image, so any red or green seen afterwards was painted anew.
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
    InvalidateRect(window, nullptr, TRUE);
    // InvalidateRect only marks the window as needing paint; the painting happens when the
    // messages are handled here.
    dialogtest::Pump(100);
    EXPECT_EQ(pixel(0, 0), RGB(255, 0, 0));
    // Both colours are back without another Invalidate on the image, so the paint takes the canvas
    // as last drawn, green block included.
    EXPECT_EQ(pixel(10, 10), RGB(0, 255, 0));
}

} // namespace
