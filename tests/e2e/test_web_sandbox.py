"""The web processes run in WebKit's sandbox: the user's files are out of their
sight while the pages, their desktop commands and their stored session work
as before. Where the sandbox cannot start, the log says why once and the pages
run unconfined; a page whose web process keeps ending is not reloaded in a
loop."""

import os
import signal
import unittest

from harness import KestruneTestCase, wait_until
from harness.devservice import MAIN_PAGE_PATH, TIMER_PAGE_PATH
from harness.processes import descendants, is_alive
from harness.waiting import holds_for

# /proc/<pid>/comm holds the first 15 bytes of the name.
WEB_PROCESS_NAME = "WebKitWebProces"
UNCONFINED = "web: pages run without the sandbox ("
SESSION_ACCEPTED = "tray: session accepted for user "
NOT_RELOADED = 'web: the page of window "{}" is not loaded again (its web process ended 4 times within a minute)'


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8", errors="replace") as comm:
            return comm.read().strip()
    except OSError:
        return ""


def mount_namespace(pid):
    return os.readlink(f"/proc/{pid}/ns/mnt")


def seen_by(pid, path):
    """Whether `path` exists in the file system as process pid sees it."""
    return os.path.lexists(f"/proc/{pid}/root{path}")


class SandboxTestCase(KestruneTestCase):
    def web_processes(self):
        return [pid for pid in descendants(self.program.main.pid)
                if process_name(pid) == WEB_PROCESS_NAME and is_alive(pid)]

    def wait_for_both_pages(self, since=0):
        self.dev.wait_for_page_event("the start page loaded", timeout=45, since=since, kind="loaded",
                                     page=MAIN_PAGE_PATH, host="localhost")
        self.dev.wait_for_page_event("the timer page loaded", timeout=45, since=since, kind="loaded",
                                     page=TIMER_PAGE_PATH)

    def assert_commands_answer(self):
        for page in (MAIN_PAGE_PATH, TIMER_PAGE_PATH):
            with self.subTest(page=page):
                result = self.dev.invoke(page, "desktop_update_status")
                self.assertTrue(result["ok"], result)
                self.assertEqual(result["value"]["available"], None)

    def plant(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as planted:
            planted.write("not for web pages\n")
        return path


class Sandboxed(SandboxTestCase):
    def test_no_web_process_sees_the_users_files(self):
        planted = [self.plant(os.path.join(self.env["HOME"], ".ssh", "id_probe")),
                   self.plant(os.path.join(self.env["HOME"], "Documents", "invoice.txt")),
                   self.plant(os.path.join(self.env["XDG_CONFIG_HOME"], "secrets", "probe"))]
        self.start_program()
        self.wait_for_both_pages()
        web = wait_until(lambda: self.web_processes() or None, 20, "the web processes")
        program = self.program.main.pid
        # The program itself sees the files.
        for path in planted:
            self.assertTrue(seen_by(program, path), path)
        for pid in web:
            with self.subTest(web_process=pid):
                self.assertNotEqual(mount_namespace(pid), mount_namespace(program))
                # The web process's file system is readable from here: the system is there...
                self.assertTrue(seen_by(pid, "/usr/share"))
                # ...the user's files are not.
                for path in planted:
                    self.assertFalse(seen_by(pid, path), path)
        self.assertEqual(self.program.count_log(lambda m: m.startswith(UNCONFINED)), 0, self.program.log_messages())

    def test_pages_load_and_their_desktop_commands_answer(self):
        self.start_program()
        self.wait_for_both_pages()
        self.assert_commands_answer()

    def test_the_session_in_page_storage_survives_a_restart(self):
        self.start_program()
        self.wait_for_both_pages()
        session = self.dev.sign_in("ada@kestrune.test")
        result = self.dev.act(MAIN_PAGE_PATH, {"type": "storage-set", "items": self.dev.storage_items(session)},
                              host="localhost")
        self.assertTrue(result["ok"], result)
        accepted = SESSION_ACCEPTED + session["userId"]
        self.program.wait_for_log("session accepted", lambda m: m == accepted, timeout=15)

        # Ended as the session ends it; the next start reads the session from the page's storage.
        os.kill(self.program.main.pid, signal.SIGTERM)
        self.assertEqual(self.program.wait_for_exit(), 0)
        self.program.stop()
        lines = len(self.program.log_lines())
        self.start_program()
        self.program.wait_for_log("session accepted after the restart", lambda m: m == accepted, timeout=30,
                                  after=lines)


class PagesThatKeepEnding(SandboxTestCase):
    def end_web_processes(self):
        pids = wait_until(lambda: self.web_processes() or None, 20, "the web processes")
        seen = self.dev.last_page_event_seq()
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return seen

    def test_the_page_is_not_reloaded_a_fourth_time_within_a_minute_and_comes_back_when_shown(self):
        self.start_program()
        self.wait_for_both_pages()
        for _ in range(3):
            seen = self.end_web_processes()
            self.wait_for_both_pages(since=seen)
        seen = self.end_web_processes()
        for label in ("main", "popover"):
            self.program.wait_for_log(f"{label} not reloaded", lambda m, label=label: m == NOT_RELOADED.format(label))
        holds_for(lambda: not [e for e in self.dev.page_events(since=seen) if e.get("kind") == "loaded"], 2.0,
                  "no page loads again by itself")
        self.assertIsNone(self.program.main.poll(), "the program ended")
        # A second start brings the main window forward: its page loads again.
        self.assertEqual(self.program.run_to_end(), 0)
        self.dev.wait_for_page_event("the start page loaded", timeout=45, since=seen, kind="loaded",
                                     page=MAIN_PAGE_PATH, host="localhost")
        self.assertEqual(self.program.count_log(lambda m: m == NOT_RELOADED.format("main")), 1)


@unittest.skipUnless(os.geteuid() == 0, "making the sandbox unavailable to the program alone needs root")
class NoSandboxHere(SandboxTestCase):
    def test_bwrap_missing(self):
        # bwrap not installed, as the program sees it: an empty file in its
        # place, in a mount namespace of the program's own.
        stand_in = os.path.join(self.tmp, "no-bwrap")
        open(stand_in, "w").close()
        os.chmod(stand_in, 0o644)
        self.program.command_prefix = [
            "unshare", "--mount", "--propagation", "private", "--",
            "sh", "-c", 'mount --bind "$1" /usr/bin/bwrap && shift && exec "$@"', "sh", stand_in]
        self.check_unconfined("no program /usr/bin/bwrap")

    def test_namespaces_refused(self):
        # As in a container without the capability to make namespaces: root
        # without CAP_SYS_ADMIN, which a sandbox of a root process needs.
        self.program.command_prefix = ["setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin"]
        self.check_unconfined("bwrap: Creating new namespace failed: Operation not permitted")

    def check_unconfined(self, reason):
        """The program starts, says once why its pages run without the
        sandbox, and its pages work as before."""
        self.start_program()
        self.wait_for_both_pages()
        self.assert_commands_answer()
        self.assertEqual([m for m in self.program.log_messages() if m.startswith(UNCONFINED)],
                         [f"web: pages run without the sandbox ({reason})"])
        # Unconfined: the web process shares the program's view of the files.
        program = self.program.main.pid
        web = wait_until(lambda: self.web_processes() or None, 20, "the web processes")
        for pid in web:
            self.assertEqual(mount_namespace(pid), mount_namespace(program))
        # A page whose web process ends comes back, and the log still has the line once.
        seen = self.dev.last_page_event_seq()
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        self.wait_for_both_pages(since=seen)
        self.assertEqual(self.program.count_log(lambda m: m.startswith(UNCONFINED)), 1)


if __name__ == "__main__":
    unittest.main()
