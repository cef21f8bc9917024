#pragma once
// Qt's start looks for its runtime folder (XDG_RUNTIME_DIR). Without a usable one it notes so
// on stderr and makes /tmp/runtime-<user>, which outlives the program, and it makes a missing
// folder the variable names.

#include <string>

namespace platform {

// While alive, XDG_RUNTIME_DIR names a folder Qt takes without a word: the inherited one when
// it is ours and private (0700), else /run/user/<uid> when it is, else a fresh private folder
// that goes with the object; then the inherited value comes back. Made after the
// single-instance lock, which reads the variable too; Qt reads it only while it starts.
class RuntimeFolderForQt {
public:
    RuntimeFolderForQt();
    ~RuntimeFolderForQt();
    RuntimeFolderForQt(const RuntimeFolderForQt&) = delete;
    RuntimeFolderForQt& operator=(const RuntimeFolderForQt&) = delete;

private:
    bool changed_ = false;   // the variable was changed
    bool inherited_ = false; // it was set
    std::string value_;      // and held this
    std::string made_;       // the folder we made, to remove
};

} // namespace platform
