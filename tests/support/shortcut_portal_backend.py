#!/usr/bin/python3
# A desktop's GlobalShortcuts portal backend for tests, run behind the real portal front end: it
# implements org.freedesktop.impl.portal.GlobalShortcuts, answers every binding with the keys the program
# suggested (as a desktop names them: "CTRL+ALT+r" becomes "Ctrl+Alt+R"), and on the test's word presses a
# bound shortcut or rebinds it, as a person would in the desktop's settings. It prints "ready" once it owns
# its name, then one line per call it received: a press with the time it was passed on.
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.impl.portal.desktop.tidemarktest"
PATH = "/org/freedesktop/portal/desktop"
IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"

NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" direction="in"/><arg type="o" direction="in"/>
      <arg type="u" direction="out"/><arg type="a{sv}" direction="out"/>
    </method>
    <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
    <signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.tidemark.test.ShortcutBackend">
    <method name="Press"><arg type="s" name="id" direction="in"/></method>
    <method name="Rebind"><arg type="s" name="trigger" direction="in"/></method>
  </interface>
</node>""")

# Per session: its shortcuts, id -> description and trigger.
sessions = {}


def say(line):
    print(line, flush=True)


def described(trigger):
    return "+".join(part.capitalize() if len(part) > 1 else part.upper() for part in trigger.split("+"))


# The entries of an a(sa{sv}) list, to go into a variant of that type or of one that holds it.
def shortcut_list(shortcuts):
    return [(id, {"description": GLib.Variant("s", description),
                  "trigger_description": GLib.Variant("s", trigger)})
            for id, (description, trigger) in shortcuts.items()]


def shortcuts_variant(shortcuts):
    return GLib.Variant("a(sa{sv})", shortcut_list(shortcuts))


def emit(connection, member, signature, values):
    connection.emit_signal(None, PATH, IMPL, member, GLib.Variant(signature, values))


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "CreateSession":
        _, session, app_id, _ = parameters.unpack()
        sessions[session] = {}
        say(f"session app_id={app_id}")
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
    elif method == "BindShortcuts":
        _, session, wanted, _, _ = parameters.unpack()
        bound = sessions.setdefault(session, {})
        for id, properties in wanted:
            preferred = properties.get("preferred_trigger", "")
            say(f"bind id={id} description={properties.get('description', '')} preferred={preferred}")
            bound[id] = (properties.get("description", ""), described(preferred) if preferred else "")
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcuts_variant(bound)})))
    elif method == "ListShortcuts":
        _, session = parameters.unpack()
        invocation.return_value(
            GLib.Variant("(ua{sv})", (0, {"shortcuts": shortcuts_variant(sessions.get(session, {}))})))
    elif method == "Press":
        (id,) = parameters.unpack()
        # When the key went down, on the monotonic clock, for the benchmark that times what follows.
        say(f"press {time.monotonic():.6f}")
        for session, bound in sessions.items():
            if id in bound:
                emit(connection, "Activated", "(osta{sv})", (session, id, 0, {}))
                emit(connection, "Deactivated", "(osta{sv})", (session, id, 0, {}))
        invocation.return_value(None)
    elif method == "Rebind":
        (trigger,) = parameters.unpack()
        for session, bound in sessions.items():
            for id, (description, _) in list(bound.items()):
                bound[id] = (description, trigger)
            emit(connection, "ShortcutsChanged", "(oa(sa{sv}))", (session, shortcut_list(bound)))
        invocation.return_value(None)


def get_property(connection, sender, path, interface, name):
    return GLib.Variant("u", 1)


def acquired(connection, name):
    say("ready")


def bus_acquired(connection, name):
    for interface in NODE.interfaces:
        connection.register_object(PATH, interface, call, get_property, None)


loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                 lambda *_: loop.quit())
loop.run()
sys.exit(1)
