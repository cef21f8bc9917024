// The saver's resources as Windows reads them from the file: the icon the windows take
// (MAINICON), the name the screen-saver settings list (string 1, and the version block's
// description), and the version block's names (the product's, its maker's, the copyright) and
// numbers.
//
// Usage: SaverResources.exe ORLIXSS.scr VERSION (a Unix path is taken as Wine's drive Z:)

#include <cstdio>
#include <string>

#include <windows.h>

namespace {

// Each result goes through Check, which prints a line and counts failures, so one wrong resource
// does not hide those after it. main reads the icons, the string and the manifest through one
// module handle, releases it, then reads the version block from the same path into a buffer of its
// own. Only a wrong argument count (status 2) or a file that does not open (status 1) ends the run
// early.
int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

std::wstring Wide(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c != '\0'; ++c) {
        // Going through unsigned char stops sign extension: where char is signed, byte 0xE9 would
        // otherwise become 0xFFE9 instead of 0x00E9.
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return wide;
}

std::wstring WindowsPath(const char* path) {
    std::wstring wide = Wide(path);
    for (wchar_t& c : wide) {
        c = c == L'/' ? L'\\' : c;
    }
    // Only a leading slash gets the drive: "/tmp/a.scr" becomes "Z:\tmp\a.scr", while "out/a.scr"
    // stays relative as "out\a.scr".
    return path[0] == '/' ? L"Z:" + wide : wide;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

// A string of the version block's US English, Unicode table; empty when it is missing.
std::wstring VersionString(const std::wstring& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    // value points into block, so the text is copied to outlive it.
    return std::wstring(static_cast<const wchar_t*>(value));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: SaverResources ORLIXSS.scr VERSION\n");
        return 2;
    }
    const std::wstring saver = WindowsPath(argv[1]);
    const std::wstring version = Wide(argv[2]);

    // Opened as data, the saver is mapped without running its code or loading its imports; the
    // handle serves for resource calls only.
    const HMODULE module = LoadLibraryExW(
        saver.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Check(module != nullptr, "the saver's file opens as resources");
    if (module == nullptr) {
        return 1;
    }
    Check(FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14)) != nullptr,
          "it has the icon group MAINICON");
    for (const int side : {16, 32, 48, 256}) {
        const HANDLE icon = LoadImageW(module, L"MAINICON", IMAGE_ICON, side, side, 0);
        ICONINFO info{};
        BITMAP colour{};
        // The order matters: info is filled only from a loaded icon, and otherwise stays zero, so
        // the clean-up below skips its bitmaps.
        const bool loaded = icon != nullptr && GetIconInfo(static_cast<HICON>(icon), &info) &&
                            GetObjectW(info.hbmColor, sizeof colour, &colour) != 0;
        Check(loaded && colour.bmWidth == side && colour.bmHeight == side,
              "MAINICON loads at " + std::to_string(side) + " pixels");
        // GetIconInfo makes new bitmaps that the caller owns; DestroyIcon does not free them.
        if (info.hbmColor != nullptr) {
            DeleteObject(info.hbmColor);
        }
        if (info.hbmMask != nullptr) {
            DeleteObject(info.hbmMask);
        }
        if (icon != nullptr) {
            DestroyIcon(static_cast<HICON>(icon));
        }
    }
    // Zeroed, so a missing string compares as empty.
    wchar_t listed[64]{};
    LoadStringW(module, 1, listed, 64);
    Check(std::wstring(listed) == L"Orlix Screen Saver",
          "string 1, the name in the settings' list, is \"" + Narrow(listed) + "\"");
    // The manifest the system reads at the start (RT_MANIFEST 1).
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const HGLOBAL loaded = manifest != nullptr ? LoadResource(module, manifest) : nullptr;
    // A resource has no terminating null, so its length comes from SizeofResource. The copy is
    // taken while the module is still mapped.
    const std::string text = loaded != nullptr
                                 ? std::string(static_cast<const char*>(LockResource(loaded)),
                                               SizeofResource(module, manifest))
                                 : std::string();
    // These are matched as literal text, so spacing and attribute order count. An absent manifest
    // gives empty text and fails each one.
    for (const char* wanted :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2",
          ">true/pm</dpiAware>", ">true</longPathAware>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""}) {
        Check(text.find(wanted) != std::string::npos,
              std::string("the manifest declares ") + wanted);
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(saver.c_str(), &ignored);
    // The size is in bytes. The extra element rounds an odd size up (5 bytes give 3 elements, 6
    // bytes) and keeps the buffer non-empty when the size is 0.
    std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
    Check(size != 0 && GetFileVersionInfoW(saver.c_str(), 0, size, block.data()),
          "it has a version block");
    const struct {
        const wchar_t* Name;
        std::wstring Wanted;
    } strings[]{{L"FileDescription", L"Orlix Screen Saver"},
                {L"ProductName", L"Orlix Screen Saver"},
                {L"CompanyName", L"The orlixss developers"},
                {L"LegalCopyright", L"Copyright (c) 2027 The orlixss developers"},
                {L"OriginalFilename", L"orlixss.scr"},
                {L"FileVersion", version},
                {L"ProductVersion", version}};
    for (const auto& string : strings) {
        const std::wstring value = VersionString(block, string.Name);
        Check(value == string.Wanted, Narrow(string.Name) + " is \"" + Narrow(value) + "\"");
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // fixed points into block. The top half of the version holds the first two numbers, one per
    // word: 0x00010002 gives "1.2".
    const bool hasFixed =
        VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
        length >= sizeof(VS_FIXEDFILEINFO);
    // "1.0" is 1.0.0.0.
    const std::wstring numbers = hasFixed ? std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                                std::to_wstring(LOWORD(fixed->dwFileVersionMS))
                                          : L"";
    // rfind from position 0 asks whether version starts with numbers, so "1.2.3" matches "1.2".
    // hasFixed comes first because empty numbers would match anything and fixed may be null.
    Check(hasFixed && version.rfind(numbers, 0) == 0 && fixed->dwFileType == VFT_APP,
          "the fixed block gives version " + Narrow(numbers) + " of an application");
    return failures == 0 ? 0 : 1;
}
