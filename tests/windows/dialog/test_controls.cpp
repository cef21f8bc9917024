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

struct PositionCase {
    const char* name;
    int min, max, asked, held;
};

class ScrollBarPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ScrollBarPosition, IsClampedIntoTheRangeAndTheBarShowsIt) {
    Form form;
    form.Bar->SetRange(GetParam().min, GetParam().max);
    form.Bar->SetPosition(GetParam().asked);
    EXPECT_EQ(form.Bar->Position(), GetParam().held);
    if (HWND bar = platform::HandleOf(*form.Bar)) {
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), GetParam().held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollBarPosition,
                         ::testing::Values(PositionCase{"Inside", 200, 999, 500, 500},
                                           PositionCase{"AtTheMinimum", 200, 999, 200, 200},
                                           PositionCase{"BelowTheMinimum", 200, 999, 199, 200},
                                           PositionCase{"AboveTheMaximum", 1, 10, 20, 10},
                                           PositionCase{"LargestInteger", -10, 10, 2147483647, 10},
                                           PositionCase{"SmallestInteger", -10, 10, -2147483647 - 1,
                                                        -10},
                                           PositionCase{"MaximumBelowMinimum", 5, 1, 3, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the bar's window tells its dialog when the user works it.
void Scrolled(Form& form, WORD request) {
    SendMessageW(platform::HandleOf(form), WM_HSCROLL, MAKEWPARAM(request, 0),
                 reinterpret_cast<LPARAM>(platform::HandleOf(*form.Bar)));
}

// How many times OnChange ran for a step, from the position 0 in -10..10, small change 2
// and large change 5.
struct ChangeCase {
    const char* name;
    void (*step)(Form&);
    bool byUser; // needs the bar's window
    int changes;
    int position;
};

class ScrollBarChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ScrollBarChange, RunsOnlyOnARealChangeOfPosition) {
    Form form;
    if (GetParam().byUser && platform::HandleOf(form) == nullptr) {
        GTEST_SKIP() << "no windows without a display";
    }
    form.Bar->SetSmallChange(2);
    form.Bar->SetLargeChange(5);
    form.Bar->SetPosition(0);
    form.Changes = 0;
    GetParam().step(form);
    EXPECT_EQ(form.Changes, GetParam().changes);
    EXPECT_EQ(form.Bar->Position(), GetParam().position);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarChange,
    ::testing::Values(
        ChangeCase{"NewPosition", [](Form& f) { f.Bar->SetPosition(3); }, false, 1, 3},
        ChangeCase{"SamePosition", [](Form& f) { f.Bar->SetPosition(0); }, false, 0, 0},
        ChangeCase{"ClampedToTheSame",
                   [](Form& f) {
                       f.Bar->SetPosition(10);
                       f.Bar->SetPosition(25);
                   },
                   false, 1, 10},
        ChangeCase{"RangeThatMovesIt", [](Form& f) { f.Bar->SetRange(1, 10); }, false, 1, 1},
        ChangeCase{"RangeThatKeepsIt", [](Form& f) { f.Bar->SetRange(-5, 5); }, false, 0, 0},
        ChangeCase{"RightArrow", [](Form& f) { Scrolled(f, SB_LINERIGHT); }, true, 1, 2},
        ChangeCase{"LeftArrow", [](Form& f) { Scrolled(f, SB_LINELEFT); }, true, 1, -2},
        ChangeCase{"PageRight", [](Form& f) { Scrolled(f, SB_PAGERIGHT); }, true, 1, 5},
        ChangeCase{"PageLeftTwicePastTheEnd",
                   [](Form& f) {
                       Scrolled(f, SB_PAGELEFT);
                       Scrolled(f, SB_PAGELEFT);
                       Scrolled(f, SB_PAGELEFT);
                   },
                   true, 2, -10},
        ChangeCase{"End", [](Form& f) { Scrolled(f, SB_RIGHT); }, true, 1, 10},
        ChangeCase{"EndOfTheScroll", [](Form& f) { Scrolled(f, SB_ENDSCROLL); }, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollBar, ArrowsAndKeysOfTheBarsWindowMoveItBySmallAndLargeSteps) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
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
    form.Box->SetChecked(true);
    form.Box->SetChecked(true);
    EXPECT_EQ(form.Clicks, 1);
    EXPECT_TRUE(form.Box->Checked());
    HWND box = platform::HandleOf(*form.Box);
    if (box == nullptr) {
        return; // the rest is the user's mouse
    }
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    dialogtest::ShowActive(form);
    dialogtest::ClickAt(box, 6, form.Box->Height() / 2);
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    form.Box->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(box));
    dialogtest::ClickAt(box, 6, form.Box->Height() / 2);
    EXPECT_FALSE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 2);
    // The program still sets a disabled box.
    form.Box->SetChecked(true);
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
    ASSERT_TRUE(form.Box->Focused());
    dialogtest::PressKey(VK_SPACE);
    EXPECT_TRUE(form.Box->Checked());
    EXPECT_EQ(form.Clicks, 1);
}

struct IndexCase {
    const char* name;
    int asked, held;
    const char* text;
};

class ComboBoxIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ComboBoxIndex, AnIndexOutsideTheItemsSelectsNothing) {
    Form form;
    form.List->SetItemIndex(1);
    form.List->SetItemIndex(GetParam().asked);
    EXPECT_EQ(form.List->ItemIndex(), GetParam().held);
    EXPECT_EQ(form.List->Text(), GetParam().text);
    if (HWND list = platform::HandleOf(*form.List)) {
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), GetParam().held);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboBoxIndex,
                         ::testing::Values(IndexCase{"First", 0, 0, "Zero"},
                                           IndexCase{"Last", 2, 2, "Two"},
                                           IndexCase{"None", -1, -1, ""},
                                           IndexCase{"PastTheEnd", 3, -1, ""},
                                           IndexCase{"Negative", -7, -1, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComboBox, TheUsersPickIsTheSelectedItem) {
    if (!dialogtest::HaveWindows()) {
        GTEST_SKIP() << "no windows without a display";
    }
    Form form;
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
        const RECT shown = dialogtest::ClientRectOf(label);
        EXPECT_EQ(shown.right - shown.left, form.Text->Width());
    }
}

TEST(Label, ElidedCaptionFitsTheWidthAndKeepsBothEnds) {
    Form form;
    const std::string caption =
        "Settings: C:\\a\\very\\long\\folder\\name\\that\\goes\\ORLIXSS.INI";
    form.Text->SetElidedCaption(caption);
    const std::string shown = form.Text->Caption();
    EXPECT_NE(shown, caption);
    EXPECT_EQ(shown.front(), 'S');
    EXPECT_EQ(shown.back(), 'I');
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos); // the ellipsis
    if (HWND label = platform::HandleOf(*form.Text)) {
        EXPECT_LE(TextWidth(*form.Text, shown), 40);
        std::wstring text(64, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(label, text.data(), 64)));
        EXPECT_EQ(platform::Narrow(text), shown);
    }
    form.Text->SetElidedCaption("ok");
    EXPECT_EQ(form.Text->Caption(), "ok");
}

TEST(Button, ClickRunsTheHandlerUnlessDisabled) {
    Form form;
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
    form.Box->SetEnabled(false);
    EXPECT_FALSE(form.Box->Focused());
    EXPECT_TRUE(form.List->Focused()); // the next in Tab's order
}

// With a window or without one (no display).
TEST(Dialog, TheClientSizeIsTheOneSet) {
    Form form;
    EXPECT_EQ(form.ClientWidth(), 200);
    EXPECT_EQ(form.ClientHeight(), 100);
    form.SetClientSize(361, 385);
    EXPECT_EQ(form.ClientWidth(), 361);
    EXPECT_EQ(form.ClientHeight(), 385);
}

} // namespace
