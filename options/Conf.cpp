// The options dialog's layout and handlers.
#include "options/Conf.h"

#include "display/Facelet.h"
#include "platform/forms/Application.h"
#include "platform/forms/CanvasImage.h"
#include "platform/forms/Font.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTimer>

namespace options {

TConfig* Config = nullptr;

namespace {

constexpr int kClientWidth = 361;
constexpr int kClientHeight = 385;
constexpr int kPreviewSize = 105;
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
// Set on the preview timer when a tick found the dialog hidden and stopped it.
constexpr char kPausedWhileHidden[] = "orlixssPausedWhileHidden";

// The classic look: the Windows style of the time, with the fixed square thumb of its scroll
// bars.
class ClassicStyle : public QProxyStyle {
public:
    ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarSliderMin) {
            return 16;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Shows the preview image; drawing into the image asks for a repaint.
class ImageView : public QWidget {
public:
    // The image keeps its size, so one view of its pixels serves every paint.
    ImageView(const platform::Canvas& image, QWidget* parent)
        : QWidget(parent), image_(platform::ImageOf(image)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }

private:
    const QImage image_;
};

// List items 16 pixels high.
class ItemHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

// A label that keeps its left edge and height and takes the width of its text.
void SizeToText(QLabel* label) {
    label->resize(label->sizeHint().width(), label->height());
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, int height,
                  Qt::Alignment alignment = kLeft) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, height);
    label->setAlignment(alignment);
    return label;
}

QFrame* MakeBevel(QWidget* parent, int left, int top, int width, int height,
                  QFrame::Shadow shadow) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Panel | shadow);
    bevel->setLineWidth(1);
    bevel->setGeometry(left, top, width, height);
    return bevel;
}

QScrollBar* MakeBar(QWidget* parent, int left, int top, int minimum, int maximum, int position,
                    int step) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setGeometry(left, top, 121, 17);
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setSingleStep(step);
    bar->setPageStep(step);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QCheckBox* MakeCheckBox(QWidget* parent, const QString& text, int left, int top, int width,
                        bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setGeometry(left, top, width, 17);
    box->setChecked(checked);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int left) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(left, 344, 89, 33);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The dialog's layout, a table per kind of control, made in this order: the bevels first, so
// that everything else lies on top of them.

struct BevelRow {
    QFrame* TConfig::*Member;
    int Left, Top, Width, Height;
    QFrame::Shadow Shadow;
};
constexpr BevelRow kBevels[]{
    {&TConfig::Bevel2, 8, 8, 345, 137, QFrame::Sunken},
    {&TConfig::Bevel5, 8, 152, 17, 81, QFrame::Raised},
    {&TConfig::Bevel1, 25, 152, 328, 81, QFrame::Sunken},
    {&TConfig::Bevel4, 8, 240, 17, 89, QFrame::Raised},
    {&TConfig::Bevel3, 25, 240, 328, 89, QFrame::Sunken},
};

// Labels are 16 high; the value labels take the width of their text later.
struct LabelRow {
    QLabel* TConfig::*Member;
    const char* Text;
    int Left, Top, Width;
    Qt::Alignment Alignment;
};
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

// Horizontal scroll bars, 121 x 17, with the range of their setting, at its factory value.
struct BarRow {
    QScrollBar* TConfig::*Member;
    Control Setting;
    int Left, Top, Step;
};
// clang-format off
constexpr BarRow kBars[]{
    {&TConfig::XBar,     Control::XBar,     176, 160,  1},
    {&TConfig::YBar,     Control::YBar,     176, 184,  1},
    {&TConfig::ZBar,     Control::ZBar,     176, 208,  1},
    {&TConfig::StarBar,  Control::StarBar,  224, 248, 10},
    {&TConfig::SpeedBar, Control::SpeedBar, 224, 272,  1},
};
// clang-format on

// Check boxes, 17 high, checked as laid out: loading the settings then toggles the ones whose
// setting differs, and those toggles set the enabling.
struct BoxRow {
    QCheckBox* TConfig::*Member;
    const char* Text;
    int Left, Top, Width;
    bool Checked;
};
constexpr BoxRow kBoxes[]{
    {&TConfig::StarBox, "Enabled", 32, 248, 73, true},
    {&TConfig::BackBox, "Backwards", 32, 272, 97, false},
    {&TConfig::FixedBox, "Fixed Position", 32, 296, 113, false},
};

// Push buttons, 89 x 33, along the bottom.
struct ButtonRow {
    QPushButton* TConfig::*Member;
    const char* Text;
    int Left;
};
constexpr ButtonRow kButtons[]{{&TConfig::OkBtn, "OK", 8},
                               {&TConfig::CancelBtn, "Cancel", 136},
                               {&TConfig::DefaultBtn, "Default", 264}};

// The settings file for the title block, the home folder written as "~".
QString ShortSettingsPath() {
    const QString path = QFile::decodeName(QByteArray::fromStdString(SettingsFilePath()));
    if (path.isEmpty()) {
        return QStringLiteral("none (no configuration folder)");
    }
    const QString home = QDir::homePath();
    if (home.size() > 1 && path.startsWith(home + QLatin1Char('/'))) {
        return QLatin1Char('~') + path.mid(home.size());
    }
    return path;
}

} // namespace

TConfig::TConfig() : SmlScn(kPreviewSize, kPreviewSize) {
    display::Settings = this; // the saver reads its settings from these controls
    setObjectName(QStringLiteral("Config"));
    setWindowTitle(QStringLiteral("Options for Orlix Screen Saver"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(platform::SystemFont());

    for (const BevelRow& row : kBevels) {
        this->*row.Member = MakeBevel(this, row.Left, row.Top, row.Width, row.Height, row.Shadow);
    }
    for (const LabelRow& row : kLabels) {
        this->*row.Member = MakeLabel(this, QString::fromLatin1(row.Text), row.Left, row.Top,
                                      row.Width, 16, row.Alignment);
    }
    for (const BarRow& row : kBars) {
        const SettingRow& setting = SettingOf(row.Setting);
        this->*row.Member = MakeBar(this, row.Left, row.Top, setting.Minimum, setting.Maximum,
                                    setting.Default, row.Step);
    }
    for (const BoxRow& row : kBoxes) {
        this->*row.Member = MakeCheckBox(this, QString::fromLatin1(row.Text), row.Left, row.Top,
                                         row.Width, row.Checked);
    }
    for (const ButtonRow& row : kButtons) {
        this->*row.Member = MakeButton(this, QString::fromLatin1(row.Text), row.Left);
    }
    Label4->setFont(platform::SystemFont(true));
    QPalette black = Label4->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label4->setPalette(black);
    Label5->setText(Label5->fontMetrics().elidedText(
        QStringLiteral("Settings: ") + ShortSettingsPath(), Qt::ElideMiddle, 209));

    SmlScnView = new ImageView(SmlScn, this);
    SmlScnView->setObjectName(QStringLiteral("SmlScn"));
    SmlScnView->setGeometry(232, 24, kPreviewSize, kPreviewSize);

    const char* cube = "CUBE";
    for (int i = 0; i < 4; ++i) {
        CubeStrip[static_cast<std::size_t>(i)] =
            MakeLabel(this, QString(QLatin1Char(cube[i])), 12, 160 + 16 * i, 10, 16);
    }
    const char* stars = "STARS";
    for (int i = 0; i < 5; ++i) {
        StarsStrip[static_cast<std::size_t>(i)] =
            MakeLabel(this, QString(QLatin1Char(stars[i])), 12, 244 + 16 * i, 10, 16, kCentred);
    }

    RotBox = new QComboBox(this);
    RotBox->setGeometry(224, 296, 121, 24);
    RotBox->setEditable(false);
    RotBox->setItemDelegate(new ItemHeight(RotBox));
    RotBox->addItems({QStringLiteral("No Rotation"), QStringLiteral("Rotate Left"),
                      QStringLiteral("Rotate Right")});
    RotBox->setCurrentIndex(-1);

    for (QLabel* label : {Label1, Label2, Label3, Label8, Label9}) {
        SizeToText(label);
    }
    for (QLabel* label : CubeStrip) {
        SizeToText(label);
    }
    for (QLabel* label : StarsStrip) {
        SizeToText(label);
    }

    const QList<QWidget*> tabOrder{OkBtn,   CancelBtn, DefaultBtn, XBar,     YBar,   ZBar,
                                   StarBox, SpeedBar,  StarBar,    FixedBox, RotBox, BackBox};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    OkBtn->setFocus();

    auto* style = new ClassicStyle();
    style->setParent(this);
    setStyle(style);
    setPalette(style->standardPalette());
    RotBox->view(); // the list's popup, made now so that it takes the style too
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setStyle(style);
    }
    SmlScn.SetBrushColour(ButtonFaceColour());
    SmlScn.FillRect(0, 0, kPreviewSize, kPreviewSize);

    Timer1 = new QTimer(this);
    Timer1->setInterval(platform::TimerInterval(1));

    // Events are connected once the layout stands, so laying out fires none of them.
    const auto run = [this](void (TConfig::*handler)()) {
        return [this, handler] { platform::RunHandler([this, handler] { (this->*handler)(); }); };
    };
    for (QScrollBar* bar : {XBar, YBar, ZBar, StarBar, SpeedBar}) {
        connect(bar, &QScrollBar::valueChanged, this, run(&TConfig::BarChange));
    }
    connect(StarBox, &QCheckBox::toggled, this, run(&TConfig::StarBoxClick));
    connect(FixedBox, &QCheckBox::toggled, this, run(&TConfig::FixedBoxClick));
    connect(OkBtn, &QPushButton::clicked, this, run(&TConfig::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, run(&TConfig::CancelBtnClick));
    connect(DefaultBtn, &QPushButton::clicked, this, run(&TConfig::DefaultBtnClick));
    // Nothing shows the preview while the dialog is hidden (the saver's run): a tick that
    // finds it hidden stops the timer, so it no longer wakes the saver's loop, and the next
    // show starts it again.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            platform::RunHandler([this] { Timer1Timer(); });
        } else {
            Timer1->stop();
            Timer1->setProperty(kPausedWhileHidden, true);
        }
    });
    Timer1->start();
}

TConfig::~TConfig() {
    if (display::Settings == this) {
        display::Settings = nullptr;
    }
}

void TConfig::FormCreate() {
    BuildPreviewGeometry();
    SetPreviewColours();
    LoadConfig();
}

void TConfig::BarChange() {
    display::CubeCentre = display::CentreOf(SmlScn);
    const auto show = [](QLabel* label, const char* text, int value) {
        label->setText(QString::fromLatin1(text) + QString::number(value));
        SizeToText(label);
    };
    show(Label1, "X Speed: ", XBar->value());
    show(Label2, "Y Speed: ", YBar->value());
    show(Label3, "Z Speed: ", ZBar->value());
    show(Label8, "Speed: ", SpeedBar->value());
    show(Label9, "Amount: ", StarBar->value());
}

void TConfig::FormPaint() {
    display::CubeCentre = display::CentreOf(SmlScn);
}

void TConfig::OkBtnClick() {
    // A failed write raises before the close, so the dialog stays open.
    SaveConfig();
    close();
}

void TConfig::CancelBtnClick() {
    close();
}

void TConfig::StarBoxClick() {
    const bool enabled = StarBox->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{SpeedBar, StarBar, RotBox, FixedBox,
                                                            Label8, Label9, BackBox}) {
        control->setEnabled(enabled);
    }
    FixedBoxClick();
}

void TConfig::FixedBoxClick() {
    const std::initializer_list<QWidget*> moving{SpeedBar, Label8, BackBox, RotBox};
    if (FixedBox->isChecked()) {
        for (QWidget* control : moving) {
            control->setEnabled(false);
        }
    } else if (StarBox->isChecked()) {
        for (QWidget* control : moving) {
            control->setEnabled(true);
        }
    }
}

platform::Colour TConfig::ButtonFaceColour() const {
    const QColor face = palette().color(QPalette::Button);
    return static_cast<platform::Colour>(face.red()) |
           (static_cast<platform::Colour>(face.green()) << 8) |
           (static_cast<platform::Colour>(face.blue()) << 16);
}

void TConfig::reject() {
    platform::RunHandler([this] { CancelBtnClick(); });
}

void TConfig::setVisible(bool visible) {
    if (visible && !isVisible()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QDialog::setVisible(visible);
}

void TConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        platform::RunHandler([this] { BarChange(); });
    }
    if (Timer1->property(kPausedWhileHidden).toBool()) {
        Timer1->setProperty(kPausedWhileHidden, false);
        Timer1->start();
    }
}

void TConfig::paintEvent(QPaintEvent* event) {
    platform::RunHandler([this] { FormPaint(); });
    QDialog::paintEvent(event);
}

void TConfig::closeEvent(QCloseEvent* event) {
    // The window's close command, like Cancel, discards the edits.
    event->accept();
}

} // namespace options
