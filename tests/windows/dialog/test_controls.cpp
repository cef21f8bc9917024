// The rules of the dialog's controls that the options dialog relies on, on Windows: the
// state the program sets and reads, and what the user's keys and clicks do to it.
#include "tests/windows/dialog/DialogTest.h"

#include "platform/rtl/win32/Wide.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using dialogtest::Form;

// ---- scroll bar ----------------------------------------------------------------------------

class ScrollBarPosition : public ::testing::TestWithParam<controlrules::PositionCase> {};

// The position is checked first in the control and then in the native bar, so that the two cannot
// drift apart unseen. Without a display the handle is null and only the control's own state is
// tested.
TEST_P(ScrollBarPosition, IsClampedIntoTheRangeAndTheBarShowsIt) {
    Form form;
    // The range goes in before the position, because the asked position has to be clamped against
    // the case's own range and not against the one the form starts with.
    form.Bar->SetRange(GetParam().min, GetParam().max);
    form.Bar->SetPosition(GetParam().asked);
    EXPECT_EQ(form.Bar->Position(), GetParam().held);
    if (HWND bar = platform::HandleOf(*form.Bar)) {
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), GetParam().held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarPosition,
                         ::testing::ValuesIn(controlrules::kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the bar's window tells its dialog when the user works it.
void Scrolled(Form& form, WORD request) {
    // A scroll bar control reports to its parent with WM_HSCROLL: the request in the low word, the
    // bar's handle in lParam. SendMessageW returns once the dialog has handled it, so the position
    // can be read right after, with no pumping.
    SendMessageW(platform::HandleOf(form), WM_HSCROLL, MAKEWPARAM(request, 0),
                 reinterpret_cast<LPARAM>(platform::HandleOf(*form.Bar)));
}

class ScrollBarChange : public ::testing::TestWithParam<controlrules::ChangeCase> {};

TEST_P(ScrollBarChange, RunsOnlyOnARealChangeOfPosition) {
    Form form;
    // The program's steps also work without a window. The user's steps send a message to the
    // dialog's handle and so need a real one.
    if (GetParam().byUser && platform::HandleOf(form) == nullptr) {
        GTEST_SKIP() << "no windows without a display";
    }
    // The two steps differ so that the final position tells which one was used: an arrow moves the
    // bar by 2, a page by 5.
    form.Bar->SetSmallChange(2);
    form.Bar->SetLargeChange(5);
    form.Bar->SetPosition(0);
    // Cleared after the setup, so that a change made by SetPosition(0) is not counted as the
    // step's own.
    form.Changes = 0;
    GetParam().step(form);
    EXPECT_EQ(form.Changes, GetParam().changes);
    EXPECT_EQ(form.Bar->Position(), GetParam().position);
}

// The user's steps, through the messages the bar's window sends its dialog.
const controlrules::ChangeCase kUserChangeCases[] = {
    {"RightArrow", [](Form& f) { Scrolled(f, SB_LINERIGHT); }, true, 1, 2},
    {"LeftArrow", [](Form& f) { Scrolled(f, SB_LINELEFT); }, true, 1, -2},
    {"PageRight", [](Form& f) { Scrolled(f, SB_PAGERIGHT); }, true, 1, 5},
    {"PageLeftTwicePastTheEnd",
     [](Form& f) {
         // With pages of 5 the bar goes from 0 to -5 and then to -10, the low end. The third
         // request cannot move it, so three requests count as two changes.
         Scrolled(f, SB_PAGELEFT);
         Scrolled(f, SB_PAGELEFT);
         Scrolled(f, SB_PAGELEFT);
     },
     true, 2, -10},
    {"End", [](Form& f) { Scrolled(f, SB_RIGHT); }, true, 1, 10},
    {"EndOfTheScroll", [](Form& f) { Scrolled(f, SB_ENDSCROLL); }, true, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarChange,
                         ::testing::ValuesIn(controlrules::kProgramChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });
// The same test body runs over both tables. The prefixes Cases and User keep the names of the
// generated tests apart.
INSTANTIATE_TEST_SUITE_P(User, ScrollBarChange, ::testing::ValuesIn(kUserChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollBar, ArrowsAndKeysOfTheBarsWindowMoveItBySmallAndLargeSteps) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
    // The steps trace as 0 + 3 for the arrow, + 7 for Page Down, - 3 for Left, and then Home to
    // -10: four moves, so four changes.
    form.Bar->SetSmallChange(3);
    form.Bar->SetLargeChange(7);
    dialogtest::ShowActive(form);
    HWND bar = platform::HandleOf(*form.Bar);
    // The right arrow's button at the bar's right end.
    const int arrow = GetSystemMetrics(SM_CXHSCROLL);
    dialogtest::ClickAt(bar, form.Bar->Width() - arrow / 2, form.Bar->Height() / 2);
    EXPECT_EQ(form.Bar->Position(), 3);
    EXPECT_EQ(form.Changes, 1);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 3);
    // SendInput gives keys to whichever window has the focus, so the bar must have it before the
    // first key.
    form.Bar->SetFocus();
    dialogtest::PressKey(VK_NEXT);
    EXPECT_EQ(form.Bar->Position(), 10);
    dialogtest::PressKey(VK_LEFT);
    EXPECT_EQ(form.Bar->Position(), 7);
    dialogtest::PressKey(VK_HOME);
    EXPECT_EQ(form.Bar->Position(), -10);
    EXPECT_EQ(form.Changes, 4);
}

// ---- check box, list, label, button --------------------------------------------------------

TEST(CheckBox, ClickRunsOnEachChangeOfStateAndADisabledBoxIgnoresTheMouse) {
    Form form;
    // The second call asks for the state the box already has, so it must not run the handler: one
    // click is counted, not two.
    form.Box->SetChecked(true);
    form.Box->SetChecked(true);
    EXPECT_EQ(form.Clicks, 1);
    EXPECT_TRUE(form.Box->Checked());
    HWND box = platform::HandleOf(*form.Box);
    if (box == nullptr) {
        // A plain return and not a skip: the program's half of the rules has been checked by now,
        // and the case passes on that alone.
        return; // the rest is the user's mouse
    }
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    dialogtest::ShowActive(form);
    dialogtest::ClickAt(box, 6, form.Box->Height() / 2);
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    form.Box->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(box));
    // Windows hands the mouse input of a disabled child to its parent, so this click reaches the
    // dialog; neither the box's state nor the count may move.
    dialogtest::ClickAt(box, 6, form.Box->Height() / 2);
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    // The program still sets a disabled box.
    form.Box->SetChecked(true);
    // The handler runs for the program's change too: disabling stops the user, not SetChecked.
    EXPECT_EQ(form.Clicks, 3);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(CheckBox, TheSpaceKeyTogglesTheFocusedBox) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
    dialogtest::ShowActive(form);
    form.Box->SetFocus();
    // An assertion, since the key below would go to some other window if the box did not have the
    // focus.
    ASSERT_TRUE(form.Box->Focused());
    dialogtest::PressKey(VK_SPACE);
    EXPECT_TRUE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 1);
}

class ComboBoxIndex : public ::testing::TestWithParam<controlrules::IndexCase> {};

TEST_P(ComboBoxIndex, AnIndexOutsideTheItemsSelectsNothing) {
    Form form;
    // A valid item is selected first, so that an index outside the items has to clear a real
    // selection instead of finding none.
    form.List->SetItemIndex(1);
    form.List->SetItemIndex(GetParam().asked);
    EXPECT_EQ(form.List->ItemIndex(), GetParam().held);
    EXPECT_EQ(form.List->Text(), GetParam().text);
    if (HWND list = platform::HandleOf(*form.List)) {
        // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected, so ItemIndex has to
        // use the same number for "no item".
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), GetParam().held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboBoxIndex, ::testing::ValuesIn(controlrules::kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComboBox, TheUsersPickIsTheSelectedItem) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
    // A known start: Down on the closed list moves from item 0 to item 1, and End goes on to the
    // last one. No list has to be opened for the pick to count.
    form.List->SetItemIndex(0);
    dialogtest::ShowActive(form);
    form.List->SetFocus();
    dialogtest::PressKey(VK_DOWN);
    EXPECT_EQ(form.List->ItemIndex(), 1);
    EXPECT_EQ(form.List->Text(), "One");
    dialogtest::PressKey(VK_END);
    EXPECT_EQ(form.List->Text(), "Two");
}

// The width of a text in a label's font, as the window system measures it.
int TextWidth(const platform::Label& label, const std::string& text) {
    HWND window = platform::HandleOf(label);
    HDC dc = GetDC(window);
    // A new device context holds the system's default font, so the label's own font must be
    // selected before measuring, or the widths compared would be of different fonts.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    const std::wstring wide = platform::Widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    ReleaseDC(window, dc);
    return size.cx;
}

TEST(Label, AutoSizeTakesTheTextsWidthAndKeepsTheRest) {
    Form form;
    form.Text->SetCaption("A much longer caption than forty pixels");
    EXPECT_EQ(form.Text->Width(), 40); // not auto-sized yet
    // Switching auto-size on must resize the label at once for the caption it already has. The
    // shorter caption below then shows that later captions resize it as well, downwards too.
    form.Text->SetAutoSize(true);
    const int wide = form.Text->Width();
    EXPECT_GT(wide, 40);
    form.Text->SetCaption("A");
    EXPECT_LT(form.Text->Width(), wide);
    EXPECT_EQ(form.Text->Left(), 10);
    EXPECT_EQ(form.Text->Top(), 50);
    EXPECT_EQ(form.Text->Height(), 16);
    if (HWND label = platform::HandleOf(*form.Text)) {
        EXPECT_EQ(form.Text->Width(), TextWidth(*form.Text, "A"));
        // The native window is measured as well, since a width changed only in the control would
        // leave the old rectangle on the screen.
        const RECT shown = dialogtest::ClientRectOf(label);
        EXPECT_EQ(shown.right - shown.left, form.Text->Width());
    }
}

TEST(Label, ElidedCaptionFitsTheWidthAndKeepsBothEnds) {
    Form form;
    const std::string caption =
        "Settings: C:\\a\\very\\long\\folder\\name\\that\\goes\\ORLIXSS.INI";
    form.Text->SetElidedCaption(caption);
    // Caption returns the shortened text, not the one passed in. The first and last letters
    // survive because the cut is made in the middle, where the ellipsis stands.
    const std::string shown = form.Text->Caption();
    EXPECT_NE(shown, caption);
    EXPECT_EQ(shown.front(), 'S');
    EXPECT_EQ(shown.back(), 'I');
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos); // the ellipsis
    if (HWND label = platform::HandleOf(*form.Text)) {
        EXPECT_LE(TextWidth(*form.Text, shown), 40);
        std::wstring text(64, L'\0');
        // GetWindowTextW returns the length without the terminating null, so the resize trims the
        // 64-character buffer to the text itself and the comparison is exact.
        text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), 64)));
        EXPECT_EQ(platform::Narrow(text), shown);
    }
    // A text that fits is shown whole: nothing of the earlier shortening may carry over.
    form.Text->SetElidedCaption("ok");
    EXPECT_EQ(form.Text->Caption(), "ok");
}

TEST(Button, ClickRunsTheHandlerUnlessDisabled) {
    Form form;
    // Click is called by the program and needs no window, so this case also runs without a
    // display. It obeys the enabled state just as the mouse does.
    form.Cancel->Click();
    EXPECT_EQ(form.Cancels, 1);
    form.Cancel->SetEnabled(false);
    form.Cancel->Click();
    EXPECT_EQ(form.Cancels, 1);
}

TEST(Button, TheMouseClicksAnEnabledButtonOnceAndADisabledOneNever) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
    dialogtest::ShowActive(form);
    HWND ok = platform::HandleOf(*form.Ok);
    // A press and a release together must run the handler once, so a count of 2 would mean that
    // both were taken as clicks.
    dialogtest::ClickAt(ok, 30, 12);
    EXPECT_EQ(form.Oks, 1);
    form.Ok->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(ok));
    dialogtest::ClickAt(ok, 30, 12);
    EXPECT_EQ(form.Oks, 1);
}

TEST(Control, DisablingTheFocusedControlMovesTheFocusOn) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
    dialogtest::ShowActive(form);
    form.Box->SetFocus();
    ASSERT_TRUE(form.Box->Focused());
    // A disabled window takes no keyboard input, so a focus left on it would make the dialog deaf
    // to keys until the user clicked elsewhere.
    form.Box->SetEnabled(false);
    EXPECT_FALSE(form.Box->Focused());
    EXPECT_TRUE(form.List->Focused()); // the next in Tab's order
}

// With a window or without one (no display).
TEST(Dialog, TheClientSizeIsTheOneSet) {
    Form form;
    EXPECT_EQ(form.ClientWidth(), 200);
    EXPECT_EQ(form.ClientHeight(), 100);
    // The size is that of the area inside the frame, so where there is a window, it has to be
    // larger than this by its borders and title bar.
    form.SetClientSize(361, 385);
    EXPECT_EQ(form.ClientWidth(), 361);
    EXPECT_EQ(form.ClientHeight(), 385);
}

} // namespace
