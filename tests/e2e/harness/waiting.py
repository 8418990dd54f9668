"""Polling with a deadline: every wait in the end-to-end tests goes through here."""

import time

DEFAULT_INTERVAL = 0.05


class GiveUp(AssertionError):
    """Raised by a predicate when waiting longer cannot help (the program ended)."""


def wait_until(predicate, timeout, what, interval=DEFAULT_INTERVAL):
    """Calls predicate until it returns something truthy and returns that.

    Raises AssertionError naming `what` when `timeout` seconds pass first. A
    predicate may raise; the last error is reported if time runs out, except
    GiveUp, which ends the wait at once."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
            last_error = None
        except GiveUp:
            raise
        except Exception as error:  # noqa: BLE001 - reported below if it persists
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error is not None else ""
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}{detail}")
        time.sleep(interval)


def holds_for(predicate, duration, what, interval=0.1):
    """Checks that predicate stays truthy for `duration` seconds (used only to
    confirm that something does NOT happen, never to wait for something)."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            raise AssertionError(f"{what} stopped holding")
        time.sleep(interval)
