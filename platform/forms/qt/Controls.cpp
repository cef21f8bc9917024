#include "platform/forms/Controls.h"

#include "platform/forms/Application.h"
#include "platform/forms/qt/CanvasImage.h"
#include "platform/forms/qt/Font.h"
#include "platform/forms/qt/QtDialog.h"
#include "platform/x11/X11Presenter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace platform {

namespace {

// A new widget on the dialog's window, in the dialog's look.
template <class Widget, class... Arguments>
std::unique_ptr<NativeControl> Make(Dialog& owner, Arguments... arguments) {
    // The dialog's window is the parent and deletes the widget if it goes first; otherwise
    // Control's destructor does.
    auto* widget = new Widget(arguments..., WidgetOf(owner));
    // Qt does not pass a widget's style on to its children, so each control is given the dialog's
    // style itself.
    widget->setStyle(owner.Backend().Style);
    return std::make_unique<NativeControl>(NativeControl{widget});
}

// The cast is unchecked: Widget must be the type the control's constructor made.
template <class Widget> Widget* As(const Control& control) {
    return static_cast<Widget*>(WidgetOf(control));
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs a handler, if there is one, through the default error report.
void Fire(const std::function<void()>& handler) {
    if (handler) {
        RunHandler(handler);
    }
}

// List items 16 pixels high.
class ItemHeight : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the height is fixed; the width still follows the item's text.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 16};
    }
};

// Shows the canvas. Qt paints it when the dialog is exposed; each new frame after that goes to
// the X server straight, one image request into the dialog's window where the view lies, with
// no wait for the server, as the saver's window does. The canvas keeps its size, so one view
// of its pixels serves every paint. On a screen of N device pixels per logical one (or more,
// short of N + 1) each canvas pixel takes N x N device pixels, centred on the view's area.
class ImageView : public QWidget {
public:
    // The view keeps a reference and a pointer into the pixels, so the picture must outlive it.
    ImageView(const Canvas& picture, QWidget* parent)
        : QWidget(parent), picture_(picture), image_(ImageOf(picture)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void Invalidate() {
        X11Presenter* presenter = isVisible() ? Presenter() : nullptr;
        if (presenter == nullptr) {
            update();
            return;
        }
        const Placement at = Place();
        // A frame of one pixel shown in whole x whole: each picture pixel a whole block.
        const Scaling blocks{1, 1, at.Whole, at.Whole};
        presenter->PutCanvas(picture_, 0, 0, at.Left / at.Whole, at.Top / at.Whole,
                             picture_.Width(), picture_.Height(), at.Whole > 1 ? &blocks : nullptr);
        presenter->Flush();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Placement at = Place();
        if (at.Whole != 1 || at.Left != at.AreaLeft || at.Top != at.AreaTop) {
            painter.fillRect(rect(), palette().color(backgroundRole()));
        }
        // Drawn at its device pixels times whole, where the presenter puts it.
        const qreal ratio = devicePixelRatioF();
        QImage image = image_;
        image.setDevicePixelRatio(ratio / at.Whole);
        const QPoint origin = mapTo(window(), QPoint(0, 0));
        painter.drawImage(QPointF(at.Left / ratio - origin.x(), at.Top / ratio - origin.y()),
                          image);
    }

private:
    // Where the picture's first pixel shows in the window's device pixels (on a multiple of
    // Whole, for the presenter's blocks), the device pixels per picture pixel, and where the
    // view's area begins.
    struct Placement {
        int Left;
        int Top;
        int Whole;
        int AreaLeft;
        int AreaTop;
    };
    Placement Place() const {
        const qreal ratio = devicePixelRatioF();
        const int whole = WholeScale(ratio);
        const QPoint at = mapTo(window(), QPoint(0, 0));
        // The area's device pixels [first, end) along one axis, and the picture's start in it.
        const auto start = [&](int from, int size, int pictureSize) {
            const int first = qRound(from * ratio);
            const int end = qRound((from + size) * ratio);
            const int centred = first + std::max(0, (end - first - pictureSize * whole) / 2);
            const int up = (centred + whole - 1) / whole * whole;
            return up + pictureSize * whole <= end ? up : centred / whole * whole;
        };
        return {start(at.x(), width(), picture_.Width()),
                start(at.y(), height(), picture_.Height()), whole, qRound(at.x() * ratio),
                qRound(at.y() * ratio)};
    }

    // The presenter for the dialog's window on X11, made once that window exists, and again
    // for a new one; null elsewhere (the presenter asks for X11), or where the window's pixels
    // cannot be drawn.
    X11Presenter* Presenter() {
        // Unlike winId, internalWinId does not create a native window when there is none yet; it
        // returns 0.
        const WId window = this->window()->internalWinId();
        if (window == 0) {
            return nullptr;
        }
        if (window != presented_) {
            // Remembered before the outcome is known, so a window that yields no presenter is not
            // tried again at every frame.
            presented_ = window;
            presenter_ = X11Presenter::ForWindow(static_cast<std::uint32_t>(window));
        }
        return presenter_.get();
    }

    const Canvas& picture_;
    const QImage image_;
    WId presented_ = 0;
    std::unique_ptr<X11Presenter> presenter_;
};

} // namespace

// ---- Control -------------------------------------------------------------------------------

Control::Control(Dialog& owner, std::unique_ptr<NativeControl> native)
    : owner_(&owner), native_(std::move(native)) {
    // From here on the dialog knows the control and deletes it in its own destructor, unless the
    // control goes first and is forgotten.
    owner.Adopt(this);
}

// Also when a constructor further down throws: the dialog then forgets the half-made control.
Control::~Control() {
    // A null owner means the dialog is being destroyed and its window has already deleted the
    // widget; deleting it here too would free it twice.
    if (owner_ != nullptr) {
        owner_->Forget(this);
        delete native_->Widget;
    }
}

int Control::Left() const {
    return native_->Widget->x();
}

int Control::Top() const {
    return native_->Widget->y();
}

int Control::Width() const {
    return native_->Widget->width();
}

int Control::Height() const {
    return native_->Widget->height();
}

void Control::SetBounds(int left, int top, int width, int height) {
    native_->Widget->setGeometry(left, top, width, height);
}

bool Control::Enabled() const {
    return native_->Widget->isEnabled();
}

void Control::SetEnabled(bool enabled) {
    native_->Widget->setEnabled(enabled);
}

bool Control::Focused() const {
    return native_->Widget->hasFocus();
}

void Control::SetFocus() {
    native_->Widget->setFocus();
}

// ---- ScrollBar -----------------------------------------------------------------------------

ScrollBar::ScrollBar(Dialog& owner) : Control(owner, Make<QScrollBar>(owner, Qt::Horizontal)) {
    QScrollBar* bar = As<QScrollBar>(*this);
    bar->setFocusPolicy(Qt::StrongFocus);
    // Qt signals every change of value, so OnChange also runs when SetPosition or SetRange moves
    // the thumb, not just for the user. With the bar as context the connection ends with the
    // widget.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this] { Fire(OnChange); });
}

int ScrollBar::Min() const {
    return As<QScrollBar>(*this)->minimum();
}

int ScrollBar::Max() const {
    return As<QScrollBar>(*this)->maximum();
}

// Qt pulls the position into the new range: at position 80, a range of 0 to 50 leaves 50 and runs
// OnChange.
void ScrollBar::SetRange(int min, int max) {
    As<QScrollBar>(*this)->setRange(min, max);
}

int ScrollBar::Position() const {
    return As<QScrollBar>(*this)->value();
}

// A position outside the range is clamped to it, and setting the present one again runs no
// handler.
void ScrollBar::SetPosition(int position) {
    As<QScrollBar>(*this)->setValue(position);
}

int ScrollBar::SmallChange() const {
    return As<QScrollBar>(*this)->singleStep();
}

void ScrollBar::SetSmallChange(int change) {
    As<QScrollBar>(*this)->setSingleStep(change);
}

int ScrollBar::LargeChange() const {
    return As<QScrollBar>(*this)->pageStep();
}

void ScrollBar::SetLargeChange(int change) {
    As<QScrollBar>(*this)->setPageStep(change);
}

// ---- CheckBox ------------------------------------------------------------------------------

CheckBox::CheckBox(Dialog& owner) : Control(owner, Make<QCheckBox>(owner)) {
    QCheckBox* box = As<QCheckBox>(*this);
    // The signal is toggled, not clicked: OnClick also runs when SetChecked changes the state, and
    // not when it sets the state the box already has.
    QObject::connect(box, &QCheckBox::toggled, box, [this] { Fire(OnClick); });
}

std::string CheckBox::Caption() const {
    return As<QCheckBox>(*this)->text().toStdString();
}

void CheckBox::SetCaption(const std::string& caption) {
    As<QCheckBox>(*this)->setText(ToQt(caption));
}

bool CheckBox::Checked() const {
    return As<QCheckBox>(*this)->isChecked();
}

void CheckBox::SetChecked(bool checked) {
    As<QCheckBox>(*this)->setChecked(checked);
}

// ---- ComboBox ------------------------------------------------------------------------------

ComboBox::ComboBox(Dialog& owner) : Control(owner, Make<QComboBox>(owner)) {
    QComboBox* list = As<QComboBox>(*this);
    list->setEditable(false);
    // A view does not own its delegate; the list as parent frees it.
    list->setItemDelegate(new ItemHeight(list));
    // The list's popup, made now so that it takes the dialog's look too.
    list->view();
    // The popup's widgets are children of the list, and its style does not reach them by itself.
    for (QWidget* part : list->findChildren<QWidget*>()) {
        part->setStyle(owner.Backend().Style);
    }
}

// Qt makes the first item added to an empty list the current one; SetItemIndex(-1) clears that
// choice.
void ComboBox::AddItem(const std::string& item) {
    As<QComboBox>(*this)->addItem(ToQt(item));
}

int ComboBox::Count() const {
    return As<QComboBox>(*this)->count();
}

// An index outside the list gives an empty string.
std::string ComboBox::Item(int index) const {
    return As<QComboBox>(*this)->itemText(index).toStdString();
}

int ComboBox::ItemIndex() const {
    return As<QComboBox>(*this)->currentIndex();
}

void ComboBox::SetItemIndex(int index) {
    // Anything outside the list means no selection: with three items, 2 selects the last, while 3
    // and -5 both become -1.
    As<QComboBox>(*this)->setCurrentIndex(index >= 0 && index < Count() ? index : -1);
}

std::string ComboBox::Text() const {
    return As<QComboBox>(*this)->currentText().toStdString();
}

// ---- Label ---------------------------------------------------------------------------------

Label::Label(Dialog& owner) : Control(owner, Make<QLabel>(owner)) {
    SetAlignment(Alignment::Left);
}

std::string Label::Caption() const {
    return As<QLabel>(*this)->text().toStdString();
}

void Label::SetCaption(const std::string& caption) {
    As<QLabel>(*this)->setText(ToQt(caption));
    if (autoSize_) {
        SizeToText();
    }
}

// The text is cut to the width and font the label has now, so both must be set before the call.
// Caption then returns the shortened text, not the full one.
void Label::SetElidedCaption(const std::string& caption) {
    QLabel* label = As<QLabel>(*this);
    SetCaption(label->fontMetrics()
                   .elidedText(ToQt(caption), Qt::ElideMiddle, label->width())
                   .toStdString());
}

void Label::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize_) {
        SizeToText();
    }
}

// The text is centred vertically in either case; the choice is only horizontal.
void Label::SetAlignment(Alignment alignment) {
    As<QLabel>(*this)->setAlignment(
        (alignment == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

bool Label::Bold() const {
    return As<QLabel>(*this)->font().bold();
}

void Label::SetBold(bool bold) {
    As<QLabel>(*this)->setFont(SystemFont(bold));
}

void Label::SetFontColour(Colour colour) {
    QLabel* label = As<QLabel>(*this);
    QPalette palette = label->palette();
    // Red is in the low byte and blue in the third: 0x336699 gives red 0x99, green 0x66 and blue
    // 0x33.
    palette.setColor(QPalette::WindowText,
                     QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                            static_cast<int>((colour >> 16) & 0xFF)));
    label->setPalette(palette);
}

// Only the width follows the text; the height stays as SetBounds left it.
void Label::SizeToText() {
    QLabel* label = As<QLabel>(*this);
    label->resize(label->sizeHint().width(), label->height());
}

// ---- Bevel ---------------------------------------------------------------------------------

Bevel::Bevel(Dialog& owner, BevelStyle style) : Control(owner, Make<QFrame>(owner)) {
    QFrame* frame = As<QFrame>(*this);
    frame->setFrameStyle(QFrame::Panel |
                         (style == BevelStyle::Raised ? QFrame::Raised : QFrame::Sunken));
    frame->setLineWidth(1);
}

// ---- Button --------------------------------------------------------------------------------

namespace {

// Enter presses the focused push button, as the old library's did. No button is the dialog's
// default (nor an automatic one, which a dialog would make its default when it shows), so
// Enter elsewhere presses nothing.
class PushButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

Button::Button(Dialog& owner) : Control(owner, Make<PushButton>(owner)) {
    QPushButton* button = As<QPushButton>(*this);
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Fire(OnClick); });
}

std::string Button::Caption() const {
    return As<QPushButton>(*this)->text().toStdString();
}

void Button::SetCaption(const std::string& caption) {
    As<QPushButton>(*this)->setText(ToQt(caption));
}

// Takes the same path as a user's press, through the clicked signal to OnClick; a disabled button
// ignores it.
void Button::Click() {
    As<QPushButton>(*this)->click();
}

// ---- Image ---------------------------------------------------------------------------------

Image::Image(Dialog& owner, const Canvas& picture)
    : Control(owner, std::make_unique<NativeControl>(
                         NativeControl{new ImageView(picture, WidgetOf(owner))})) {
    // Make takes its arguments by value, and the view must refer to the caller's canvas rather
    // than a copy, so it is built directly and given the style here.
    WidgetOf(*this)->setStyle(owner.Backend().Style);
}

void Image::Invalidate() {
    // The cast holds because the constructor makes no other kind of widget.
    static_cast<ImageView*>(WidgetOf(*this))->Invalidate();
}

} // namespace platform
