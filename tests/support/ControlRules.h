#pragma once
// The control rules that every backend's dialog keeps, as tables both suites run: a dialog
// with one control of each kind that counts what its handlers saw, and the cases of what the
// program sets and what the controls then hold.

#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"

namespace controlrules {

class Form : public platform::Dialog {
public:
    Form() {
        SetClientSize(200, 100);
        Bar = new platform::ScrollBar(*this);
        Bar->SetBounds(10, 10, 121, 17);
        Bar->SetRange(-10, 10);
        Bar->OnChange = [this] { ++Changes; };
        Box = new platform::CheckBox(*this);
        Box->SetCaption("Box");
        Box->SetBounds(10, 30, 80, 17);
        Box->OnClick = [this] { ++Clicks; };
        List = new platform::ComboBox(*this);
        List->SetBounds(100, 30, 90, 24);
        for (const char* item : {"Zero", "One", "Two"}) {
            List->AddItem(item);
        }
        Text = new platform::Label(*this);
        Text->SetBounds(10, 50, 40, 16);
        Ok = new platform::Button(*this);
        Ok->SetCaption("OK");
        Ok->SetBounds(10, 70, 60, 25);
        Ok->OnClick = [this] { ++Oks; };
        Cancel = new platform::Button(*this);
        Cancel->SetCaption("Cancel");
        Cancel->SetBounds(80, 70, 60, 25);
        Cancel->OnClick = [this] { ++Cancels; };
        SetCancelButton(Cancel);
        Default = new platform::Button(*this);
        Default->SetCaption("Default");
        Default->SetBounds(145, 70, 50, 25);
        Default->OnClick = [this] { ++Defaults; };
    }

    platform::ScrollBar* Bar;
    platform::CheckBox* Box;
    platform::ComboBox* List;
    platform::Label* Text;
    platform::Button* Ok;
    platform::Button* Cancel;
    platform::Button* Default;
    int Changes = 0;
    int Clicks = 0;
    int Oks = 0;
    int Cancels = 0;
    int Defaults = 0;
    int Shows = 0;
    int Closes = 0;

protected:
    void OnShow() override { ++Shows; }
    void OnClose() override { ++Closes; }
};

// A position asked in a range, and the one the bar holds.
struct PositionCase {
    const char* name;
    int min, max, asked, held;
};

inline const PositionCase kPositionCases[] = {
    {"Inside", 200, 999, 500, 500},
    {"AtTheMinimum", 200, 999, 200, 200},
    {"BelowTheMinimum", 200, 999, 199, 200},
    {"AboveTheMaximum", 1, 10, 20, 10},
    {"LargestInteger", -10, 10, 2147483647, 10},
    {"SmallestInteger", -10, 10, -2147483647 - 1, -10},
    {"MaximumBelowMinimum", 5, 1, 3, 5},
};

// How many times OnChange ran for a step, from the position 0 in -10..10 (small change 2,
// large change 5), and where the bar ends. byUser: the step works the bar's window.
struct ChangeCase {
    const char* name;
    void (*step)(Form&);
    bool byUser;
    int changes;
    int position;
};

// What the program does to the bar; each suite adds the user's steps of its window system.
inline const ChangeCase kProgramChangeCases[] = {
    {"NewPosition", [](Form& f) { f.Bar->SetPosition(3); }, false, 1, 3},
    {"SamePosition", [](Form& f) { f.Bar->SetPosition(0); }, false, 0, 0},
    {"ClampedToTheSame",
     [](Form& f) {
         f.Bar->SetPosition(10);
         f.Bar->SetPosition(25);
     },
     false, 1, 10},
    {"RangeThatMovesIt", [](Form& f) { f.Bar->SetRange(1, 10); }, false, 1, 1},
    {"RangeThatKeepsIt", [](Form& f) { f.Bar->SetRange(-5, 5); }, false, 0, 0},
};

// An index asked of the list that holds Zero, One, Two with One selected.
struct IndexCase {
    const char* name;
    int asked, held;
    const char* text;
};

inline const IndexCase kIndexCases[] = {
    {"First", 0, 0, "Zero"},   {"Last", 2, 2, "Two"},    {"None", -1, -1, ""},
    {"PastTheEnd", 3, -1, ""}, {"Negative", -7, -1, ""},
};

// Enter with the focus on a control, and the buttons' handlers it ran: the focused push button
// is pressed; no button is the dialog's default, so on a bar, a box or a list Enter presses
// nothing (and changes nothing there).
struct EnterCase {
    const char* name;
    platform::Control* (*focused)(Form&);
    int oks, cancels, defaults;
};

inline const EnterCase kEnterCases[] = {
    {"Ok", [](Form& f) -> platform::Control* { return f.Ok; }, 1, 0, 0},
    {"Cancel", [](Form& f) -> platform::Control* { return f.Cancel; }, 0, 1, 0},
    {"Default", [](Form& f) -> platform::Control* { return f.Default; }, 0, 0, 1},
    {"ScrollBar", [](Form& f) -> platform::Control* { return f.Bar; }, 0, 0, 0},
    {"CheckBox", [](Form& f) -> platform::Control* { return f.Box; }, 0, 0, 0},
    {"ComboBox", [](Form& f) -> platform::Control* { return f.List; }, 0, 0, 0},
};

} // namespace controlrules
