// The options dialog's layout and handlers.
#include "options/Conf.h"
#include "options/SettingControls.h"

#include "display/Facelet.h"
#include "platform/forms/Application.h"

#include <cstdlib>
#include <vector>

namespace options {

TConfig* Config = nullptr;

namespace {

// The bottom buttons fix the size: the last one ends at 264 + 89 = 353 across and 344 + 33 = 377
// down, and a margin of 8 on each side gives 361 x 385.
constexpr int kClientWidth = 361;
constexpr int kClientHeight = 385;
// Placed at (232, 24), the image ends at (337, 129), inside Bevel2, which runs from (8, 8) to
// (353, 145).
constexpr int kPreviewSize = 105;
constexpr platform::Alignment kCentred = platform::Alignment::Centre;
constexpr platform::Alignment kLeft = platform::Alignment::Left;

// The new label belongs to the owner passed in, so callers keep the pointer but never delete it.
// The other Make functions work the same way.
platform::Label* MakeLabel(TConfig& owner, const std::string& text, int left, int top, int width,
                           int height, platform::Alignment alignment = kLeft) {
    auto* label = new platform::Label(owner);
    label->SetCaption(text);
    label->SetBounds(left, top, width, height);
    label->SetAlignment(alignment);
    return label;
}

platform::Bevel* MakeBevel(TConfig& owner, int left, int top, int width, int height,
                           platform::BevelStyle style) {
    auto* bevel = new platform::Bevel(owner, style);
    bevel->SetBounds(left, top, width, height);
    return bevel;
}

platform::ScrollBar* MakeBar(TConfig& owner, int left, int top, int minimum, int maximum,
                             int position, int step) {
    auto* bar = new platform::ScrollBar(owner);
    bar->SetBounds(left, top, 121, 17);
    // The range goes in before the position, so that the position meets this bar's own limits and
    // not those it was created with.
    bar->SetRange(minimum, maximum);
    bar->SetPosition(position);
    bar->SetSmallChange(step);
    bar->SetLargeChange(step);
    return bar;
}

platform::CheckBox* MakeCheckBox(TConfig& owner, const std::string& text, int left, int top,
                                 int width, bool checked) {
    auto* box = new platform::CheckBox(owner);
    box->SetCaption(text);
    box->SetBounds(left, top, width, 17);
    box->SetChecked(checked);
    return box;
}

platform::Button* MakeButton(TConfig& owner, const std::string& text, int left) {
    auto* button = new platform::Button(owner);
    button->SetCaption(text);
    button->SetBounds(left, 344, 89, 33);
    return button;
}

// The dialog's layout, a table per kind of control, made in this order: the bevels first, so
// that everything else lies on top of them.

struct BevelRow {
    // A pointer to member names the dialog field that receives the new control, so one loop in the
    // constructor can fill differently named fields.
    platform::Bevel* TConfig::*Member;
    int Left, Top, Width, Height;
    platform::BevelStyle Style;
};
// Each raised strip meets its lowered panel without a gap: 8 + 17 = 25, where the panel starts,
// and 25 + 328 = 353, the right edge of Bevel2 as well.
constexpr BevelRow kBevels[]{
    {&TConfig::Bevel2, 8, 8, 345, 137, platform::BevelStyle::Lowered},
    {&TConfig::Bevel5, 8, 152, 17, 81, platform::BevelStyle::Raised},
    {&TConfig::Bevel1, 25, 152, 328, 81, platform::BevelStyle::Lowered},
    {&TConfig::Bevel4, 8, 240, 17, 89, platform::BevelStyle::Raised},
    {&TConfig::Bevel3, 25, 240, 328, 89, platform::BevelStyle::Lowered},
};

// Labels are 16 high; the value labels take the width of their text later.
struct LabelRow {
    platform::Label* TConfig::*Member;
    const char* Text;
    int Left, Top, Width;
    platform::Alignment Alignment;
};
// BarChange replaces the whole caption of the five speed and amount labels, prefix included, so a
// change to one of those texts must be made there too.
constexpr LabelRow kLabels[]{
    {&TConfig::Label4, "Orlix Screen Saver v1.0", 16, 32, 209, kCentred},
    {&TConfig::Label5, "", 16, 64, 209, kCentred}, // the settings file
    {&TConfig::Label6, "Start the saver with /S", 16, 88, 209, kCentred},
    {&TConfig::Label7, "17/08/97", 16, 112, 209, kCentred},
    {&TConfig::Label1, "X Speed: ", 72, 160, 62, kLeft},
    {&TConfig::Label2, "Y Speed: ", 72, 184, 63, kLeft},
    {&TConfig::Label3, "Z Speed: ", 72, 208, 62, kLeft},
    {&TConfig::Label9, "Amount: ", 136, 248, 56, kLeft},
    {&TConfig::Label8, "Speed: ", 136, 272, 49, kLeft},
};

// Push buttons, 89 x 33, along the bottom.
struct ButtonRow {
    platform::Button* TConfig::*Member;
    const char* Text;
    int Left;
};
constexpr ButtonRow kButtons[]{{&TConfig::OkBtn, "OK", 8},
                               {&TConfig::CancelBtn, "Cancel", 136},
                               {&TConfig::DefaultBtn, "Default", 264}};

// A path with its repeated and trailing slashes and its "." and ".." parts resolved in the
// text alone.
std::string CleanPath(const std::string& path) {
    std::vector<std::string> parts;
    const bool absolute = !path.empty() && path[0] == '/';
    std::size_t start = 0;
    // The bound includes path.size(), so the last part is handled even when it is empty. When no
    // slash is left, end becomes the size and start moves one past it, which ends the loop. For
    // example, "/home//ann/../bob/" leaves the parts "home" and "bob" and gives "/home/bob".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." removes the part before it, unless that part is itself a ".." that could not
            // be resolved. With nothing to remove, a relative path keeps it, so "../../a" stays as
            // it is, while an absolute path drops it, so "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string clean = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        clean += (i > 0 ? "/" : "") + parts[i];
    }
    // Only a relative path can end up empty here, as with "a/..", and it then names the current
    // folder.
    return clean.empty() ? "." : clean;
}

// The settings file for the title block, the home folder written as "~".
std::string ShortSettingsPath() {
    const std::string path = SettingsFilePath();
    if (path.empty()) {
        return "none (no configuration folder)";
    }
    const char* variable = std::getenv("HOME");
    // An unset or empty HOME becomes "/", whose length of 1 fails the test below, so the path is
    // then shown in full.
    const std::string home =
        variable != nullptr && variable[0] != '\0' ? CleanPath(variable) : std::string("/");
    // The slash is part of the comparison, so that a home of "/home/ann" does not match
    // "/home/anna/x". The substring starts at that slash: "/home/ann/.config/ORLIXSS.INI" becomes
    // "~/.config/ORLIXSS.INI". Only the home folder was cleaned, so a path that spells it
    // differently stays whole.
    if (home.size() > 1 && path.compare(0, home.size() + 1, home + "/") == 0) {
        return "~" + path.substr(home.size());
    }
    return path;
}

} // namespace

// Registers the dialog as the settings source, builds the controls from the tables, then connects
// the events and starts the timer. The control pointers are null until their rows have been
// handled, so no setting may be read before the constructor is done.
TConfig::TConfig() : SmlScn(kPreviewSize, kPreviewSize) {
    display::Settings = this; // the saver reads its settings from these controls
    SetCaption("Options for Orlix Screen Saver");
    SetClientSize(kClientWidth, kClientHeight);

    for (const BevelRow& row : kBevels) {
        this->*row.Member = MakeBevel(*this, row.Left, row.Top, row.Width, row.Height, row.Style);
    }
    for (const LabelRow& row : kLabels) {
        this->*row.Member =
            MakeLabel(*this, row.Text, row.Left, row.Top, row.Width, 16, row.Alignment);
    }
    for (const controls::BarRow& row : controls::kBars) {
        // Range and starting position come from the settings table, while the row gives only the
        // place and the step, so the limits are changed in that table.
        const SettingRow& setting = SettingOf(row.Setting);
        this->*row.Member = MakeBar(*this, row.Left, row.Top, setting.Minimum, setting.Maximum,
                                    setting.Default, row.Step);
    }
    for (const controls::BoxRow& row : controls::kBoxes) {
        this->*row.Member =
            MakeCheckBox(*this, row.Text, row.Left, row.Top, row.Width, row.Checked);
    }
    for (const ButtonRow& row : kButtons) {
        this->*row.Member = MakeButton(*this, row.Text, row.Left);
    }
    Label4->SetBold(true);
    Label4->SetFontColour(platform::kBlack);
    Label5->SetElidedCaption("Settings: " + ShortSettingsPath());

    SmlScnView = new platform::Image(*this, SmlScn);
    SmlScnView->SetBounds(232, 24, kPreviewSize, kPreviewSize);

    const char* cube = "CUBE";
    for (std::size_t i = 0; i < CubeStrip.size(); ++i) {
        // Letters stand 16 apart, the height of a label: C, U, B and E get the tops 160, 176, 192
        // and 208, within the strip of Bevel5, which ends at 233.
        CubeStrip[i] =
            MakeLabel(*this, std::string(1, cube[i]), 12, 160 + 16 * static_cast<int>(i), 10, 16);
    }
    const char* stars = "STARS";
    for (std::size_t i = 0; i < StarsStrip.size(); ++i) {
        StarsStrip[i] = MakeLabel(*this, std::string(1, stars[i]), 12,
                                  244 + 16 * static_cast<int>(i), 10, 16, kCentred);
    }

    RotBox = new platform::ComboBox(*this);
    RotBox->SetBounds(224, 296, 121, 24);
    for (const char* item : {"No Rotation", "Rotate Left", "Rotate Right"}) {
        RotBox->AddItem(item);
    }
    // Nothing is selected at first, which StarRotation reports as -1 until a value is put into the
    // list.
    RotBox->SetItemIndex(-1);

    for (platform::Label* label : {Label1, Label2, Label3, Label8, Label9}) {
        label->SetAutoSize(true);
    }
    for (platform::Label* label : CubeStrip) {
        label->SetAutoSize(true);
    }
    for (platform::Label* label : StarsStrip) {
        label->SetAutoSize(true);
    }

    SetTabOrder({OkBtn, CancelBtn, DefaultBtn, XBar, YBar, ZBar, StarBox, SpeedBar, StarBar,
                 FixedBox, RotBox, BackBox});
    OkBtn->SetFocus();
    SetCancelButton(CancelBtn);

    // Gives the preview a plain background to show until the first tick draws the cube.
    SmlScn.SetBrushColour(ButtonFaceColour());
    SmlScn.FillRect(0, 0, kPreviewSize, kPreviewSize);

    Timer1 = std::make_unique<platform::Timer>();
    Timer1->SetInterval(1);

    // Events are connected once the layout stands, so laying out fires none of them.
    const auto handler = [this](void (TConfig::*method)()) {
        return [this, method] { (this->*method)(); };
    };
    for (platform::ScrollBar* bar : {XBar, YBar, ZBar, StarBar, SpeedBar}) {
        bar->OnChange = handler(&TConfig::BarChange);
    }
    StarBox->OnClick = handler(&TConfig::StarBoxClick);
    FixedBox->OnClick = handler(&TConfig::FixedBoxClick);
    OkBtn->OnClick = handler(&TConfig::OkBtnClick);
    CancelBtn->OnClick = handler(&TConfig::CancelBtnClick);
    DefaultBtn->OnClick = handler(&TConfig::DefaultBtnClick);
    // Nothing shows the preview while the dialog is hidden (the saver's run): a tick that
    // finds it hidden stops the timer, so it no longer wakes the saver's loop, and the next
    // show starts it again.
    Timer1->OnTimer = [this] {
        if (Visible()) {
            Timer1Timer();
        } else {
            Timer1->SetEnabled(false);
            previewPaused_ = true;
        }
    };
    Timer1->SetEnabled(true);
}

TConfig::~TConfig() {
    // Clears the registration only if it is still this dialog's; if another one has registered
    // since, the saver goes on reading from that one.
    if (display::Settings == this) {
        display::Settings = nullptr;
    }
}

// Gives the preview faces their corners and colours, then loads the settings. The corners are put
// back to their starting places here, while each tick turns them further where they stand.
void TConfig::FormCreate() {
    BuildPreviewGeometry();
    SetPreviewColours();
    LoadConfig();
}

// Rewrites all five value labels, whichever bar moved, so one handler serves every bar and
// FormShow can call it to refresh them. It also points the shared CubeCentre at the preview image.
void TConfig::BarChange() {
    display::CubeCentre = display::CentreOf(SmlScn);
    const auto show = [](platform::Label* label, const char* text, int value) {
        label->SetCaption(text + std::to_string(value));
    };
    show(Label1, "X Speed: ", XBar->Position());
    show(Label2, "Y Speed: ", YBar->Position());
    show(Label3, "Z Speed: ", ZBar->Position());
    show(Label8, "Speed: ", SpeedBar->Position());
    show(Label9, "Amount: ", StarBar->Position());
}

void TConfig::FormShow() {
    BarChange();
    // Restarts the timer only if a hidden tick stopped it; clearing the flag keeps a later show
    // from doing so again without a new pause.
    if (previewPaused_) {
        previewPaused_ = false;
        Timer1->SetEnabled(true);
    }
}

// CubeCentre is a global that the star drawing reads too, so each paint sets it back to the centre
// of the preview image.
void TConfig::FormPaint() {
    display::CubeCentre = display::CentreOf(SmlScn);
}

void TConfig::OkBtnClick() {
    // A failed write raises before the close, so the dialog stays open.
    SaveConfig();
    Close();
}

// Closes without calling SaveConfig and puts no earlier values back into the controls.
void TConfig::CancelBtnClick() {
    Close();
}

void TConfig::StarBoxClick() {
    const bool enabled = StarBox->Checked();
    for (platform::Control* control : std::initializer_list<platform::Control*>{
             SpeedBar, StarBar, RotBox, FixedBox, Label8, Label9, BackBox}) {
        control->SetEnabled(enabled);
    }
    // Has to come last, because the loop has just enabled everything when stars are on. With a
    // fixed field this call turns the speed, direction and rotation controls off again and leaves
    // the amount and FixedBox usable.
    FixedBoxClick();
}

// Fixed stars do not use the controls in moving, so a tick disables them. Without the tick they
// come back only while StarBox is checked; with both boxes clear nothing is changed here, and the
// controls stay disabled as StarBoxClick left them.
void TConfig::FixedBoxClick() {
    const std::initializer_list<platform::Control*> moving{SpeedBar, Label8, BackBox, RotBox};
    if (FixedBox->Checked()) {
        for (platform::Control* control : moving) {
            control->SetEnabled(false);
        }
    } else if (StarBox->Checked()) {
        for (platform::Control* control : moving) {
            control->SetEnabled(true);
        }
    }
}

} // namespace options
