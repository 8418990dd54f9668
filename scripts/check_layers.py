#!/usr/bin/env python3
"""Checks that the folders under src/ include only the layers below them.

    scripts/check_layers.py        names every include that points the wrong way; exits 1 if any

The layers, lowest first: support/; net/; platform/ (the port); app/ (the
ground); the subsystems; assembly/ (the start-up wiring); linux/ (the backend
and the process entry). A folder may include its own files and those of the
folders listed for it. Only the backend includes GTK, WebKit, GLib, dbusmenu or
X11 headers.

The two backends stay apart: the Windows backend (windows/) includes no
desktop toolkit or POSIX header and nothing of linux/; the Linux backend
(linux/) includes no Windows header and nothing of windows/.

The core is portable: outside the backends (linux/, windows/) only the files of
a per-OS pair, name_posix.cpp and name_windows.cpp (and *_windows.hpp helpers
for the latter), include an operating system's headers (<unistd.h>, <sys/...>,
<windows.h>, <winsock2.h>...); everything else uses the C++ library.
"""
import pathlib
import re
import sys

SUBSYSTEMS = {"bridge", "tray", "popover", "signin", "update", "away", "reminders"}
BELOW = {
    "support": set(),
    "net": {"support"},
    "platform": {"support"},
    "app": {"platform", "net", "support"},
    **{s: SUBSYSTEMS | {"app", "platform", "net", "support"} for s in SUBSYSTEMS},
    "assembly": SUBSYSTEMS | {"app", "platform", "net", "support"},
}
# The ground's state record holds one of each of these plain records (structs
# of values, no code); the subsystems own them.
ALLOWED = {
    ("app/state.hpp", "tray/tray_state.hpp"),
    ("app/state.hpp", "update/update_records.hpp"),
    ("app/state.hpp", "away/away_records.hpp"),
    ("app/state.hpp", "bridge/page_retry_records.hpp"),
    ("app/state.hpp", "signin/watch_records.hpp"),
    ("app/state.hpp", "reminders/reminder_records.hpp"),
}
DESKTOP_HEADERS = re.compile(r"#\s*include\s*<(gtk|gdk|glib|gio|gobject|webkit|webkit2|jsc|libdbusmenu-glib|X11)[/.-]")
OURS = re.compile(r'#\s*include\s*"([^"]+)"')
OS_HEADERS = re.compile(
    r"#\s*include\s*<("
    r"(sys|arpa|netinet|net|linux|asm|bits|mach)/[^>]+"
    r"|(unistd|fcntl|poll|signal|pthread|dlfcn|netdb|sched|semaphore|spawn|dirent|pwd|grp|termios|syslog|"
    r"execinfo|ifaddrs|link|elf|err|libgen|strings|utime|wordexp|glob|fnmatch)\.h"
    r"|(windows|winsock|winsock2|ws2tcpip|ws2def|ws2ipdef|winbase|windef|winuser|winnt|winerror|wincrypt|winhttp|"
    r"wininet|winreg|shlobj|shellapi|shlwapi|objbase|combaseapi|knownfolders|process|processthreadsapi|synchapi|"
    r"io|direct|iphlpapi|tlhelp32|userenv|mswsock|afunix)\.h"
    r")>",
    re.IGNORECASE,
)
BACKENDS = {"linux", "windows"}
# The Windows SDK's headers, by name: the ones the core's pair files use
# (above) and the ones the Windows backend uses.
WINDOWS_HEADERS = re.compile(
    r"#\s*include\s*<("
    r"windows|winsock|winsock2|ws2tcpip|ws2def|ws2ipdef|winbase|windef|winuser|winnt|winerror|wincrypt|winhttp|"
    r"wininet|winreg|shlobj|shellapi|shlwapi|objbase|combaseapi|knownfolders|processthreadsapi|synchapi|"
    r"iphlpapi|tlhelp32|userenv|mswsock|afunix|commctrl|dwmapi|shellscalingapi|shobjidl|shobjidl_core|unknwn|"
    r"wtsapi32|netioapi|netlistmgr|powrprof|objidl|oleauto|propkey|winres|wrl|wil|dbt|mmsystem|uxtheme"
    r")\.h>",
    re.IGNORECASE,
)
POSIX_HEADERS = re.compile(
    r"#\s*include\s*<((sys|arpa|netinet|net|linux|asm|bits|mach)/[^>]+"
    r"|(unistd|fcntl|poll|signal|pthread|dlfcn|netdb|sched|semaphore|spawn|dirent|pwd|grp|termios|syslog|"
    r"execinfo|ifaddrs|link|elf|err|libgen|strings|utime|wordexp|glob|fnmatch)\.h)>"
)


def backend_problems(src: pathlib.Path):
    """The backends' own rules: each uses its own system's headers only, and not the other backend."""
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h", ".in", ".rc"}:
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        if folder not in BACKENDS:
            continue
        other = "linux" if folder == "windows" else "windows"
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if folder == "linux" and WINDOWS_HEADERS.search(line):
                yield f"{rel}:{number}: a Windows header in the Linux backend: {line.strip()}"
            if folder == "windows" and DESKTOP_HEADERS.search(line):
                yield f"{rel}:{number}: a desktop toolkit header in the Windows backend: {line.strip()}"
            if folder == "windows" and POSIX_HEADERS.search(line):
                yield f"{rel}:{number}: a POSIX header in the Windows backend: {line.strip()}"
            match = OURS.search(line)
            if match and match.group(1).split("/")[0] == other:
                yield f"{rel}:{number}: the {folder}/ backend includes the {other}/ backend's {match.group(1)}"
PER_OS_FILE = re.compile(r"_(posix|windows)\.cpp$|_windows\.hpp$")


def problems(src: pathlib.Path):
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".cpp", ".hpp", ".h", ".in"}:
            continue
        rel = path.relative_to(src).as_posix()
        folder = rel.split("/")[0]
        if folder in BACKENDS or "/" not in rel:
            continue
        allowed = BELOW.get(folder)
        if allowed is None:
            yield f"{rel}: the folder {folder}/ has no place in the layers (add it to scripts/check_layers.py)"
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            if DESKTOP_HEADERS.search(line):
                yield f"{rel}:{number}: a desktop toolkit header below the backend: {line.strip()}"
            if (OS_HEADERS.search(line) or WINDOWS_HEADERS.search(line)) and not PER_OS_FILE.search(rel):
                yield (f"{rel}:{number}: an operating system header in a portable core file (only name_posix.cpp "
                       f"and name_windows.cpp include them): {line.strip()}")
            match = OURS.search(line)
            if not match or "/" not in match.group(1):
                continue
            target = match.group(1)
            layer = target.split("/")[0]
            if layer == folder or layer in allowed or (rel, target) in ALLOWED:
                continue
            if layer in BELOW or layer in BACKENDS:
                below = ", ".join(f"{name}/" for name in sorted(allowed)) or "nothing of ours"
                yield f"{rel}:{number}: {folder}/ includes {target}; it may include only {below}"


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    found = list(problems(src)) + list(backend_problems(src))
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) break the layering", file=sys.stderr)
        return 1
    print("check_layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
