#pragma once
// A window of another program (a screen-saver daemon's, or the root window) as the X server
// reports it to us: its size, what of it is exposed, its end.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class X11Host : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Starts watching window, or null when the application is not on X11 or there is no such
    // window.
    static std::unique_ptr<X11Host> Watch(std::uint32_t window);
    ~X11Host() override;

    std::uint32_t Window() const { return window_; }
    QSize Size() const { return size_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void Resized(QSize size);
    void Exposed(QRect rect);
    void Destroyed();

private:
    X11Host(std::uint32_t window, QSize size) : window_(window), size_(size) {}

    std::uint32_t window_;
    QSize size_;
};

} // namespace platform
