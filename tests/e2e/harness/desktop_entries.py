"""Desktop entries as the tests read and write them: the one desktop-file id,
the id older runs wrote under, and small file helpers."""

import configparser
import os

DESKTOP_ID = "app.kestrune.desktop.desktop"
LEGACY_ID = "kestrune-desktop.desktop"


def read_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
