#pragma once
// A form of the old library on a QWidget: a persistent back buffer of the client size that
// stands for the window's canvas, presentation of just what changed, and the form's events
// (show, hide, activate, resize, paint, mouse move, close) as overridable handlers.

#include "platform/Canvas.h"
#include "platform/Colour.h"

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <vector>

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
            if (changedPixels_.size() < pixelLimit_) {
                changedPixels_.push_back(static_cast<std::uint32_t>(y) << 16 |
                                         static_cast<std::uint32_t>(x));
            } else {
                changesComplete_ = false;
            }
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
    // Runs of changed tiles in a row at most this many clean tiles apart are presented as one.
    static constexpr int kMergeGap = 4;
    // What the change lists hold at most; beyond it paints copy all they are asked for.
    static constexpr std::size_t kMaxChangedPixels = 16384;
    static constexpr std::size_t kMaxChangedRects = 64;

    void ResizeBackBuffer(int width, int height);
    void MarkTile(int column, int row) {
        const std::size_t index = static_cast<std::size_t>(row) * tileColumns_ + column;
        if (!dirty_[index]) {
            dirty_[index] = 1;
            anyDirty_ = true;
        }
    }
    void WatchWindow();
    // Brings the region of the backing store image up to the back buffer, from the change
    // lists or row by row. False when the paint goes elsewhere (a grab, another format):
    // QPainter does it then.
    bool CopyToBackingStore(const QRegion& region);
    void ForgetChanges();

    Canvas backBuffer_;
    // Changed tiles since the last presentation; sized with the back buffer, never per frame.
    std::vector<std::uint8_t> dirty_;
    std::vector<QRect> dirtyRects_;
    // The pixels ((y << 16) | x) and rectangles changed since the backing store was last
    // written, while changesComplete_ says they are all of them; and the region presented
    // since, which a paint of exactly that region may then fill from the lists alone.
    std::vector<std::uint32_t> changedPixels_;
    std::vector<QRect> changedRects_;
    bool changesComplete_ = false;
    bool fullCopyAsked_ = false;
    std::size_t pixelLimit_ = 0;
    QRegion presented_;
    int tileColumns_ = 0;
    int tileRows_ = 0;
    bool anyDirty_ = false;
    bool closed_ = false;
    QPointer<QWindow> watchedWindow_;
};

} // namespace platform
