// Tells the running kestrune.exe of this wine prefix what the system would
// tell its message-only window at sleep and wake (WM_POWERBROADCAST):
//
//   session_probe power <event>   sends WM_POWERBROADCAST with that event
//                                 (4: suspend, 18: automatic resume, 7: resume by the user)
//
// Prints "sent" (and exits 0) when the window took the message, "no window"
// (exit 1) when no instance runs, "usage" (exit 2) otherwise.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "power") != 0) {
        std::puts("usage");
        return 2;
    }
    const WPARAM event = static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 10));
    const HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, L"KestruneMessageWindow", L"app.kestrune.desktop");
    if (window == nullptr) {
        std::puts("no window");
        return 1;
    }
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 10000, &answer) == 0) {
        std::puts("no window");
        return 1;
    }
    std::puts("sent");
    return 0;
}
