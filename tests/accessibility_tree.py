#!/usr/bin/env python3
"""The window as a screen reader sees it, through the real accessibility bus.

Starts a private D-Bus session bus, the AT-SPI bus (at-spi-bus-launcher,
which starts at-spi2-registryd), a virtual X server of its own with a
window manager (openbox, which gives the window the keyboard focus), runs
`cvkeys --simulate dorrin` with its own settings home under --work, and
reads its accessibility tree with pyatspi: the roles, names and states of
the window's controls, the cursor-speed slider's value, and that Tab walks
from the device picture through every control.

Exits 77 (the test's SKIP_RETURN_CODE) when a needed program or pyatspi is
missing. Every wait polls with a bound; nothing sleeps a fixed time.
"""

import argparse
import os
import pkgutil
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
BOUND_S = 90  # the longest any one wait may take on a loaded machine


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


def poll(what, check, bound=BOUND_S, step=0.05):
    """Calls check() until it returns something true; fails after `bound` seconds."""
    end = time.monotonic() + bound
    while True:
        result = check()
        if result:
            return result
        if time.monotonic() > end:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(step)


class Processes:
    """The programs this test started, stopped by their ids at the end."""

    def __init__(self):
        self.started = []

    def start(self, argv, env, **kwargs):
        p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, **kwargs)
        self.started.append(p)
        return p

    def stop_all(self):
        for p in reversed(self.started):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def read_line_from(fd_reader, what):
    line = fd_reader.readline().strip()
    if not line:
        raise AssertionError(f"{what} said nothing")
    return line


def start_servers(procs, work):
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.path.join(work, "home"),
        "XDG_CONFIG_HOME": os.path.join(work, "home", ".config"),
        "XDG_DATA_HOME": os.path.join(work, "home", ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(work, "home", ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(work, "run"),
        "LC_ALL": "C.UTF-8",
    }
    for d in (env["HOME"], env["XDG_RUNTIME_DIR"]):
        os.makedirs(d, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)

    bus = procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                      stdout=subprocess.PIPE, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = read_line_from(bus.stdout, "dbus-daemon")

    xvfb = procs.start(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                       env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DISPLAY"] = ":" + read_line_from(xvfb.stdout, "Xvfb")
    # A window manager gives the window the keyboard focus, as on a desktop.
    procs.start(["openbox", "--sm-disable", "--config-file", "/dev/null"], env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    poll("the window manager", lambda: b"window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True).stdout)

    # The accessibility bus: the launcher owns org.a11y.Bus on the session
    # bus and starts the registry on the bus it launches.
    procs.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Asked without starting a second launcher through D-Bus activation.
    probe = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"]
    poll("the accessibility bus",
         lambda: b"boolean true" in subprocess.run(probe, env=env, capture_output=True).stdout)
    return env



def role(obj):
    return obj.getRoleName()


def states(obj):
    import pyatspi
    s = obj.getState()
    return {name for name, value in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                                     ("checked", pyatspi.STATE_CHECKED), ("showing", pyatspi.STATE_SHOWING),
                                     ("enabled", pyatspi.STATE_ENABLED), ("checkable", pyatspi.STATE_CHECKABLE))
            if s.contains(value)}


def walk(obj, depth=0, out=None):
    out = [] if out is None else out
    out.append((depth, obj))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out


def dump(tree):
    lines = []
    for depth, obj in tree:
        extra = ""
        try:
            v = obj.queryValue()
            extra = f" value={v.currentValue:g} [{v.minimumValue:g}..{v.maximumValue:g}]"
        except NotImplementedError:
            pass
        lines.append(f"{'  ' * depth}{role(obj)} '{obj.name}' {sorted(states(obj))}{extra}")
    return "\n".join(lines)


SEEN = set()


def find_window(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None:
            SEEN.add(app.name)
        if app is None or app.name != "cvkeys":
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            # Ready once the picture's buttons carry their names.
            if window is not None and any(o.name == "Pad" for _, o in walk(window)):
                return window
    return None


def focused_in(window):
    for _, obj in walk(window):
        if "focused" in states(obj):
            return obj
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvkeys", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    if not any(module.name == "pyatspi" for module in pkgutil.iter_modules()):
        skip("python3-pyatspi is not installed")
    for program in ("dbus-daemon", "dbus-send", "Xvfb", "openbox", "xprop"):
        if shutil.which(program) is None:
            skip(f"{program} is not installed")
    if not os.access("/usr/libexec/at-spi-bus-launcher", os.X_OK):
        skip("at-spi2-core is not installed")

    work = os.path.join(os.path.abspath(args.work), str(os.getpid()))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    procs = Processes()
    failures = []
    try:
        env = start_servers(procs, work)
        # pyatspi finds the buses through this process's environment.
        os.environ.update(env)
        import pyatspi
        from gi.repository import GLib

        # Every object that gains the focus, in order, from the focus events.
        gained = []

        def on_focus(event):
            if event.detail1:
                gained.append(event.source)

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        context = GLib.MainContext.default()

        def events():
            while context.iteration(False):
                pass

        settings = os.path.join(work, "cvkeys.ini")
        with open(settings, "w") as f:
            f.write("[General]\nLangauge=EN\n")  # no language question at the start
        app_env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        window_proc = procs.start([args.cvkeys, "--simulate", "dorrin", "--settings", settings], app_env,
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "cvkeys.err"), "w"))
        print("waiting for the window; applications seen so far are listed if it never comes")
        try:
            window = poll("the window on the accessibility bus",
                          lambda: window_proc.poll() is None and find_window(pyatspi) or
                          (window_proc.poll() is not None and sys.exit(f"cvkeys ended: {window_proc.returncode}")))
        except AssertionError:
            print("applications on the bus:", sorted(SEEN))
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                print(dump(walk(desktop.getChildAtIndex(i)))[:6000])
            with open(os.path.join(work, "cvkeys.err")) as err:
                print(err.read())
            raise
        tree = walk(window)
        print(dump(tree))

        def check(ok, what):
            if not ok:
                failures.append(what)

        check(role(window) == "dialog", f"the window's role is {role(window)}, not dialog")
        by_name = {}
        for _, obj in tree:
            by_name.setdefault(obj.name, obj)
        for name in ("Pad", "Button 1", "Button 2", "Decrease cursor speed", "Increase cursor speed",
                     "New Profile", "Export and import profiles", "OK", "Apply"):
            obj = by_name.get(name)
            check(obj is not None and role(obj) == "push button",
                  f"{name!r}: {role(obj) if obj else 'missing'}, not push button")
        pad = by_name.get("Pad")
        check(pad is not None and pad.description, "the pad tells its function")
        sliders = [o for _, o in tree if role(o) == "slider" and "showing" in states(o)]
        slider = sliders[0] if sliders else None
        check(len(sliders) == 1 and "Cursor speed" in slider.name, "the cursor-speed slider is there")
        if slider is not None:
            value = slider.queryValue()
            check(5 <= value.currentValue <= 11 and value.minimumValue == 5 and value.maximumValue == 11,
                  f"cursor speed value {value.currentValue} in {value.minimumValue}..{value.maximumValue}")

        # The focus starts on the picture and Tab comes round through every control.
        start = poll("the focus on the picture", lambda: focused_in(window))
        check(start.name == "Pad", f"the focus starts on {start.name!r}")
        reached = [start.name]
        for _ in range(40):
            events()
            seen = len(gained)
            pyatspi.Registry.generateKeyboardEvent(23, None, pyatspi.KEY_PRESSRELEASE)  # Tab
            now = poll("the focus to move", lambda: (events(), len(gained) > seen)[1] and gained[-1])
            if now.name == start.name and role(now) == role(start):
                break
            reached.append(now.name)
        else:
            failures.append("Tab never came back to the picture")
        print("Tab order:", reached)
        controls = {"push button", "slider", "combo box", "toggle button", "check box"}
        for _, obj in tree:
            st = states(obj)
            if role(obj) in controls and {"showing", "enabled"} <= st:
                check("focusable" in st and obj.name in reached, f"{role(obj)} {obj.name!r} is not reached by Tab")

        # The current function is checked in the pad's function menu.
        pad_action = pad.queryAction() if pad is not None else None
        if pad_action is not None:
            # The popup is a window of its own; its rows are found through
            # the focus they take.
            def menu_rows():
                events()
                items = [o for o in gained if role(o) == "menu item"]
                if not items:
                    return None
                menu = items[-1].parent
                return [menu.getChildAtIndex(i) for i in range(menu.childCount)]

            pyatspi.Registry.generateKeyboardEvent(36, None, pyatspi.KEY_PRESSRELEASE)  # Return
            items = [o for o in poll("the pad's function menu", menu_rows, bound=20) if o is not None]
            checked = [o.name for o in items if "checked" in states(o)]
            print("menu items:", [o.name for o in items], "checked:", checked)
            check(len(checked) >= 1, "a function in the pad's menu is checked")
    finally:
        procs.stop_all()
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    shutil.rmtree(work, ignore_errors=True)
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
