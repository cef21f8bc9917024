/*
 * Replaces a file by writing a temporary one in the same folder and then swapping it in, so the
 * name leads to the old contents or the new, not a part of them. ReplaceWholeFile puts its process
 * id into the temporary name; after a success, RemoveStaleTemporaries reads the id back from such
 * names and deletes those whose process has ended. The name format is thus shared by the two and
 * must change in both.
 */
#include "platform/profile/win32/WholeFile.h"

#include <algorithm>
#include <climits>
#include <string>

namespace platform {

// The separator stays on, so a name can be appended directly: "C:\a\b.txt" gives "C:\a\".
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
        // WriteFile takes a 32-bit count, so larger data goes in pieces; a short write just moves
        // the start on by what was put.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), INT_MAX));
        DWORD put = 0;
        if (!WriteFile(file, data.data(), chunk, &put, nullptr)) {
            return false;
        }
        data.remove_prefix(put);
    }
    return true;
}

namespace {

// Whether the process of that id has ended (or never was): it can no longer be opened.
bool ProcessGone(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        // This error means no process has the id. Another, such as access denied, may come from a
        // living process, so its file is kept.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Removes the temporary files that writes of processes no longer running left beside the file
// (a write killed between creating its temporary file and moving it), so they cannot pile up.
void RemoveStaleTemporaries(const std::wstring& path) {
    const std::wstring folder = FolderOf(path);
    const std::wstring prefix = L"." + NameOf(path) + L".";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + prefix + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // .<file>.<pid>.<attempt>.tmp
        const std::wstring name = found.cFileName;
        // The search pattern can also match short 8.3 names, so the long name is checked again; it
        // must be longer than prefix and suffix together, or the subtraction below would wrap.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, L".tmp") != 0) {
            continue;
        }
        const std::wstring rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        const std::size_t dot = rest.find(L'.');
        // For ".a.txt.1234.0.tmp" rest is "1234.0" and dot is 4, giving id 1234. At most nine
        // digits are taken, so stoul cannot throw and the id fits a DWORD.
        if (dot == 0 || dot == std::wstring::npos || dot > 9 ||
            rest.find_first_not_of(L"0123456789.") != std::wstring::npos ||
            rest.find(L'.', dot + 1) != std::wstring::npos) {
            continue;
        }
        const auto id = static_cast<DWORD>(std::stoul(rest.substr(0, dot)));
        if (id != GetCurrentProcessId() && ProcessGone(id)) {
            DeleteFileW((folder + name).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace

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
        // Just a name already taken is worth another attempt; other errors would repeat.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    DWORD error = ERROR_SUCCESS;
    // Flushed before the swap, so the name does not come to point at data still in the cache.
    if (!WriteAllTo(file, contents) || !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    // Opened without sharing, the temporary file cannot be renamed until this handle is closed;
    // the error was saved first, as closing may change it.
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
        return error;
    }
    RemoveStaleTemporaries(path);
    return ERROR_SUCCESS;
}

} // namespace platform
