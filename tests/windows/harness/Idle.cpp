// The Wine session's idle program: a user of Wine's desktop for the length of the test run, so
// that Wine keeps the desktop between the tests' programs instead of closing it a second after
// each and taking seconds to bring it back. Its window also starts the desktop here, in the
// session, and not in a test whose output the desktop's process would then hold open. It says
// "ready" once the window exists, and ends at the end of its input.
#include <windows.h>

#include <cstdio>

int main() {
    // Message-only: never on the screen, so no test's screenshot sees it.
    HWND window =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "wine idle: no window (error %lu)\n", GetLastError());
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    DestroyWindow(window);
    return 0;
}
