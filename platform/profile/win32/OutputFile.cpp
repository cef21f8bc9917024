/*
 * Sends bytes to standard output or a named path, and checks that a path is a disk file that opens
 * for reading. WriteOutputFile picks the route by the kind of target: "-", pipes and devices are
 * written straight through, while a disk file, new or old, goes through ReplaceWholeFile so that a
 * failed write cannot leave it cut short. An empty optional means success; otherwise it holds the
 * system's text for the error.
 */
#include "platform/profile/OutputFile.h"

#include "platform/profile/win32/WholeFile.h"
#include "platform/rtl/win32/Wide.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

namespace {

// The system's one-line text for an error.
std::string ErrorText(DWORD error) {
    char* text = nullptr;
    // The system allocates the text and stores its address through the buffer argument, hence the
    // cast; LocalFree releases it and accepts the null a failed call leaves.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string(text, length)
                                                        : "error " + std::to_string(error);
    LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

std::optional<std::string> WriteDirectly(HANDLE file, std::string_view bytes) {
    if (!WriteAllTo(file, bytes)) {
        return ErrorText(GetLastError());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> WriteOutputFile(const std::string& out, std::string_view bytes) {
    if (out == "-") {
        // Text still buffered in stdio must go out first: the write below uses the raw handle and
        // would overtake it.
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY); // the bytes as they are, no CR before each LF
        return WriteDirectly(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    }
    const std::wstring path = Widen(out);
    const wchar_t last = path.empty() ? L'\0' : path.back();
    if (path.empty() || last == L'\\' || last == L'/') {
        return ErrorText(ERROR_PATH_NOT_FOUND); // a folder is never made here
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing folder gives ERROR_PATH_NOT_FOUND instead, and is reported.
        if (error != ERROR_FILE_NOT_FOUND) {
            return ErrorText(error);
        }
        const DWORD replaced = ReplaceWholeFile(path, bytes, false);
        return replaced == ERROR_SUCCESS ? std::nullopt : std::optional(ErrorText(replaced));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ErrorText(ERROR_DIRECTORY);
    }
    // A device or pipe is written into; a disk file replaced whole.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ErrorText(GetLastError());
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        const std::optional<std::string> error = WriteDirectly(file, bytes);
        CloseHandle(file);
        return error;
    }
    // The handle does not share delete access, so it must be closed before the replacement.
    // Opening it has shown that the file may be written, and OPEN_EXISTING left its contents
    // alone.
    CloseHandle(file);
    const DWORD replaced = ReplaceWholeFile(path, bytes, true, attributes);
    return replaced == ERROR_SUCCESS ? std::nullopt : std::optional(ErrorText(replaced));
}

bool ReadableFile(const std::string& path) {
    const std::wstring name = Widen(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (name.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    // Attributes may be readable where the contents are not, so opening the file is the real test.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

} // namespace platform
