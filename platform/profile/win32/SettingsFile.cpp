#include "platform/profile/SettingsFile.h"

#include "platform/profile/win32/WholeFile.h"
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

// A handle closed with the object.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (Valid()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_;
};

// Others may go on reading, writing and renaming the file while we read it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reads the open disk file up to the size limit; TooLong when there is more.
ReadResult ReadOpenFile(HANDLE file, std::string& text) {
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return ReadResult::Failed;
    }
    // One byte beyond the limit tells a longer file.
    const std::size_t most = kProfileSizeLimit + 1;
    text.assign(most, '\0');
    std::size_t have = 0;
    while (have < most) {
        DWORD got = 0;
        if (!ReadFile(file, text.data() + have, static_cast<DWORD>(most - have), &got, nullptr)) {
            text.clear();
            return ReadResult::Failed;
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    text.resize(std::min(have, kProfileSizeLimit));
    return have > kProfileSizeLimit ? ReadResult::TooLong : ReadResult::Ok;
}

// Makes the folder and the missing folders above it; true when it is there.
bool MakeFolders(const std::wstring& folder) {
    if (folder.empty()) {
        return true;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    std::wstring trimmed = folder;
    while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
        trimmed.pop_back();
    }
    const std::wstring parent = FolderOf(trimmed);
    if (parent.size() >= trimmed.size() || trimmed.empty() || trimmed.back() == L':') {
        return false; // a drive or root that is not there
    }
    return MakeFolders(parent) &&
           (CreateDirectoryW(trimmed.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

} // namespace

ReadResult ReadSettingsText(const std::string& path, std::string& text) {
    const std::wstring name = Widen(path);
    if (name.empty()) {
        return ReadResult::Missing;
    }
    // The kind first: a folder or device is never opened as a settings file.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadResult::Missing
                                                                              : ReadResult::Failed;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return ReadResult::Failed;
    }
    const Handle file(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? ReadResult::Missing : ReadResult::Failed;
    }
    return ReadOpenFile(file.Get(), text);
}

bool WriteSettingsInPlace(const std::string& path, std::span<const ProfileSetting> settings) {
    const std::wstring name = Widen(path);
    if (name.empty() || NameOf(name).empty() || !MakeFolders(FolderOf(name))) {
        return false;
    }
    // The name itself, never what a reparse point (a link or junction) put in its place leads
    // to: replacing would swap the link for a file, and writing through it would reach
    // elsewhere.
    Handle file(CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid() && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const bool exists = file.Valid();
    // The name's own attributes too: not every system reports the link through the handle.
    const DWORD named = exists ? GetFileAttributesW(name.c_str()) : 0;
    if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return false;
    }
    std::string text;
    BY_HANDLE_FILE_INFORMATION info{};
    if (exists) {
        // A read-only file, one that is no plain file, or one not read in full is never
        // replaced.
        if (!GetFileInformationByHandle(file.Get(), &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0 ||
            ReadOpenFile(file.Get(), text) != ReadResult::Ok) {
            return false;
        }
        file.Close();
    }
    const std::optional<std::string> updated = UpdatedSettingsText(text, settings);
    if (!updated) {
        return false;
    }
    if (exists && *updated == text) {
        return true;
    }
    return ReplaceWholeFile(name, *updated, exists, info.dwFileAttributes) == ERROR_SUCCESS;
}

} // namespace platform
