#pragma once
// The file helpers of the Linux suites' support/Privilege.h for the suites run under Windows:
// a fresh folder of the test's own, and whole files written and read as bytes. (Windows has
// no root to step down from: no identity changes here.)

#include "platform/rtl/win32/Wide.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("orlixss-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                        std::to_string(GetTickCount()) + "-" + std::to_string(attempt));
            if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
                path_ = platform::Narrow(candidate.wstring());
            }
        }
        if (path_.empty()) {
            ADD_FAILURE() << "no temporary folder";
        }
    }
    ~TempFolder() {
        std::error_code error;
        // Read-only files are removed too.
        for (auto it = std::filesystem::recursive_directory_iterator(Native(), error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(Native(), error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::filesystem::path Native() const { return platform::Widen(path_); }
    std::string path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(std::filesystem::path(platform::Widen(path)),
                      std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(std::filesystem::path(platform::Widen(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesW(platform::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace testsupport
