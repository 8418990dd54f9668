// A small program of the end-to-end tests: the title bar's minimize button as
// Windows sends it (WM_SYSCOMMAND, SC_MINIMIZE), to the top-level window of
// that title.
//
//   minimize_probe.exe TITLE
//
// Prints 1 when it found the window, 0 when not.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        (void)std::fprintf(stderr, "usage: minimize_probe TITLE\n");
        return 2;
    }
    HWND window = ::FindWindowW(nullptr, argv[1]);
    if (window != nullptr) {
        DWORD_PTR answer = 0;
        (void)::SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    }
    (void)std::printf("%d\n", window != nullptr ? 1 : 0);
    return 0;
}
