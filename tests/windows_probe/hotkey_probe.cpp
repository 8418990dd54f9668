// A small program of the end-to-end tests: another program on the desktop
// asking for a global hot key, as any program might.
//
//   hotkey_probe.exe MODIFIERS VIRTUAL_KEY        asks once, and lets go at once
//   hotkey_probe.exe hold MODIFIERS VIRTUAL_KEY   keeps it until it is ended
//
// The numbers are as RegisterHotKey takes them. Prints "taken" when another
// program holds the combination (ERROR_HOTKEY_ALREADY_REGISTERED), "free"
// when the probe could register it ("holding" when it keeps it), or
// "error N" with any other error code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool hold = argc == 4 && std::strcmp(argv[1], "hold") == 0;
    if (argc != 3 && !hold) {
        (void)std::fprintf(stderr, "usage: hotkey_probe [hold] MODIFIERS VIRTUAL_KEY\n");
        return 2;
    }
    const auto modifiers = static_cast<UINT>(std::strtoul(argv[hold ? 2 : 1], nullptr, 0));
    const auto virtual_key = static_cast<UINT>(std::strtoul(argv[hold ? 3 : 2], nullptr, 0));
    if (::RegisterHotKey(nullptr, 1, modifiers | MOD_NOREPEAT, virtual_key) != 0) {
        if (!hold) {
            ::UnregisterHotKey(nullptr, 1);
            (void)std::printf("free\n");
            return 0;
        }
        (void)std::printf("holding\n");
        (void)std::fflush(stdout);
        MSG message{};
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
        return 0;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
        (void)std::printf("taken\n");
    else
        (void)std::printf("error %lu\n", error);
    return 0;
}
