#!/usr/bin/python3
# The window as a screen reader meets it: the real program on an X server of its own, its accessibility
# tree read over the AT-SPI bus as Orca reads it, its controls found by name and role and worked through
# their Press and Toggle actions alone. Run inside scripts/audio-session (the record screen records).
#
#   test_window_accessibility.py TIDEMARK_BINARY
#
# Everything the test starts (X server, session bus, accessibility bus, the window) leads a process group
# of its own, dies with the test (parent-death signal) and is ended by the test on every way out.

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import wave
import math
import struct

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Debian 12's binding names an action by get_action_name, which newer ones call deprecated.
warnings.filterwarnings("ignore", category=DeprecationWarning, module=__name__)

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "tidemark"
# A wait for the window to answer; a wait that runs out is a failure, the test never sleeps for a result.
PATIENCE_S = 30
RATE = 48000


def start(command, env, **extra):
    """Starts a program as the leader of a process group of its own that dies with this test."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "--"] + command, env=env,
                            start_new_session=True, stdin=subprocess.DEVNULL, **extra)


def stop(process):
    """Ends a program's process group: asked first, killed when it does not end."""
    if process.poll() is not None:
        return
    for sig, grace in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
            return
        except subprocess.TimeoutExpired:
            pass


def write_take(path, songs_s):
    """A stereo take of sine songs of these lengths, each with two seconds of silence around it."""
    frames = bytearray()
    silence = struct.pack("<hh", 0, 0) * (2 * RATE)
    frames += silence
    for seconds in songs_s:
        for i in range(int(seconds * RATE)):
            value = int(9000 * math.sin(2 * math.pi * 440 * i / RATE))
            frames += struct.pack("<hh", value, value)
        frames += silence
    with wave.open(path, "wb") as file:
        file.setnchannels(2)
        file.setsampwidth(2)
        file.setframerate(RATE)
        file.writeframes(bytes(frames))


def eventually(check, what):
    end = time.monotonic() + PATIENCE_S
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError("never happened: " + what)
        time.sleep(0.1)


class ScreenReaderSession:
    """An X server, a session bus and its accessibility bus, and the window on them."""

    def __init__(self, folder):
        self.processes = []
        self.folder = folder
        self.env = dict(os.environ)
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        display = self._x_server()
        bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], self.env,
                    stdout=subprocess.PIPE, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.env.update({
            "DISPLAY": display,
            "WAYLAND_DISPLAY": "",
            "DBUS_SESSION_BUS_ADDRESS": address,
            "HOME": os.path.join(self.folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_CACHE_HOME": os.path.join(self.folder, "cache"),
            "TIDEMARK_EXPORT_DIR": os.path.join(self.folder, "exports"),
            "LANGUAGE": "en",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
        })
        launcher = "/usr/libexec/at-spi-bus-launcher"
        self.processes.append(start([launcher, "--launch-immediately"], self.env))
        # This process reads the tree through the same buses.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = display
        Atspi.init()

    def _x_server(self):
        for number in range(90 + os.getpid() % 50, 200):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            self.processes.append(start(["Xvfb", ":%d" % number, "-nolisten", "tcp", "-screen", "0",
                                         "1280x1024x24"], self.env, stderr=subprocess.DEVNULL))
            eventually(lambda: os.path.exists("/tmp/.X11-unix/X%d" % number), "the X server")
            return ":%d" % number
        raise RuntimeError("no free X display")

    def open_window(self, *arguments):
        # Recording takes every stream: nothing here plays in a browser.
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "Orvane")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "Tidemark.conf"), "w") as file:
            file.write("[General]\nsource=system\n")
        self.window = start([BINARY] + list(arguments), self.env)
        return eventually(self.application, "the window in the accessibility tree")

    def close_window(self):
        stop(self.window)

    def application(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.window.pid:
                # Read every state afresh: the test checks what the window says now.
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None

    def close(self):
        if hasattr(self, "window"):
            stop(self.window)
        for process in reversed(self.processes):
            stop(process)
        self.processes.clear()


def controls(node):
    """Every showing node below `node`, with its role and name, in tree order."""
    found = []

    def visit(item, depth):
        if item is None or depth > 60:
            return
        states = item.get_state_set()
        if item.get_role() != Atspi.Role.APPLICATION and not states.contains(Atspi.StateType.SHOWING):
            return
        found.append(item)
        for i in range(item.get_child_count()):
            visit(item.get_child_at_index(i), depth + 1)

    visit(node, 0)
    return found


def describe(items):
    return ", ".join("%s '%s'" % (i.get_role_name(), i.get_name()) for i in items)


ROLES = {
    "button": Atspi.Role.PUSH_BUTTON,
    "radio": Atspi.Role.RADIO_BUTTON,
    "check": Atspi.Role.CHECK_BOX,
    # Qt gives a static text the role label.
    "text": Atspi.Role.LABEL,
}


def has_action(item, action):
    for i in range(item.get_n_actions()):
        if item.get_action_name(i) == action:
            return i
    return -1


class WindowOverAtspi(unittest.TestCase):
    # One X server and pair of buses for every case: the reader's library connects to its bus once.
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="tidemark-a11y-")
        cls.addClassCleanup(cls.temp.cleanup)
        cls.session = ScreenReaderSession(cls.temp.name)
        cls.addClassCleanup(cls.session.close)

    def setUp(self):
        self.addCleanup(self.session.close_window)

    def find(self, role, name, present=True):
        """The showing node of that role and name, waited for (or waited away when not `present`)."""
        wanted = ROLES.get(role)

        def look():
            app = self.session.application()
            if app is None:
                return None
            hits = [i for i in controls(app) if wanted in (None, i.get_role()) and i.get_name() == name]
            return hits[0] if present and hits else (not present and not hits) or None

        try:
            return eventually(look, "%s '%s' %s" % (role, name, "shown" if present else "gone"))
        except AssertionError:
            app = self.session.application()
            raise AssertionError("%s '%s' %s; the tree holds: %s" % (
                role, name, "missing" if present else "still there", describe(controls(app)) if app else "no app"))

    def act(self, item, action):
        index = has_action(item, action)
        self.assertGreaterEqual(index, 0, "%s '%s' offers no %s" % (item.get_role_name(), item.get_name(), action))
        self.assertTrue(item.do_action(index))

    @staticmethod
    def state(item, state):
        return item.get_state_set().contains(state)

    def test_review_done_and_record_screens_read_and_act_through_the_tree(self):
        take = os.path.join(self.temp.name, "take.wav")
        write_take(take, [10, 12])
        self.session.open_window("--open", take)

        # Review: the header's buttons, each song's title and length, the card, and the export.
        for role, name in [("button", "New take"), ("button", "Settings…"), ("text", "2 recordings"),
                           ("text", "00:10"), ("text", "00:12"), ("text", "Mastering"),
                           ("check", "Mastering"), ("radio", "Natural"), ("radio", "Warm"),
                           ("radio", "Bright"), ("radio", "Standard"), ("radio", "Loud"),
                           ("radio", "WAV"), ("radio", "M4A"), ("radio", "FLAC"),
                           ("button", "Export 2 recordings")]:
            self.find(role, name)
        previews = [i for i in controls(self.session.application())
                    if i.get_role() == Atspi.Role.PUSH_BUTTON and i.get_name() == "Preview"]
        self.assertEqual(len(previews), 2, describe(previews))
        # Each song's field reads its title, and its length with it; the file names field, what is wrong
        # with the template (nothing).
        fields = [(i.get_name(), i.get_description()) for i in controls(self.session.application())
                  if i.get_role() == Atspi.Role.TEXT]
        self.assertEqual(fields, [("Recording 1", "00:10"), ("Recording 2", "00:12"), ("File names", "")])

        # A chip is a radio button that says whether it is the one chosen, and Press chooses it.
        natural, warm = self.find("radio", "Natural"), self.find("radio", "Warm")
        self.assertTrue(self.state(natural, Atspi.StateType.CHECKED))
        self.assertFalse(self.state(warm, Atspi.StateType.CHECKED))
        self.act(warm, "Press")
        eventually(lambda: self.state(self.find("radio", "Warm"), Atspi.StateType.CHECKED), "Warm chosen")
        self.assertFalse(self.state(self.find("radio", "Natural"), Atspi.StateType.CHECKED))

        # The mastering switch's Toggle changes the setting: the card says so and hides tone and level.
        switch = self.find("check", "Mastering")
        self.assertTrue(self.state(switch, Atspi.StateType.CHECKED))
        self.act(switch, "Toggle")
        self.find("text", "Off: export exactly what was recorded")
        self.find("radio", "Warm", present=False)
        self.assertFalse(self.state(self.find("check", "Mastering"), Atspi.StateType.CHECKED))

        # Press on the settings button opens its menu.
        self.act(self.find("button", "Settings…"), "Press")
        self.find("any", "Stop automatically when the sound ends")

    def test_done_and_record_screens_through_the_tree(self):
        take = os.path.join(self.temp.name, "take.wav")
        write_take(take, [10])
        self.session.open_window("--open", take)

        self.act(self.find("button", "Export 1 recording"), "Press")
        self.find("text", "1 recording exported")
        for name in ["Show in Folder", "Back to adjust", "Record again"]:
            self.find("button", name)
        self.act(self.find("button", "Back to adjust"), "Press")
        self.act(self.find("button", "New take"), "Press")

        # The record screen: its button, its texts, and the settings that lock while recording.
        record = self.find("button", "Record")
        self.find("text", "Record any sound your computer plays")
        self.assertTrue(self.state(self.find("button", "Settings…"), Atspi.StateType.ENABLED))
        self.act(record, "Press")
        self.find("button", "Stop")
        settings = self.find("button", "Settings…")
        eventually(lambda: not self.state(self.find("button", "Settings…"), Atspi.StateType.ENABLED),
                   "Settings reported disabled while recording")
        self.assertFalse(self.state(settings, Atspi.StateType.SENSITIVE))


if __name__ == "__main__":
    unittest.main(verbosity=2)
