#pragma once
// The settings the saver reads while it runs. The dialog's controls hold them, and each read
// takes a control's current value, so a change shows at the next tick. The dialog registers
// itself here when it is created.

namespace display {

class SaverSettings {
public:
    virtual int XSpeed() const = 0;
    virtual int YSpeed() const = 0;
    virtual int ZSpeed() const = 0;
    virtual bool StarsEnabled() const = 0;
    virtual int StarAmount() const = 0;
    virtual int StarSpeed() const = 0;
    virtual bool StarsFixed() const = 0;
    virtual bool StarsBackwards() const = 0;
    // 0 none, 1 left, 2 right; -1 with nothing selected.
    virtual int StarRotation() const = 0;

protected:
    ~SaverSettings() = default;
};

// The settings the saver reads; none until the dialog exists.
inline const SaverSettings* Settings = nullptr;

} // namespace display
