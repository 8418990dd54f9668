#!/usr/bin/python3
"""Draws a StatusNotifierItem's themed icon the way a panel does: looked up by
its IconName in the item's IconThemePath with GTK's icon theme, a symbolic icon
recoloured to the panel's foreground, on the panel's background.

    panel_icon.py THEME_PATH ICON_NAME FOREGROUND BACKGROUND SIZE OUT.png

Colours as "#rrggbb". Prints JSON: the icon file found, and the share of the
square's pixels drawn in (nearly) the foreground colour. Exit code 1 with a
message on stderr when the icon is not found.
"""
import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkPixbuf, Gtk  # noqa: E402


def rgba(text):
    colour = Gdk.RGBA()
    if not colour.parse(text):
        raise SystemExit(f"panel_icon.py: not a colour: {text}")
    return colour


def main(theme_path, name, foreground, background, size, out):
    size = int(size)
    theme = Gtk.IconTheme.new()
    theme.set_custom_theme("hicolor")
    theme.append_search_path(theme_path)
    info = theme.lookup_icon(name, size, Gtk.IconLookupFlags.FORCE_SIZE)
    if info is None:
        print(f"panel_icon.py: {name} is not in {theme_path}", file=sys.stderr)
        return 1
    fg = rgba(foreground)
    icon, _was_symbolic = info.load_symbolic(fg, None, None, None)

    bg = rgba(background)
    fill = (round(bg.red * 255) << 24) | (round(bg.green * 255) << 16) | (round(bg.blue * 255) << 8) | 0xFF
    panel = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, size, size)
    panel.fill(fill)
    icon.composite(panel, 0, 0, size, size, 0, 0, 1, 1, GdkPixbuf.InterpType.BILINEAR, 255)
    panel.savev(out, "png", [], [])

    pixels = panel.get_pixels()
    stride, channels = panel.get_rowstride(), panel.get_n_channels()
    target = (fg.red * 255, fg.green * 255, fg.blue * 255)
    near = 0
    for y in range(size):
        for x in range(size):
            at = y * stride + x * channels
            if all(abs(pixels[at + i] - target[i]) <= 48 for i in range(3)):
                near += 1
    print(json.dumps({"file": info.get_filename(), "foreground_share": near / (size * size)}))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
