#pragma once
// The old library's controls on a dialog: each is created with its dialog as owner (new
// ScrollBar(dialog)), placed with (left, top, width, height), and deleted with its dialog
// unless deleted before. Handlers run through the default error report.

#include "platform/raster/Canvas.h"
#include "platform/rtl/Colour.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Dialog;
// The window system's side of a control, known to the backend alone.
struct NativeControl;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);

    // A disabled control takes no input and shows itself greyed.
    bool Enabled() const;
    void SetEnabled(bool enabled);

    bool Focused() const;
    void SetFocus();

    NativeControl& Native() const { return *native_; }

protected:
    Control(Dialog& owner, std::unique_ptr<NativeControl> native);

private:
    friend class Dialog;
    Dialog* owner_; // null once the dialog is being deleted
    std::unique_ptr<NativeControl> native_;
};

// A horizontal scroll bar. The position always lies in [Min, Max]; OnChange runs only when
// it really changes, by the user or by the program.
class ScrollBar : public Control {
public:
    explicit ScrollBar(Dialog& owner);

    int Min() const;
    int Max() const;
    // A range with max below min is taken as min..min.
    void SetRange(int min, int max);
    int Position() const;
    // Clamped into the range.
    void SetPosition(int position);
    int SmallChange() const;
    void SetSmallChange(int change);
    int LargeChange() const;
    void SetLargeChange(int change);

    std::function<void()> OnChange;
};

class CheckBox : public Control {
public:
    explicit CheckBox(Dialog& owner);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const;
    // OnClick runs when the state changes, here as by a click.
    void SetChecked(bool checked);

    std::function<void()> OnClick;
};

// A drop-down list to pick one of its items from; typing edits nothing.
class ComboBox : public Control {
public:
    explicit ComboBox(Dialog& owner);

    void AddItem(const std::string& item);
    int Count() const;
    std::string Item(int index) const;
    // -1: nothing selected. An index outside the items selects nothing.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The selected item, empty when there is none.
    std::string Text() const;
};

enum class Alignment { Left, Centre };

// A line of text, vertically centred in its height.
class Label : public Control {
public:
    explicit Label(Dialog& owner);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The caption shortened in the middle with an ellipsis to fit the label's width.
    void SetElidedCaption(const std::string& caption);
    // An auto-sized label keeps its left edge and height and takes its text's width, now and
    // at every caption change.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    void SetAlignment(Alignment alignment);
    bool Bold() const;
    void SetBold(bool bold);
    void SetFontColour(Colour colour);

private:
    void SizeToText();
    bool autoSize_ = false;
};

enum class BevelStyle { Lowered, Raised };

// A panel edge one pixel wide.
class Bevel : public Control {
public:
    Bevel(Dialog& owner, BevelStyle style);
};

class Button : public Control {
public:
    explicit Button(Dialog& owner);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // What a click of the mouse does: OnClick runs, unless the button is disabled.
    void Click();

    std::function<void()> OnClick;
};

// Shows a canvas, which must outlive it, at the image's top left corner.
class Image : public Control {
public:
    Image(Dialog& owner, const Canvas& picture);
    // Asks for a repaint, after drawing into the canvas.
    void Invalidate();
};

} // namespace platform
