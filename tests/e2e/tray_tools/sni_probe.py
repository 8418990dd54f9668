#!/usr/bin/python3
"""Reads and works a StatusNotifierItem on the session bus, as a tray host would.

    sni_probe.py [--item ITEM] [--wait SECONDS] COMMAND ...

Commands (JSON on stdout where there is something to print):
    items                    the items the watcher has registered
    props                    the item's properties: Id, Category, Title, Status, label,
                             tooltip, icon sizes and digest, ItemIsMenu, Menu
    menu                     the dbusmenu layout: one entry per item or separator
    click LABEL [--prefix]   sends the dbusmenu "clicked" event to the item with that label
                             (as shown to the user; --prefix matches its beginning)
    activate X Y             calls Activate (a left click on the icon at X, Y)
    secondary X Y            calls SecondaryActivate (a middle click)
    context X Y              calls ContextMenu

ITEM is a bus name, optionally followed by an object path ("name/path"); by
default the first item the watcher knows. --wait waits that long for an item
to be registered first. Exit code 1 with a message on stderr when it fails.

The functions below can also be imported by a test.
"""
import argparse
import hashlib
import json
import os
import sys
import time

try:
    from gi.repository import Gio, GLib
except ImportError:  # another python3 first on PATH: use Debian's, which has python3-gi
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher")
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
TIMEOUT_MS = 5000


class ProbeError(Exception):
    pass


def session_bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def _call(bus, name, path, interface, method, args=None, reply=None):
    try:
        return bus.call_sync(name, path, interface, method, args,
                             GLib.VariantType(reply) if reply else None,
                             Gio.DBusCallFlags.NO_AUTO_START, TIMEOUT_MS, None)
    except GLib.Error as error:
        raise ProbeError(f"{interface}.{method} on {name}{path}: {error.message}") from None


def registered_items(bus):
    reply = _call(bus, WATCHER[0], WATCHER[1], "org.freedesktop.DBus.Properties", "Get",
                  GLib.Variant("(ss)", (WATCHER[2], "RegisteredStatusNotifierItems")), "(v)")
    return list(reply.unpack()[0])


def resolve_item(bus, item=None, wait=0.0):
    """(bus name, object path) of ITEM, or of the first registered item."""
    deadline = time.monotonic() + wait
    while item is None:
        try:
            found = registered_items(bus)
        except ProbeError:
            found = []
        if found:
            item = found[0]
        elif time.monotonic() >= deadline:
            raise ProbeError("no item is registered with the watcher")
        else:
            time.sleep(0.05)
    name, slash, path = item.partition("/")
    return name, "/" + path if slash else "/StatusNotifierItem"


def item_properties(bus, name, path="/StatusNotifierItem"):
    props = _call(bus, name, path, "org.freedesktop.DBus.Properties", "GetAll",
                  GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})").unpack()[0]
    pixmaps = props.get("IconPixmap", [])
    data = b"".join(bytes(p[2]) for p in pixmaps)
    tooltip = props.get("ToolTip", ("", [], "", ""))
    return {
        "Id": props.get("Id"),
        "Category": props.get("Category"),
        "Title": props.get("Title"),
        "Status": props.get("Status"),
        "label": props.get("XAyatanaLabel"),
        "ItemIsMenu": props.get("ItemIsMenu"),
        "Menu": props.get("Menu"),
        "tooltip": {"title": tooltip[2], "description": tooltip[3]},
        "icon_sizes": [[p[0], p[1]] for p in pixmaps],
        "icon_data_ok": all(len(p[2]) == p[0] * p[1] * 4 for p in pixmaps),
        "icon_digest": hashlib.sha1(data).hexdigest() if data else None,
        "icon_argb": [list(bytes(p[2][:4])) for p in pixmaps],  # the first pixel, A R G B
    }


def shown_label(label):
    """A dbusmenu label as the user sees it: "__" is an underscore, a single "_" marks an access key."""
    out, i = [], 0
    while i < len(label):
        if label[i] == "_":
            if i + 1 < len(label) and label[i + 1] == "_":
                out.append("_")
                i += 2
                continue
            i += 1
            continue
        out.append(label[i])
        i += 1
    return "".join(out)


def menu_layout(bus, name, menu_path):
    """The entries under the menu's root, in order."""
    revision, (root_id, _props, children) = _call(
        bus, name, menu_path, MENU_INTERFACE, "GetLayout", GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))"
    ).unpack()
    entries = []
    for child_id, props, _grandchildren in children:
        separator = props.get("type") == "separator"
        entry = {"id": child_id, "separator": separator,
                 "enabled": props.get("enabled", True), "visible": props.get("visible", True)}
        if not separator:
            entry["raw_label"] = props.get("label", "")
            entry["label"] = shown_label(entry["raw_label"])
        entries.append(entry)
    return entries


def menu_path_of(bus, name, path):
    menu = item_properties(bus, name, path)["Menu"]
    if not menu or menu == "/NO_DBUSMENU":
        raise ProbeError("the item exports no menu")
    return menu


def click_label(bus, name, menu_path, label, prefix=False):
    """Sends "clicked" to the first item whose shown label matches; returns its dbusmenu id."""
    for entry in menu_layout(bus, name, menu_path):
        if entry["separator"]:
            continue
        if entry["label"] == label or (prefix and entry["label"].startswith(label)):
            _call(bus, name, menu_path, MENU_INTERFACE, "Event",
                  GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0), int(time.time()) & 0xFFFFFFFF)))
            return entry["id"]
    raise ProbeError(f"no menu item labelled {label!r}")


def call_item(bus, name, path, method, x, y):
    _call(bus, name, path, ITEM_INTERFACE, method, GLib.Variant("(ii)", (x, y)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--item")
    parser.add_argument("--wait", type=float, default=0.0)
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("items")
    sub.add_parser("props")
    sub.add_parser("menu")
    click = sub.add_parser("click")
    click.add_argument("label")
    click.add_argument("--prefix", action="store_true")
    for method in ("activate", "secondary", "context"):
        point = sub.add_parser(method)
        point.add_argument("x", type=int)
        point.add_argument("y", type=int)
    args = parser.parse_args()

    bus = session_bus()
    try:
        if args.command == "items":
            if args.wait:
                resolve_item(bus, None, args.wait)
            print(json.dumps(registered_items(bus)))
            return
        name, path = resolve_item(bus, args.item, args.wait)
        if args.command == "props":
            print(json.dumps(item_properties(bus, name, path), ensure_ascii=False))
        elif args.command == "menu":
            print(json.dumps(menu_layout(bus, name, menu_path_of(bus, name, path)), ensure_ascii=False))
        elif args.command == "click":
            click_label(bus, name, menu_path_of(bus, name, path), args.label, args.prefix)
        else:
            method = {"activate": "Activate", "secondary": "SecondaryActivate", "context": "ContextMenu"}
            call_item(bus, name, path, method[args.command], args.x, args.y)
    except ProbeError as error:
        print(f"sni_probe: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
