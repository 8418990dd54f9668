"""What a user would see on the X display: windows by title, mapped or not,
iconic or not, and the window manager's close button."""

import re
import subprocess

from .waiting import wait_until

_POSIX_SPECIAL = set(".[]{}()\\*+?^$|")


def _run(env, argv, timeout=10):
    return subprocess.run(argv, env=env, capture_output=True, timeout=timeout)


def exact_title_pattern(title):
    """An extended regular expression (as xdotool takes) matching exactly title."""
    return "^" + "".join("\\" + c if c in _POSIX_SPECIAL else c for c in title) + "$"


def window_title(env, window):
    result = _run(env, ["xprop", "-id", str(window), "-notype", "_NET_WM_NAME", "WM_NAME"])
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        match = re.match(r'^(_NET_WM_NAME|WM_NAME) = "(.*)"$', line)
        if match:
            return match.group(2).replace('\\"', '"').replace("\\\\", "\\")
    return None


def find_windows(env, title):
    """Ids of the client windows whose title is exactly `title`."""
    result = _run(env, ["xdotool", "search", "--name", exact_title_pattern(title)])
    ids = [int(line) for line in result.stdout.decode().split()]
    return [window for window in ids if window_title(env, window) == title]


def wait_for_window(env, title, timeout=30.0):
    """The one window with that exact title, once it exists (mapped or not)."""
    def one():
        found = find_windows(env, title)
        if len(found) > 1:
            raise AssertionError(f"{len(found)} windows are titled {title!r}")
        return found[0] if found else None

    return wait_until(one, timeout, f"a window titled {title!r}")


def window_exists(env, window):
    return _run(env, ["xwininfo", "-id", str(window)]).returncode == 0


def map_state(env, window):
    """"IsViewable", "IsUnMapped" or "IsUnviewable"; None when the window is gone."""
    result = _run(env, ["xwininfo", "-id", str(window)])
    if result.returncode != 0:
        return None
    match = re.search(r"Map State:\s+(\w+)", result.stdout.decode(errors="replace"))
    return match.group(1) if match else None


def wm_state(env, window):
    """The ICCCM WM_STATE the window manager set: "Normal", "Iconic",
    "Withdrawn", or None when there is none (a window never mapped)."""
    result = _run(env, ["xprop", "-id", str(window), "WM_STATE"])
    match = re.search(r"window state:\s+(\w+)", result.stdout.decode(errors="replace"))
    return match.group(1) if match else None


def net_wm_state(env, window):
    """The _NET_WM_STATE atoms, e.g. {"_NET_WM_STATE_HIDDEN"}."""
    result = _run(env, ["xprop", "-id", str(window), "_NET_WM_STATE"])
    text = result.stdout.decode(errors="replace")
    if "=" not in text:
        return set()
    return {atom.strip() for atom in text.split("=", 1)[1].split(",") if atom.strip()}


def is_shown(env, window):
    """Mapped and viewable, and not iconic: what a user sees as an open window."""
    return map_state(env, window) == "IsViewable" and wm_state(env, window) in ("Normal", None)


def is_minimized(env, window):
    return window_exists(env, window) and wm_state(env, window) == "Iconic"


def geometry(env, window):
    """(x, y, width, height) of the window's inside, in root coordinates."""
    text = _run(env, ["xwininfo", "-id", str(window)]).stdout.decode(errors="replace")
    values = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        match = re.search(label + r":\s+(-?\d+)", text)
        values[key] = int(match.group(1)) if match else None
    return values["x"], values["y"], values["width"], values["height"]


def frame_extents(env, window):
    """(left, right, top, bottom) of the window manager's frame."""
    text = _run(env, ["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]).stdout.decode(errors="replace")
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def outer_geometry(env, window):
    """(x, y, width, height) of the window with its frame, as a user sees it."""
    x, y, width, height = geometry(env, window)
    left, right, top, bottom = frame_extents(env, window)
    return x - left, y - top, width + left + right, height + top + bottom


def wait_framed(env, window, timeout=10.0):
    """The outer geometry once the window manager has framed and placed the window."""
    def framed():
        return outer_geometry(env, window) if frame_extents(env, window) != (0, 0, 0, 0) else None

    return wait_until(framed, timeout, "the window's frame")


def close_window(env, window):
    """Clicks the close button, as far as the program can tell: the window
    manager sends the window WM_DELETE_WINDOW (wmctrl's _NET_CLOSE_WINDOW)."""
    result = _run(env, ["wmctrl", "-i", "-c", hex(window)])
    if result.returncode != 0:
        raise AssertionError(f"wmctrl could not close {hex(window)}: {result.stderr.decode(errors='replace')}")


def minimize_window(env, window):
    """Minimizes the window through the window manager (its minimize button, as it were)."""
    result = _run(env, ["xdotool", "windowminimize", "--sync", str(window)], timeout=15)
    if result.returncode != 0:
        raise AssertionError(f"xdotool could not minimize {hex(window)}: {result.stderr.decode(errors='replace')}")


def activate_window(env, window):
    _run(env, ["xdotool", "windowactivate", "--sync", str(window)], timeout=15)


def active_window(env):
    result = _run(env, ["xdotool", "getactivewindow"])
    text = result.stdout.decode().strip()
    return int(text) if text.isdigit() else None


def press_keys(env, *keys):
    """Types key combinations (xdotool names, e.g. "ctrl+plus") into the focused window."""
    result = _run(env, ["xdotool", "key", "--clearmodifiers", *keys])
    if result.returncode != 0:
        raise AssertionError(f"xdotool key {keys} failed: {result.stderr.decode(errors='replace')}")


def area_is_drawn(screenshot, x, y, width, height):
    """Whether that area of a screenshot shows something: not one flat colour."""
    spread = subprocess.run(["convert", screenshot, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                             "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"],
                            capture_output=True, text=True, check=True).stdout
    return float(spread) > 0.05
