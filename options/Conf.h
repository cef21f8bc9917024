#pragma once
// The options dialog: the nine settings in its controls, OK / Cancel / Default, and a live
// preview cube. Its controls are the settings store that the saver reads.

#include "cube/Geometry.h"
#include "display/SaverSettings.h"
#include "options/SettingsTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dialog.h"
#include "platform/forms/Timer.h"
#include "platform/raster/Canvas.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace options {

// The settings file's name; it lives in the per-user configuration folder.
inline constexpr const char* kSettingsFileName = "ORLIXSS.INI";

// The settings file: the one set by SetSettingsFilePath, else ORLIXSS.INI in the per-user
// configuration folder, looked up at each use: $XDG_CONFIG_HOME when it is absolute, else
// ~/.config, the home folder from $HOME or, without it, from the user database. The path is
// the environment's bytes as they are. Empty when there is no absolute configuration folder:
// the defaults are read, and saving gives the write error.
std::string SettingsFilePath();
// Sets the settings file for the rest of the run; an empty path goes back to the usual one.
void SetSettingsFilePath(const std::string& path);

// The preview cube: six 20 x 20 faces about the origin, apart from the big cube's facelets.
extern std::array<cube::Facelet, 6> PreviewFaces;

// The canonical corners of the six preview faces, nothing else.
void BuildPreviewGeometry();
// Face i of the preview takes colour i of the big cube.
void SetPreviewColours();
// Turns every corner of the preview by the three angles (see cube::RotatePoint).
void RotatePreview(std::int16_t angleX, std::int16_t angleZ, std::int16_t angleY);

// The facing value above which a preview face is filled.
inline constexpr std::int16_t kPreviewThreshold = 15;

// The dialog owns its controls; the members only point at them.
class TConfig : public platform::Dialog, public display::SaverSettings {
public:
    TConfig();
    ~TConfig() override;

    platform::ScrollBar* XBar = nullptr;
    platform::ScrollBar* YBar = nullptr;
    platform::ScrollBar* ZBar = nullptr;
    platform::ScrollBar* SpeedBar = nullptr;
    platform::ScrollBar* StarBar = nullptr;
    platform::CheckBox* StarBox = nullptr;
    platform::CheckBox* FixedBox = nullptr;
    platform::CheckBox* BackBox = nullptr;
    platform::ComboBox* RotBox = nullptr;

    platform::Button* OkBtn = nullptr;
    platform::Button* CancelBtn = nullptr;
    platform::Button* DefaultBtn = nullptr;

    // Value labels: X, Y, Z speed; star speed (Label8) and amount (Label9).
    platform::Label* Label1 = nullptr;
    platform::Label* Label2 = nullptr;
    platform::Label* Label3 = nullptr;
    platform::Label* Label8 = nullptr;
    platform::Label* Label9 = nullptr;
    // The title block: title, settings file, usage, date.
    platform::Label* Label4 = nullptr;
    platform::Label* Label5 = nullptr;
    platform::Label* Label6 = nullptr;
    platform::Label* Label7 = nullptr;
    // The side strips: S T A R S and C U B E.
    std::array<platform::Label*, 5> StarsStrip{}; // Label10..Label14
    std::array<platform::Label*, 4> CubeStrip{};  // Label15..Label18

    platform::Bevel* Bevel1 = nullptr;
    platform::Bevel* Bevel2 = nullptr;
    platform::Bevel* Bevel3 = nullptr;
    platform::Bevel* Bevel4 = nullptr;
    platform::Bevel* Bevel5 = nullptr;

    // The preview image, 105 x 105, and the control that shows it.
    platform::Canvas SmlScn;
    platform::Image* SmlScnView = nullptr;

    // Turns the preview; paused while the dialog is hidden.
    std::unique_ptr<platform::Timer> Timer1;

    void FormCreate();
    void BarChange();
    void FormShow();
    void FormPaint();
    void Timer1Timer();
    void OkBtnClick();
    void CancelBtnClick();
    void DefaultBtnClick();
    void StarBoxClick();
    void FixedBoxClick();

    void LoadConfig();
    void SaveConfig();

    // A setting as its control holds it: a check box gives 0 or 1, the list its index (-1 with
    // nothing selected).
    std::int32_t ControlValue(Control control) const;
    // Puts a setting into its control, which takes it as it takes the settings file's.
    void SetControlValue(Control control, std::int32_t value);

    // The settings the saver reads, from the controls as they stand.
    int XSpeed() const override { return ControlValue(Control::XBar); }
    int YSpeed() const override { return ControlValue(Control::YBar); }
    int ZSpeed() const override { return ControlValue(Control::ZBar); }
    bool StarsEnabled() const override { return ControlValue(Control::StarBox) != 0; }
    int StarAmount() const override { return ControlValue(Control::StarBar); }
    int StarSpeed() const override { return ControlValue(Control::SpeedBar); }
    bool StarsFixed() const override { return ControlValue(Control::FixedBox) != 0; }
    bool StarsBackwards() const override { return ControlValue(Control::BackBox) != 0; }
    int StarRotation() const override { return ControlValue(Control::RotBox); }

protected:
    void OnShow() override { FormShow(); }
    void OnPaint() override { FormPaint(); }

private:
    // A tick found the dialog hidden and stopped the timer; the next show starts it again.
    bool previewPaused_ = false;
};

extern TConfig* Config;

} // namespace options
