// A small program of the end-to-end tests: what Windows and other programs do
// to a desktop's top-level windows when they ask them to close (WM_CLOSE).
//
//   close_probe.exe CLASS     sends WM_CLOSE to every top-level window of that class
//
// Prints how many windows it sent it to.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: close_probe CLASS\n");
        return 2;
    }
    const std::wstring window_class = argv[1];
    int sent = 0;
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, window_class.c_str(), nullptr)) != nullptr) {
        DWORD_PTR answer = 0;
        (void)::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
        ++sent;
    }
    (void)std::printf("%d\n", sent);
    return 0;
}
