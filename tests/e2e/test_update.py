"""Updates from the dev service's https feed, as a user meets them: a portable
install in a temporary folder checks from the tray, asks, installs the newer
build and comes back as it; a tampered package ends in the failure dialog with
the install untouched; pages check and read the update state."""

import hashlib
import os
import shutil

from harness import KestruneTestCase, wait_until
from harness import x11
from harness.devservice import MAIN_PAGE_PATH
from harness.tray import TrayItem

RUNNING = "0.4.32"
NEWER = "0.5.0"
INSTALLED = f"updater: installed {NEWER}, restarting"


def folder_digest(folder):
    """Every file below `folder` with the SHA-256 of its bytes."""
    digest = {}
    for root, _dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


class UpdateTestCase(KestruneTestCase):
    PORTABLE = True

    def setUp(self):
        super().setUp()
        if self.PORTABLE:
            # A portable install: the release tarball's folder, unpacked by the user.
            self.apps = os.path.join(self.tmp, "apps")
            self.install = os.path.join(self.apps, "kestrune-desktop")
            os.makedirs(self.install)
            shutil.copy2(self.program.binary, os.path.join(self.install, "kestrune"))
            with open(os.path.join(self.install, "install-kind"), "w") as marker:
                marker.write("portable\n")
            self.program.binary = os.path.join(self.install, "kestrune")

    def wait_for_automatic_check(self):
        """The first automatic check runs about 10 s after start; waiting for it
        keeps it from racing the test's own checks."""
        first = "updater: already current" if self.PORTABLE else "updater: not configured ("
        self.program.wait_for_log("the first automatic check", lambda m: m.startswith(first), timeout=60)

    def feed(self, mode):
        self.assertEqual(self.dev.control("POST", f"/__test/feed?mode={mode}")["mode"], mode)

    def start_with_tray(self):
        self.start_program()
        name, path = self.tray_host.wait_for_item()
        self.wait_for_automatic_check()
        return TrayItem(self.bus.address, name, path)

    def page_ready(self):
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH,
                                     host="localhost")

    def page_version(self, timeout=30):
        """The version global the start page sees (None while no page answers)."""
        try:
            state = self.dev.act(MAIN_PAGE_PATH, {"type": "report"}, host="localhost", timeout=timeout)["value"]
        except AssertionError:
            return None
        return state["version"] if state.get("versionSet") else None

    def wait_for_page_version(self, version, timeout=90):
        wait_until(lambda: self.page_version(timeout=10) == version, timeout, f"the page to see version {version}")

    def answer_dialog(self, title, key="Return"):
        dialog = self.wait_for_window(title, timeout=60)
        self.wait_shown(dialog)
        self.screenshot(title.replace(" ", "-").lower())
        x11.activate_window(self.env, dialog)
        wait_until(lambda: x11.active_window(self.env) == dialog, 10, f"the {title!r} dialog to have the focus")
        x11.press_keys(self.env, key)
        return dialog

    def feed_requests(self):
        return [r for r in self.dev.requests() if r.get("listener") == "feed" and r.get("path") == "/linux/latest.json"]


class TrayUpdate(UpdateTestCase):
    def test_install_now_brings_the_newer_version_back(self):
        item = self.start_with_tray()
        self.feed("newer")
        self.page_ready()
        self.wait_for_page_version(RUNNING, timeout=30)
        item.click("Check for updates…")
        self.program.wait_for_log("the update found", lambda m: m == f"updater: {NEWER} available", timeout=30)
        # "Install now" is the dialog's default button.
        self.answer_dialog("Update Kestrune")
        self.program.wait_for_log("the install", lambda m: m == INSTALLED, timeout=90)
        # The same process, now the newer build, comes back as the running instance.
        self.wait_for_page_version(NEWER)
        self.assertEqual(self.program.main.poll(), None)
        # The previous version is removed once the new one runs.
        wait_until(lambda: os.listdir(self.apps) == ["kestrune-desktop"], 30, "the previous version to be removed")
        with open(os.path.join(self.install, "install-kind")) as marker:
            self.assertEqual(marker.read().strip(), "portable")
        self.assertEqual(len(self.program.instances()), 1)

    def test_tampered_package_fails_and_leaves_the_install_untouched(self):
        before = folder_digest(self.apps)
        item = self.start_with_tray()
        self.feed("tampered")
        item.click("Check for updates…")
        self.answer_dialog("Update Kestrune")
        self.answer_dialog("Update failed")
        self.program.wait_for_log("the failed install",
                                  lambda m: m == "updater: install failed (the signature does not match the package)")
        self.assertEqual(folder_digest(self.apps), before)
        self.assertEqual(self.program.count_log(lambda m: m.startswith("updater: installed")), 0)

    def test_no_update_and_a_broken_feed_are_reported(self):
        item = self.start_with_tray()
        item.click("Check for updates…")
        self.program.wait_for_log("no update", lambda m: m == "updater: already current", timeout=30, count=2)
        self.answer_dialog("Update Kestrune")
        self.feed("garbage")
        item.click("Check for updates…")
        self.program.wait_for_log("the failed check", lambda m: m.startswith(
            "updater: check failed (failed to deserialize update response: "), timeout=30)
        self.answer_dialog("Update Kestrune")


class PageUpdate(UpdateTestCase):
    def test_page_check_is_remembered_for_two_minutes(self):
        self.start_program()
        self.page_ready()
        self.wait_for_automatic_check()
        self.feed("newer")
        status = self.dev.invoke(MAIN_PAGE_PATH, "desktop_update_status")
        self.assertEqual((status["ok"], status.get("value")), (True, {"current": RUNNING, "available": None}), status)
        first = self.dev.invoke(MAIN_PAGE_PATH, "desktop_check_update", timeout=60)
        self.assertEqual((first["ok"], first.get("value")), (True, {"current": RUNNING, "available": NEWER}), first)
        # The page gets the members in this order (the dicts above compare without it).
        self.assertEqual([list(status["value"]), list(first["value"])], [["current", "available"]] * 2)
        self.program.wait_for_log("the page check", lambda m: m == f"updater: page check, {NEWER} available")
        checks = len(self.feed_requests())
        second = self.dev.invoke(MAIN_PAGE_PATH, "desktop_check_update")
        self.assertEqual(second.get("value"), {"current": RUNNING, "available": NEWER}, second)
        self.assertEqual(len(self.feed_requests()), checks)
        status = self.dev.invoke(MAIN_PAGE_PATH, "desktop_update_status")
        self.assertEqual(status.get("value"), {"current": RUNNING, "available": NEWER}, status)

    def test_install_from_the_page_restarts_as_the_new_version(self):
        self.start_program()
        self.page_ready()
        self.wait_for_automatic_check()
        self.feed("newer")
        self.dev.control("POST", "/__test/actions", {"page": MAIN_PAGE_PATH, "host": "localhost",
                                                     "action": {"type": "invoke", "command": "desktop_install_update",
                                                                "args": {}}})
        self.program.wait_for_log("the install", lambda m: m == INSTALLED, timeout=90)
        self.wait_for_page_version(NEWER)


class DevelopmentBuild(UpdateTestCase):
    PORTABLE = False

    def test_a_build_folder_copy_cannot_update_itself(self):
        self.start_program()
        self.page_ready()
        self.wait_for_automatic_check()
        self.feed("newer")
        requests_before = len(self.feed_requests())
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_check_update")
        self.assertFalse(result["ok"], result)
        self.assertTrue(result["error"].startswith(
            "This copy of Kestrune can't update itself (this is a development build run from its build folder"),
            result)
        self.assertEqual(len(self.feed_requests()), requests_before)
