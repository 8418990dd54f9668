"""End-to-end harness for Kestrune Desktop: a private X display with a window
manager, a private D-Bus session, temporary home and XDG directories, the dev
service and the real program, plus helpers that wait on what a user would see."""

from .case import KestruneTestCase, program_path, devservice_path
from .waiting import wait_until

__all__ = ["KestruneTestCase", "program_path", "devservice_path", "wait_until"]
