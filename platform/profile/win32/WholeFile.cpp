#include "platform/profile/win32/WholeFile.h"

#include <algorithm>
#include <climits>

namespace platform {

std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring NameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool WriteAllTo(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), INT_MAX));
        DWORD put = 0;
        if (!WriteFile(file, data.data(), chunk, &put, nullptr)) {
            return false;
        }
        data.remove_prefix(put);
    }
    return true;
}

DWORD ReplaceWholeFile(const std::wstring& path, std::string_view contents, bool exists,
                       DWORD attributes) {
    const std::wstring stem =
        FolderOf(path) + L"." + NameOf(path) + L"." + std::to_wstring(GetCurrentProcessId());
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = stem + L"." + std::to_wstring(attempt) + L".tmp";
        // Opened by no one else until it takes the file's place.
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD error = ERROR_SUCCESS;
    if (!WriteAllTo(file, contents) || !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    CloseHandle(file);
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (error == ERROR_SUCCESS && (attributes & kKept) != 0) {
        SetFileAttributesW(temp.c_str(), attributes & kKept);
    }
    if (error == ERROR_SUCCESS) {
        const BOOL moved = exists ? ReplaceFileW(path.c_str(), temp.c_str(), nullptr,
                                                 REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                  : MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!moved) {
            error = GetLastError();
        }
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileW(temp.c_str());
    }
    return error;
}

} // namespace platform
