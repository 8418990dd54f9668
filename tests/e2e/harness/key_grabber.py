"""Another X client that holds a key combination, as a second program on the
desktop might: grabs one combination on the root window (with every Caps and
Num Lock state), says "grabbed" on standard output and keeps it until killed.

    python3 -m harness.key_grabber ctrl+alt+k

Plain ctypes over libX11, so that the tests need no Python X library."""

import ctypes
import ctypes.util
import signal
import sys
import time

SHIFT, LOCK, CONTROL, MOD1, MOD2, MOD4 = 1, 2, 4, 8, 16, 64
MODIFIERS = {"shift": SHIFT, "ctrl": CONTROL, "alt": MOD1, "super": MOD4}
GRAB_MODE_ASYNC = 1


def main(argv):
    if len(argv) != 2:
        print("usage: key_grabber MODIFIER+…+KEY (xdotool key names)", file=sys.stderr)
        return 2
    *modifier_names, key = argv[1].split("+")
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                             ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 1
    keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
    if keycode == 0:
        print(f"no key for {key}", file=sys.stderr)
        return 1
    modifiers = 0
    for name in modifier_names:
        modifiers |= MODIFIERS[name.lower()]
    root = x11.XDefaultRootWindow(display)
    for locks in (0, LOCK, MOD2, LOCK | MOD2):
        x11.XGrabKey(display, keycode, modifiers | locks, root, 1, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
    x11.XSync(display, 0)
    print("grabbed", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
