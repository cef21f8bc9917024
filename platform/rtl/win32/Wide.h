#pragma once
// Our strings are UTF-8; the Win32 calls of the Windows backend take UTF-16.

#include <string>

namespace platform {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

} // namespace platform
