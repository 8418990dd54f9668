"""Prints the text on the X clipboard of $DISPLAY (nothing when there is none).

    python3 clipboard.py

Run by the tests as a separate process, with the test's display in its
environment: what a user would paste after copying from a window."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    Gtk.init([])
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    sys.stdout.write(text or "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
