"""The tray icon's animation as a panel sees it: while a timer runs the
item's pixmap steps to the next frame every second, and after a stop it is
the idle image again."""

import time
import unittest

from harness import wait_until
from test_tray import TrayTestCase


def pixmap(item):
    """The item's first pixmap as (width, height, bytes)."""
    pixmaps = item.prop("IconPixmap")
    if not pixmaps:
        return None
    width, height, data = pixmaps[0]
    return int(width), int(height), bytes(bytearray(data))


class IconFrames(TrayTestCase):
    def test_the_icon_steps_every_second_while_a_timer_runs_and_is_idle_after_the_stop(self):
        item = self.start_with_tray()
        idle = pixmap(item)
        self.assertIsNotNone(idle)
        session = self.dev.sign_in()
        self.dev.start_timer(session, "Acme")
        self.push_session(session)
        wait_until(lambda: item.label() == "▶ 0:00", 10, "the running timer in the tray")

        # Watch the pixmap for a few seconds: a change about every second, through the four frames.
        changes, seen, last = [], set(), pixmap(item)
        began = time.monotonic()
        while time.monotonic() - began < 6.5:
            now = pixmap(item)
            if now != last:
                changes.append(time.monotonic())
                seen.add(now)
                last = now
            time.sleep(0.05)
        self.assertGreaterEqual(len(changes), 5, f"{len(changes)} frame changes in 6.5 s")
        self.assertLessEqual(len(changes), 8, f"{len(changes)} frame changes in 6.5 s")
        self.assertEqual(len(seen), 4, "the four animation frames")
        self.assertNotIn(idle, seen)

        item.click(lambda label: label.startswith("Stop — "))
        wait_until(lambda: item.label() == "--:--", 10, "the idle title after the stop")
        wait_until(lambda: pixmap(item) == idle, 3, "the idle image after the stop")


if __name__ == "__main__":
    unittest.main()
