"""A private D-Bus system bus for one test (DBUS_SYSTEM_BUS_ADDRESS), and a
stand-in for logind on it that says the machine went to sleep and woke up."""

import os

import dbus
import dbus.lowlevel

from . import processes
from .bus import start_dbus_daemon

LOGIND_NAME = "org.freedesktop.login1"
LOGIND_PATH = "/org/freedesktop/login1"
LOGIND_MANAGER = "org.freedesktop.login1.Manager"

# Anyone may own any name and talk to anyone: a test bus, not a machine's.
_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


class SystemBus:
    def __init__(self, workdir, log_dir):
        self.workdir = workdir
        self.log_dir = log_dir
        self.daemon = None
        self.address = None

    def start(self, env, timeout=10.0):
        config = os.path.join(self.workdir, "system-bus.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(_CONFIG.format(socket=os.path.join(self.workdir, "system_bus_socket")))
        self.daemon, self.address = start_dbus_daemon([f"--config-file={config}"], env, self.log_dir, "system-dbus",
                                                      timeout)
        return self

    def stop(self):
        processes.kill_tree(self.daemon)
        self.daemon = None


class Logind:
    """Owns logind's name on the bus and sends its PrepareForSleep signal."""

    def __init__(self, address):
        self.connection = dbus.bus.BusConnection(address)
        reply = self.connection.request_name(LOGIND_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            raise RuntimeError(f"could not own {LOGIND_NAME} on the test's system bus ({reply})")

    def prepare_for_sleep(self, going_to_sleep):
        message = dbus.lowlevel.SignalMessage(LOGIND_PATH, LOGIND_MANAGER, "PrepareForSleep")
        message.append(dbus.Boolean(going_to_sleep), signature="b")
        self.connection.send_message(message)
        self.connection.flush()

    def close(self):
        self.connection.close()
