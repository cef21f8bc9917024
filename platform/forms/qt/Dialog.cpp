/*
 * Builds a fixed-size Qt dialog in the classic look and passes its show, paint, close and Escape
 * events to the owning Dialog through RunHandler. Controls enter controls_ through Adopt and leave
 * through Forget. The dialog deletes those still listed when it goes, so they must be made with
 * new.
 */
#include "platform/forms/Dialog.h"

#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"
#include "platform/forms/qt/Font.h"
#include "platform/forms/qt/QtDialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QShowEvent>
#include <QStyleFactory>

#include <algorithm>

namespace platform {

namespace {

// The classic look: the Windows style of the time, with the fixed square thumb of its scroll
// bars.
class ClassicStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the base style it is given.
    ClassicStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ScrollBarSliderMin) {
            return 16;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

class DialogWindow : public QDialog {
public:
    explicit DialogWindow(Dialog& owner) : owner_(owner) {}

    // Escape takes the Cancel button's path.
    void reject() override {
        // QDialog's own reject is not called, so the dialog stays open unless the Cancel handler
        // closes it.
        RunHandler([this] { NativeDialog::Cancel(owner_); });
    }

    // Centred on the primary screen's work area when shown.
    void setVisible(bool visible) override {
        // Showing a dialog that is already visible leaves it where the user moved it.
        if (visible && !isVisible()) {
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect area = screen->availableGeometry();
                // In a 1920 by 1040 area at 0, 0 the centre is 959, 519, so a 400 by 300 dialog
                // goes to 759, 369.
                move(area.center() - QPoint(width() / 2, height() / 2));
            }
        }
        QDialog::setVisible(visible);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A spontaneous show is a restore from minimised, which must not run the show handler
        // again.
        if (!event->spontaneous()) {
            RunHandler([this] { NativeDialog::Show(owner_); });
        }
    }

    void paintEvent(QPaintEvent* event) override {
        // The handler runs before the dialog paints itself.
        RunHandler([this] { NativeDialog::Paint(owner_); });
        QDialog::paintEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        RunHandler([this] { NativeDialog::Close(owner_); });
        // The dialog closes whatever the handler did. QDialog's version is left out because it
        // calls reject, which would run the Cancel handler as well.
        event->accept();
    }

private:
    Dialog& owner_;
};

} // namespace

Dialog::Dialog() : native_(std::make_unique<NativeDialog>()) {
    auto* window = new DialogWindow(*this);
    native_->Window = window;
    window_ = std::make_unique<NativeWindow>(window);
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setFont(SystemFont());
    auto* style = new ClassicStyle();
    // setStyle takes no ownership; the window as parent frees the style.
    style->setParent(window);
    native_->Style = style;
    window->setStyle(style);
    window->setPalette(style->standardPalette());
}

Dialog::~Dialog() {
    // The window deletes the controls' widgets, then the controls go, touching neither.
    const std::vector<Control*> controls = std::move(controls_);
    controls_.clear();
    for (Control* control : controls) {
        // Tells the control's destructor that its widget is gone and that there is no list to
        // leave.
        control->owner_ = nullptr;
    }
    delete native_->Window;
    native_->Window = nullptr;
    native_->Owner.reset();
    // The last control made goes first, as with members of a class.
    for (auto control = controls.rbegin(); control != controls.rend(); ++control) {
        delete *control;
    }
}

NativeWindow& Dialog::Native() const {
    return *window_;
}

std::string Dialog::Caption() const {
    return native_->Window->windowTitle().toStdString();
}

int Dialog::ClientWidth() const {
    return native_->Window->width();
}

int Dialog::ClientHeight() const {
    return native_->Window->height();
}

void Dialog::SetClientSize(int width, int height) {
    native_->Window->setFixedSize(width, height);
}

int Dialog::Left() const {
    return native_->Window->x();
}

int Dialog::Top() const {
    return native_->Window->y();
}

void Dialog::SetOwnerWindow(std::uintptr_t window) {
    QWidget* dialog = native_->Window;
    // Window 0 leaves the dialog without an owner.
    std::unique_ptr<QWindow> owner(window != 0 ? QWindow::fromWinId(static_cast<WId>(window))
                                               : nullptr);
    dialog->winId(); // the dialog's own window, to hang it on
    if (QWindow* handle = dialog->windowHandle()) {
        handle->setTransientParent(owner.get());
    }
    // The previous owner is freed only now, after the dialog has been hung on the new one.
    native_->Owner = std::move(owner);
}

void Dialog::SetTabOrder(std::initializer_list<const Control*> controls) {
    const Control* previous = nullptr;
    for (const Control* control : controls) {
        // Qt takes the order in pairs: A, B, C become A to B, then B to C.
        if (previous != nullptr) {
            QWidget::setTabOrder(WidgetOf(*previous), WidgetOf(*control));
        }
        previous = control;
    }
}

Colour Dialog::ButtonFaceColour() const {
    const QColor face = native_->Window->palette().color(QPalette::Button);
    // Packed with red in the low byte, the layout Label::SetFontColour unpacks.
    return static_cast<Colour>(face.red()) | (static_cast<Colour>(face.green()) << 8) |
           (static_cast<Colour>(face.blue()) << 16);
}

void Dialog::Adopt(Control* control) {
    controls_.push_back(control);
}

void Dialog::Forget(const Control* control) {
    std::erase(controls_, control);
    // Otherwise Escape would reach for a deleted button.
    if (cancel_ == control) {
        cancel_ = nullptr;
    }
}

void Dialog::Cancel() {
    // Without a Cancel button, or with no handler on it, Escape does nothing.
    if (cancel_ != nullptr) {
        // As a click, but also when disabled: Escape always leaves.
        if (const auto& handler = cancel_->OnClick) {
            handler();
        }
    }
}

} // namespace platform
