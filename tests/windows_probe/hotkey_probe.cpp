// A small program of the end-to-end tests: another program on the desktop
// asking for a global hot key, as any program might.
//
//   hotkey_probe.exe MODIFIERS VIRTUAL_KEY     (numbers, as RegisterHotKey takes them)
//
// Prints "taken" when another program holds the combination
// (ERROR_HOTKEY_ALREADY_REGISTERED), "free" when the probe could register it
// (released again at once), or "error N" with any other error code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        (void)std::fprintf(stderr, "usage: hotkey_probe MODIFIERS VIRTUAL_KEY\n");
        return 2;
    }
    const auto modifiers = static_cast<UINT>(std::strtoul(argv[1], nullptr, 0));
    const auto virtual_key = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    if (::RegisterHotKey(nullptr, 1, modifiers | MOD_NOREPEAT, virtual_key) != 0) {
        ::UnregisterHotKey(nullptr, 1);
        (void)std::printf("free\n");
        return 0;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_HOTKEY_ALREADY_REGISTERED)
        (void)std::printf("taken\n");
    else
        (void)std::printf("error %lu\n", error);
    return 0;
}
