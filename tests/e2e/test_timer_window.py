"""The timer window in the real program: where it first shows up, that it
remembers where the user puts it, the global shortcut pressed on the X
display, always-on-top, and --show-timer."""

import json
import os
import re
import subprocess
import sys

from harness import KestruneTestCase, wait_until
from harness import processes, x11
from harness.case import TIMER_TITLE
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH

_HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN_W, SCREEN_H = 1920, 1080


def frame_extents(env, window):
    """(left, right, top, bottom) of the window manager's frame."""
    text = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=env, capture_output=True,
                          text=True, timeout=10).stdout
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
    return tuple(numbers) if len(numbers) == 4 else (0, 0, 0, 0)


def outer_geometry(env, window):
    """(x, y, width, height) of the window with its frame, as a user sees it."""
    x, y, width, height = x11.geometry(env, window)
    left, right, top, bottom = frame_extents(env, window)
    return x - left, y - top, width + left + right, height + top + bottom


class TimerWindow(KestruneTestCase):
    def start_with_page(self, *args):
        main = self.start_program(*args)
        self.dev.wait_for_page_event("the start page loaded", timeout=45, kind="loaded", page=MAIN_PAGE_PATH,
                                     host="localhost")
        return main

    def show_from_page(self):
        result = self.dev.invoke(MAIN_PAGE_PATH, "desktop_show_popover")
        self.assertEqual((result["ok"], result.get("value")), (True, None), result)
        timer = self.wait_for_window(TIMER_TITLE)
        self.wait_shown(timer)
        return timer

    def set_prefs(self, **args):
        return self.dev.invoke(MAIN_PAGE_PATH, "desktop_set_popover_prefs", args)

    def position_file(self):
        return self.program.config_file("popover-position.json")

    def read_position_file(self):
        try:
            with open(self.position_file(), encoding="utf-8") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def wait_settled(self, timer):
        """The outer geometry once the window manager has framed and placed the window."""
        def settled():
            geometry = outer_geometry(self.env, timer)
            return geometry if frame_extents(self.env, timer) != (0, 0, 0, 0) else None

        return wait_until(settled, 10, "the timer window's frame")

    def expected_file(self, geometry):
        x, y, width, height = geometry
        return json.dumps({"x": x, "y": y, "width": width, "height": height}, separators=(",", ":"))

    def test_first_show_at_the_corner_then_moved_saved_and_back_after_a_restart(self):
        self.start_with_page()
        timer = self.show_from_page()
        x, y, width, height = self.wait_settled(timer)
        self.assertEqual((x, y), (SCREEN_W - width - 16, SCREEN_H - height - 88), (x, y, width, height))
        # The placement's own move is saved as well.
        wait_until(lambda: self.read_position_file() == self.expected_file((x, y, width, height)), 10,
                   "the corner spot in popover-position.json")

        subprocess.run(["xdotool", "windowmove", "--sync", str(timer), "300", "200"], env=self.env, timeout=15)
        wait_until(lambda: outer_geometry(self.env, timer)[:2] != (x, y), 10, "the timer window to move")
        moved = outer_geometry(self.env, timer)
        wait_until(lambda: self.read_position_file() == self.expected_file(moved), 10,
                   f"popover-position.json to hold {moved}")
        self.assertEqual(self.read_position_file(), self.expected_file(moved))

        self.program.stop()
        self.start_with_page()
        timer = self.show_from_page()
        self.assertEqual(self.wait_settled(timer), moved)

    def test_a_spot_across_two_monitors_goes_to_the_larger_part(self):
        result = subprocess.run(["xrandr", "--setmonitor", "left", "1200/300x1080/200+0+0", "none"], env=self.env,
                                capture_output=True, timeout=10)
        subprocess.run(["xrandr", "--setmonitor", "right", "720/200x1080/200+1200+0", "none"], env=self.env,
                       capture_output=True, timeout=10)
        monitors = subprocess.run(["xrandr", "--listmonitors"], env=self.env, capture_output=True, text=True,
                                  timeout=10).stdout
        if result.returncode != 0 or "left" not in monitors:
            self.skipTest("this X server does not take RandR monitors (xrandr --setmonitor)")
        os.makedirs(self.program.config_dir, exist_ok=True)
        with open(self.position_file(), "w", encoding="utf-8") as file:
            file.write('{"x":1100,"y":100,"width":400,"height":300}')  # 100 px on the left, 300 on the right
        self.start_with_page()
        timer = self.show_from_page()
        self.assertEqual(self.wait_settled(timer)[:2], (1200, 100))

    def test_shortcut_set_from_the_page_shows_the_window(self):
        self.start_with_page()
        result = self.set_prefs(shortcut="Ctrl+Shift+T", setShortcut=True)
        self.assertEqual(result.get("value"), {"alwaysOnTop": False, "alwaysOnTopApplies": True,
                                               "shortcut": "CTRL+SHIFT+T", "shortcutError": None}, result)
        with open(self.program.config_file("popover-prefs.json"), encoding="utf-8") as file:
            self.assertEqual(file.read(), '{"alwaysOnTop":false,"shortcut":"CTRL+SHIFT+T"}')
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        x11.press_keys(self.env, "ctrl+shift+t")
        self.wait_shown(self.wait_for_window(TIMER_TITLE))

        # With Caps Lock on it still works.
        timer = self.wait_for_window(TIMER_TITLE)
        x11.close_window(self.env, timer)
        self.wait_hidden(timer)
        # (Not through press_keys: --clearmodifiers would take Caps Lock off again.)
        subprocess.run(["xdotool", "key", "Caps_Lock"], env=self.env, timeout=10)
        subprocess.run(["xdotool", "key", "ctrl+shift+t"], env=self.env, timeout=10)
        self.wait_shown(timer)

    def test_save_timer_settings_on_the_start_page_sends_what_its_inputs_show(self):
        self.start_with_page()
        prefs_file = self.program.config_file("popover-prefs.json")

        def save_from_page(on_top, set_shortcut, shortcut):
            for target, value in (("pref-always-on-top", on_top), ("pref-set-shortcut", set_shortcut),
                                  ("pref-shortcut", shortcut)):
                filled = self.dev.act(MAIN_PAGE_PATH, {"type": "fill", "target": target, "value": value},
                                      host="localhost")
                self.assertTrue(filled["ok"], filled)
            since = self.dev.last_page_event_seq()
            clicked = self.dev.act(MAIN_PAGE_PATH, {"type": "click", "target": "cmd-set-popover-prefs"},
                                   host="localhost")
            self.assertTrue(clicked["ok"], clicked)
            answer = self.dev.wait_for_page_event(
                "the answer to Save timer settings", since=since, kind="invoke-result",
                command="desktop_set_popover_prefs", timeout=15)
            self.assertTrue(answer["ok"], answer)
            return answer["value"]

        # (always on top, "set shortcut" ticked, the shortcut field) -> what is saved
        rounds = [
            (("true", True, "Ctrl+Shift+K"), (True, "CTRL+SHIFT+K")),
            # Not ticked: the field's text is not sent and the shortcut stays.
            (("false", False, "Ctrl+Alt+J"), (False, "CTRL+SHIFT+K")),
            # Ticked with an empty field: the shortcut is turned off; "unchanged" keeps always on top.
            (("", True, ""), (False, None)),
        ]
        for inputs, (on_top, shortcut) in rounds:
            self.assertEqual(save_from_page(*inputs), {"alwaysOnTop": on_top, "alwaysOnTopApplies": True,
                                                       "shortcut": shortcut, "shortcutError": None}, inputs)
            with open(prefs_file, encoding="utf-8") as file:
                self.assertEqual(json.loads(file.read()), {"alwaysOnTop": on_top, "shortcut": shortcut}, inputs)
        self.assertEqual(self.dev.invoke(MAIN_PAGE_PATH, "desktop_popover_prefs")["value"]["shortcut"], None)

    def test_a_combination_another_program_holds_is_refused_and_the_old_one_keeps_working(self):
        self.start_with_page()
        self.assertTrue(self.set_prefs(shortcut="ctrl+shift+t", setShortcut=True)["ok"])
        grabber = subprocess.Popen([sys.executable, "-m", "harness.key_grabber", "ctrl+alt+k"], cwd=_HERE,
                                   env=self.env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(grabber.stdout.close)
        self.addCleanup(processes.kill_tree, grabber)
        self.assertEqual(grabber.stdout.readline().strip(), "grabbed")

        result = self.set_prefs(shortcut="Ctrl+Alt+K", setShortcut=True)
        self.assertFalse(result["ok"], result)
        self.assertTrue(result["error"].startswith("Couldn't register ALT+CTRL+K ("), result)
        self.assertTrue(result["error"].endswith("). It may be in use by another app."), result)
        with open(self.program.config_file("popover-prefs.json"), encoding="utf-8") as file:
            self.assertEqual(file.read(), '{"alwaysOnTop":false,"shortcut":"CTRL+SHIFT+T"}')
        prefs = self.dev.invoke(MAIN_PAGE_PATH, "desktop_popover_prefs")["value"]
        self.assertEqual((prefs["shortcut"], prefs["shortcutError"]), ("CTRL+SHIFT+T", None))

        x11.press_keys(self.env, "ctrl+shift+t")
        self.wait_shown(self.wait_for_window(TIMER_TITLE))

    def test_always_on_top_is_the_window_managers_above_state(self):
        self.start_with_page()
        result = self.set_prefs(alwaysOnTop=True)
        self.assertEqual(result.get("value", {}).get("alwaysOnTop"), True, result)
        timer = self.show_from_page()
        wait_until(lambda: "_NET_WM_STATE_ABOVE" in x11.net_wm_state(self.env, timer), 10, "_NET_WM_STATE_ABOVE")
        self.assertEqual(self.set_prefs(alwaysOnTop=False).get("value", {}).get("alwaysOnTop"), False)
        wait_until(lambda: "_NET_WM_STATE_ABOVE" not in x11.net_wm_state(self.env, timer), 10,
                   "_NET_WM_STATE_ABOVE to go")

    def test_always_on_top_survives_hiding_and_a_window_manager_restart(self):
        self.start_with_page()
        timer = self.show_from_page()
        # Set while the window is shown, as a user does on the timer page.
        self.assertEqual(self.set_prefs(alwaysOnTop=True).get("value", {}).get("alwaysOnTop"), True)

        def wait_above(what):
            try:
                wait_until(lambda: "_NET_WM_STATE_ABOVE" in x11.net_wm_state(self.env, timer), 10, what)
            except AssertionError:
                self.fail(f"{what}: _NET_WM_STATE is {sorted(x11.net_wm_state(self.env, timer))}")

        wait_above("_NET_WM_STATE_ABOVE at the first show")
        # Hidden by its close button, then by the timer page's own "hide" command.
        x11.close_window(self.env, timer)
        self.wait_hidden(timer)
        self.show_from_page()
        wait_above("_NET_WM_STATE_ABOVE after the close button and a show")
        self.dev.act(TIMER_PAGE_PATH, {"type": "hash", "value": "#__cmd__:hide"})
        self.wait_hidden(timer)
        self.show_from_page()
        wait_above("_NET_WM_STATE_ABOVE after the hide command and a show")
        # The window manager restarts and takes the window anew.
        self.display.restart_window_manager(self.env)
        wait_above("_NET_WM_STATE_ABOVE after the window manager restarted")

    def test_show_timer_on_a_second_start_shows_the_timer_window(self):
        self.start_with_page()
        self.assertEqual(self.shown_windows(TIMER_TITLE), [])
        self.assertEqual(self.program.run_to_end("--show-timer"), 0)
        self.wait_shown(self.wait_for_window(TIMER_TITLE))
        self.program.wait_for_log("the second start's line", lambda m: m.startswith("second instance argv: "))

    def test_show_timer_on_a_first_start_shows_it_after_set_up(self):
        self.start_with_page("--show-timer")
        self.wait_shown(self.wait_for_window(TIMER_TITLE))
