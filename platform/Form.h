#pragma once
// A form of the old library on a QWidget: a persistent back buffer of the client size that
// stands for the window's canvas, presentation of just what changed, and the form's events
// (show, hide, activate, resize, paint, mouse move, close) as overridable handlers.

#include "platform/Canvas.h"
#include "platform/Colour.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <vector>

class QRect;
class QRegion;

namespace platform {

class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    // Sets the client size as the window system would, without showing the window: the
    // back buffer follows and the resize handler runs.
    void SetClientSize(int width, int height);

    // The window's canvas. Drawing through the functions below also records what changed.
    Canvas& WindowCanvas() { return backBuffer_; }
    const Canvas& WindowCanvas() const { return backBuffer_; }

    void SetWindowPixel(int x, int y, Colour colour) {
        if (backBuffer_.Contains(x, y)) {
            backBuffer_.SetPixel(x, y, colour);
            MarkTile(x / kTileSize, y / kTileSize);
        }
    }
    // Plain copy of width x height pixels of source at (srcLeft, srcTop) to (destLeft,
    // destTop) on the window's canvas.
    void CopyToWindow(int destLeft, int destTop, const Canvas& source, int srcLeft, int srcTop,
                      int width, int height);
    // The whole client rectangle in one colour.
    void FillWindow(Colour colour);
    // Marks a rectangle of the window's canvas as changed (right and bottom exclusive).
    void MarkChanged(int left, int top, int right, int bottom);

    // Asks the window system to present what changed since the last call. Never runs the
    // paint handler: the window's content is the back buffer.
    void Present();

    // The old "maximised" state: the screen's geometry, frameless, full screen.
    void ShowMaximized();
    void Maximize();

    // Whether the close handler has run since the form was last shown.
    bool Closed() const { return closed_; }

protected:
    // The form's events; each runs through the default error report.
    virtual void OnShow() {}
    virtual void OnHide() {}
    virtual void OnActivate() {}
    virtual void OnResize() {}
    virtual void OnPaint() {}
    virtual void OnMouseMove() {}
    virtual void OnClose() {}

    // The design-time client size: no resize handler runs (the form is not created yet).
    void InitClientSize(int width, int height);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kTileSize = 16;

    void ResizeBackBuffer(int width, int height);
    void MarkTile(int column, int row) {
        const std::size_t index = static_cast<std::size_t>(row) * tileColumns_ + column;
        if (!dirty_[index]) {
            dirty_[index] = 1;
            anyDirty_ = true;
        }
    }
    void WatchWindow();
    // Copies the region from the back buffer into the backing store image row by row.
    // False when the paint goes elsewhere (a grab, another format): QPainter does it then.
    bool CopyToBackingStore(const QRegion& region);

    Canvas backBuffer_;
    // Changed tiles since the last presentation; sized with the back buffer, never per frame.
    std::vector<std::uint8_t> dirty_;
    std::vector<QRect> dirtyRects_;
    int tileColumns_ = 0;
    int tileRows_ = 0;
    bool anyDirty_ = false;
    bool closed_ = false;
    QPointer<QWindow> watchedWindow_;
};

} // namespace platform
