#pragma once
// Replacing a file whole on Windows, so that no failure or crash leaves it truncated.

#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

// The folder part of a path ("" when it has none) and its last name.
std::wstring FolderOf(const std::wstring& path);
std::wstring NameOf(const std::wstring& path);

// Writes all of data to the open file; false (GetLastError set) on an error.
bool WriteAllTo(HANDLE file, std::string_view data);

// Replaces the file at path with contents: a temporary file beside it (".<name>.<pid>.<n>.tmp")
// is written, flushed, and then put in the old file's place with ReplaceFileW, which keeps
// the old file's security descriptor and attributes, or moved to the name with the write
// flushed through when exists is false (failing, should a file have come there meanwhile).
// A failure leaves the old file as it was and no temporary file; after a success, temporary
// files that writes of processes no longer running left beside it are removed. ERROR_SUCCESS,
// or the error of the step that failed.
// The temporary file takes the old file's attributes (hidden, system, not indexed) first, as
// not every ReplaceFileW keeps them.
DWORD ReplaceWholeFile(const std::wstring& path, std::string_view contents, bool exists,
                       DWORD attributes = FILE_ATTRIBUTE_NORMAL);

} // namespace platform
