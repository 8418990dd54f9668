"""The kestrune program under test, its diagnostic log and its configuration
directory."""

import os
import re
import subprocess

from . import processes
from .waiting import wait_until

IDENTIFIER = "app.kestrune.desktop"
LOG_LINE = re.compile(r"^\[\d+\] .+$")


class Program:
    def __init__(self, binary, env, log_dir):
        self.binary = binary
        self.env = env
        self.log_dir = log_dir
        self.processes = []
        self.main = None  # the long-running instance, started by start()
        # Run before the program's own command line (say, to start it in
        # namespaces of its own); it must exec the program, keeping its pid.
        self.command_prefix = []
        self.config_dir = os.path.join(env["XDG_CONFIG_HOME"], IDENTIFIER)
        self.log_path = os.path.join(self.config_dir, "desktop.log")

    # ---- starting and ending ----

    def _spawn(self, args):
        n = len(self.processes) + 1
        process = processes.spawn([*self.command_prefix, self.binary, *args], env=self.env,
                                  stdout_path=os.path.join(self.log_dir, f"kestrune-{n}.out"),
                                  stderr_path=os.path.join(self.log_dir, f"kestrune-{n}.err"))
        self.processes.append(process)
        return process

    def start(self, *args):
        """Starts the program (not waiting for anything); it becomes `main`."""
        self.main = self._spawn(args)
        return self.main

    def run_to_end(self, *args, timeout=30.0):
        """Starts the program once more (a second start) and waits for that
        process to end; returns its exit code."""
        process = self._spawn(args)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            processes.kill_tree(process)
            raise AssertionError(f"kestrune {' '.join(args)} did not end within {timeout:g} s") from None

    def instances(self):
        """Pids of this test's running kestrune processes (WebKit's helpers not included)."""
        return processes.processes_of(self.binary, "XDG_CONFIG_HOME=" + self.env["XDG_CONFIG_HOME"])

    def wait_for_exit(self, timeout=20.0):
        process = self.main
        wait_until(lambda: process.poll() is not None, timeout, "the program to end")
        return process.returncode

    def stop(self):
        """Ends every instance this test started, with all their helper processes."""
        for process in reversed(self.processes):
            processes.kill_tree(process)
        self.main = None

    # ---- the diagnostic log ----

    def log_lines(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def log_messages(self):
        """The log's messages without the "[seconds] " prefix."""
        return [line.split("] ", 1)[1] if LOG_LINE.match(line) else line for line in self.log_lines()]

    def wait_for_log(self, what, matches, timeout=20.0, count=1, after=0):
        """Waits until at least `count` messages after the first `after` lines
        satisfy `matches` (a predicate on the message, or a regular expression
        searched in it); returns the matching messages."""
        test = matches if callable(matches) else (lambda message: re.search(matches, message) is not None)

        def found():
            hits = [m for m in self.log_messages()[after:] if test(m)]
            return hits if len(hits) >= count else None

        return wait_until(found, timeout, f"the log line {what}")

    def count_log(self, matches, after=0):
        test = matches if callable(matches) else (lambda message: re.search(matches, message) is not None)
        return sum(1 for m in self.log_messages()[after:] if test(m))

    def config_file(self, name):
        return os.path.join(self.config_dir, name)
