#pragma once
// The Qt side of a form: the widget that is its window, the window system's events turned into
// the form's handlers, and the presentation of the form's scene on X11, in a window of our own
// or in a host's.

#include "platform/forms/Form.h"
#include "platform/forms/qt/NativeWindow.h"
#include "platform/x11/X11Presenter.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class X11Host;

class FormWidget : public QWidget {
    Q_OBJECT
public:
    explicit FormWidget(Form& form);
    ~FormWidget() override;

    NativeWindow& Native() { return native_; }
    bool Shown() const { return isVisible(); }
    void Resize(int width, int height) { resize(width, height); }

    void SetStyle(BorderStyle border, FormStyle style);

    // Presents what the form's change lists hold, where the window shows it.
    void Present();
    bool Host(std::uintptr_t window, std::string* why);
    bool Hosted() const { return host_ != nullptr; }
    void SetHostGoneHandler(std::function<void()> handler) { hostGone_ = std::move(handler); }
    void ShowMaximized();
    void Maximize();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    // Whether the server shows what Present sends: a hosted window, or ours shown and exposed.
    bool Showing() const;
    // The scaling for the presenter: null where the frame's pixels are the window's.
    const Scaling* PresentScaling() const;
    // The frame's part that the window's device pixels in rect show.
    Form::Area FrameArea(const QRect& rect) const;
    // Our own window's frame: the window's device pixels at the screen's whole scale, or Qt's
    // logical pixels where Qt paints it. The resize handler runs when the frame's size changes
    // (always, when asked).
    void FitWindow(bool resized);
    // The scene's part in area of the frame: its fill, the copied image, its pixels.
    void PutScene(Form::Area wanted, const Scaling* scaling);
    // The copied image's pixels in part, which lies within the copy.
    void PutCopied(const Form::Area& part, const Scaling* scaling);
    // What changed since the last presentation.
    void PutChanges(const Scaling* scaling);
    // Sends the images put so far where a pixel to come may lie over one in another colour.
    void SendImagesUnlessPointsAgree();
    void WatchWindow();
    void FollowHost(QSize size);
    void ExposeHost(const QRect& rect);

    Form& form_;
    NativeWindow native_{this};
    // The window on the server that Present draws into (ours or a host's), where that is X11.
    std::unique_ptr<X11Presenter> presenter_;
    std::unique_ptr<X11Host> host_;
    QSize hostSize_;
    // How the frame shows in the window's device pixels, and the device pixels per logical
    // one of Qt's events on our own window.
    Scaling scaling_{0, 0, 0, 0};
    qreal ratio_ = 1;
    QPointer<QWindow> watchedWindow_;
    std::function<void()> hostGone_;
    // A presentation's pixels and their colours, kept for the next one.
    std::vector<std::uint32_t> points_;
    std::vector<std::uint32_t> words_;
};

} // namespace platform
