#pragma once
// The options dialog: the nine settings in its controls, OK / Cancel / Default, and a live
// preview cube. Its controls are the settings store that the saver reads.
// Contract for other folders (the owner of this file may add to it, not take away):
//   Config, and the controls XBar, YBar, ZBar, SpeedBar, StarBar, StarBox, FixedBox, BackBox,
//   RotBox with their Qt accessors (value(), isChecked(), currentIndex()).

#include <QDialog>

class QCheckBox;
class QComboBox;
class QScrollBar;

namespace options {

class TConfig : public QDialog {
    Q_OBJECT
public:
    TConfig();

    QScrollBar* XBar = nullptr;
    QScrollBar* YBar = nullptr;
    QScrollBar* ZBar = nullptr;
    QScrollBar* SpeedBar = nullptr;
    QScrollBar* StarBar = nullptr;
    QCheckBox* StarBox = nullptr;
    QCheckBox* FixedBox = nullptr;
    QCheckBox* BackBox = nullptr;
    QComboBox* RotBox = nullptr;

    void FormCreate();
};

extern TConfig* Config;

} // namespace options
