#pragma once
// A plain black, borderless, always-on-top window over one whole screen: what the saver puts
// on the screens its own window does not cover. It holds no image; on X11 it fills what is
// exposed with black on the server. It never takes the focus, so showing it leaves the
// activation where it was.

#include <QWidget>

#include <memory>

class QRect;

namespace platform {

class X11Presenter;

class CoverWindow : public QWidget {
    Q_OBJECT
public:
    CoverWindow();
    ~CoverWindow() override;

    // Shown over the whole of a head, wherever it was before.
    void ShowOver(const QRect& head);

protected:
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    std::unique_ptr<X11Presenter> presenter_;
};

} // namespace platform
