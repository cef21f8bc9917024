#pragma once
// The Qt side of a form: the widget that is its window, the window system's events turned into
// the form's handlers, and the presentation of the back buffer on X11, in a window of our own
// or in a host's.

#include "platform/forms/Form.h"
#include "platform/forms/NativeWindow.h"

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

namespace platform {

class X11Host;
class X11Presenter;

class FormWidget : public QWidget {
    Q_OBJECT
public:
    explicit FormWidget(Form& form);
    ~FormWidget() override;

    NativeWindow& Native() { return native_; }

    void SetStyle(BorderStyle border, FormStyle style);

    // The back buffer was made again: so is Qt's view of it.
    void FollowBackBuffer();
    // Presents what the form's change lists hold, where the window shows it.
    void Present();
    bool Host(std::uint32_t window, std::string* why);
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
    void PresentToServer();
    void WatchWindow();
    void FollowHost(QSize size);
    void ExposeHost(const QRect& rect);

    Form& form_;
    NativeWindow native_{this};
    // The back buffer as Qt sees it, made again only when the buffer is: a presentation then
    // allocates nothing.
    QImage frame_;
    // The window on the server that Present draws into (ours or a host's), where that is X11.
    std::unique_ptr<X11Presenter> presenter_;
    std::unique_ptr<X11Host> host_;
    QSize hostSize_;
    QPointer<QWindow> watchedWindow_;
    std::function<void()> hostGone_;
};

} // namespace platform
