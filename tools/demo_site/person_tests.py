#!/usr/bin/env python3
"""A person at the real window: the real program on the SDL screen under Xvfb, the
Chromium engine, the demo site's login form without auto-login, and keys and clicks
sent as real X events (xdotool, through XTest); the clipboard through xclip.

    person_tests.py --program build/bin/citypromo --config-writer build/bin/config_writer \
                    --modules build/modules [--scenario typing|hang|window-manager|no-window-manager]

typing: a table of key sequences typed into the login form; each is submitted with
Return, and the site must have received exactly the expected fields. A failure
prints what was typed, what was expected and what arrived, side by side.
hang: the login page stops answering once loaded; the window's buttons and its log
still respond, and the close button ends the program.
window-manager: under openbox the window has no title bar or border of the
manager's; it minimises and restores, and closes.
no-window-manager: minimise leaves the window shown and usable; it closes.
clipboard: the clipboard as a browser has it, against a login page that refuses
pastes into its nickname field: a password typed, Ctrl+A, Ctrl+C and Ctrl+X leave the
X clipboard as it was (and the password in its field); Ctrl+V into the refusing field
pastes nothing (the page saw the paste and cancelled it), into another field it pastes.

Every wait polls for its condition up to a bound; nothing asserts a duration.
Exit code 77 when the Chromium engine, Chromium, Xvfb, xdotool or xclip is missing.
"""

import argparse
import contextlib
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import server as demo_site  # noqa: E402

SKIP = 77
DOMAIN = "citybbs.test"
CONFIG_PASSWORD = "person-test-config-password"
PRODUCT = "城市推广演示"
# Where a click lands on the page to find out where the page lies on the screen: a
# point of the browser in the window's full layout that no form field covers.
CALIBRATION_POINT = (640, 420)


class Failure(Exception):
    pass


def wait_for(what, condition, limit=30.0, step=0.1):
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"waited {limit:.0f} s for {what}")
        time.sleep(step)


def run(*command, env=None, check=True, timeout=30):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return done.stdout


class Xserver:
    """Xvfb on a free display number, optionally with openbox."""

    def __init__(self, window_manager):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Without -noreset the server resets whenever its last client leaves, and a client
        # connecting meanwhile is refused.
        # Xvfb writes the number and then a line end: the pipe stays open until both came.
        text = b""
        deadline = time.monotonic() + 30
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1)
            chunk = os.read(read_end, 64) if ready else b""
            if ready and not chunk:
                break
            text += chunk
        os.close(read_end)
        number = text.decode().strip()
        if not number.isdigit():
            self.xvfb.kill()
            raise Failure("Xvfb did not start")
        self.display = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.display)
        self.window_manager = None
        if window_manager:
            self.manager_output = tempfile.TemporaryFile(mode="w+")
            self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                   stdout=self.manager_output, stderr=subprocess.STDOUT)

            def managed():
                if self.window_manager.poll() is not None:
                    self.manager_output.seek(0)
                    raise Failure(f"openbox ended with code {self.window_manager.returncode}: "
                                  f"{self.manager_output.read()[-2000:]}")
                return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root", env=self.env, check=False)

            try:
                wait_for("openbox to manage the screen", managed)
            except Failure:
                self.stop()
                raise

    def xdotool(self, *args):
        return run("xdotool", *args, env=self.env)

    def bind_keys(self, text):
        """Gives each character outside the keymap a key of its own, so that xdotool types
        it with a steady keymap: its own way, rebinding a spare key for every character
        and undoing it at once, can race the program's reading of the key."""
        wanted = sorted({c for c in text if ord(c) > 127})
        table = run("xmodmap", "-pke", env=self.env)
        bound = {m.group(2) for m in re.finditer(r"^keycode\s+(\d+) = (U[0-9A-F]{4})\b", table, re.M)}
        free = [m.group(1) for m in re.finditer(r"^keycode\s+(\d+) =\s*$", table, re.M)]
        expressions = []
        for character in wanted:
            keysym = f"U{ord(character):04X}"
            if keysym not in bound and free:
                expressions += ["-e", f"keycode {free.pop()} = {keysym}"]
        if expressions:
            run("xmodmap", *expressions, env=self.env)

    def set_clipboard(self, text):
        # xclip keeps serving the selection in the background until another owner takes it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"), env=self.env,
                       check=True, timeout=30)

    def clipboard(self):
        done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                              timeout=30)
        return done.stdout.decode("utf-8") if done.returncode == 0 else None

    def stop(self):
        for process in (self.window_manager, self.xvfb):
            if process:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()


class Site:
    def __init__(self, *flags):
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port", "0", *flags],
                                        stdout=subprocess.PIPE, text=True)
        match = re.fullmatch(r"PORT (\d+)\n", self.process.stdout.readline())
        if not match:
            self.process.kill()
            raise Failure("the demo site did not start")
        self.port = int(match.group(1))

    def record(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/__record", timeout=10) as response:
            return json.loads(response.read().decode("utf-8"))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Program:
    """The real program on the SDL screen of the given X server, against the site."""

    def __init__(self, args, x, site, work):
        self.x = x
        env = dict(x.env, PROMO_CONFIG_PASSWORD=CONFIG_PASSWORD)
        subprocess.run([args.config_writer, f"http://127.0.0.1:{site.port}/", "10000", PRODUCT, "version.txt", ""],
                       cwd=work, env=env, check=True, timeout=60, capture_output=True)
        env.update({
            "PROMO_ENGINE": "chromium",
            "PROMO_MODULE_DIR": args.modules,
            "PROMO_SITE_DOMAIN": DOMAIN,
            "PROMO_HOST_RULES": f"MAP *.{DOMAIN} 127.0.0.1:{site.port}",
            "PROMO_SCREEN": "sdl",
            "PROMO_LOG_STDOUT": "1",
            "PROMO_BROWSER_OPENER": "/bin/true",
        })
        self.output_path = os.path.join(work, "program-output.txt")
        self.output = open(self.output_path, "w")
        self.process = subprocess.Popen([args.program], cwd=work, env=env, stdout=self.output,
                                        stderr=subprocess.STDOUT)
        try:
            self.window = wait_for("the program's window", self.find_window, limit=60)
        except Exception:
            self.stop()
            raise

    def find_window(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended early with code {self.process.returncode}:\n{self.log_text()}")
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                              env=self.x.env, capture_output=True, text=True, timeout=30)
        windows = done.stdout.split()
        return windows[0] if windows else None

    def log_text(self):
        self.output.flush()
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def geometry(self):
        values = dict(line.split("=", 1) for line in self.x.xdotool("getwindowgeometry", "--shell", self.window).split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def click(self, x, y, button=1, repeat=1):
        left, top, _, _ = self.geometry()
        self.x.xdotool("mousemove", "--sync", str(left + x), str(top + y))
        self.x.xdotool("click", "--repeat", str(repeat), "--delay", "80", str(button))

    def click_close(self):
        _, _, width, _ = self.geometry()
        self.click(width - 16, 13)

    def click_minimise(self):
        _, _, width, _ = self.geometry()
        self.click(width - 40, 13)

    def ended(self):
        return self.process.poll() is not None

    def close_by_button(self):
        self.click_close()
        wait_for("the program to end after the close button", self.ended, limit=20)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)
        self.output.close()


@contextlib.contextmanager
def running_program(args, work, window_manager=False, site_flags=()):
    """An X server, the demo site and the program on them; all three end afterwards."""
    x = Xserver(window_manager)
    site = None
    program = None
    try:
        site = Site(*site_flags)
        program = Program(args, x, site, work)
        yield x, site, program
    finally:
        if program:
            program.stop()
        if site:
            site.stop()
        x.stop()


# --- the typing table ---------------------------------------------------------------

FIELD_NAMES = ("username", "password", "nickname")

# Each row: a name, the actions, and the fields the site must receive. Actions:
# ("click", field), ("type", text), ("key", xdotool key names...), ("clipboard", text)
# (the X clipboard is set, as a password manager would), ("double-click", field, x).
# Every row ends with Return in the field that has the focus.
SEQUENCES = [
    ("Backspace corrections",
     [("click", "username"), ("type", "demx"), ("key", "BackSpace"), ("type", "o"), ("key", "Tab"),
      ("type", "secrte"), ("key", "BackSpace", "BackSpace"), ("type", "et")],
     {"username": "demo", "password": "secret", "nickname": ""}),
    ("Tab and Shift+Tab between fields",
     [("click", "username"), ("type", "alice"), ("key", "Tab"), ("type", "pw1"), ("key", "Tab"), ("type", "ally"),
      ("key", "shift+Tab", "shift+Tab"), ("key", "End"), ("type", "2")],
     {"username": "alice2", "password": "pw1", "nickname": "ally"}),
    ("shifted symbols and capitals",
     [("click", "username"), ("type", "Q$Bob_1"), ("key", "Tab"), ("type", "P@ss:W0rd!{}~\"<>?"), ("key", "Tab"),
      ("type", "ABC def")],
     {"username": "Q$Bob_1", "password": "P@ss:W0rd!{}~\"<>?", "nickname": "ABC def"}),
    ("a click into another field",
     [("click", "username"), ("type", "one"), ("click", "nickname"), ("type", "three"), ("click", "password"),
      ("type", "two")],
     {"username": "one", "password": "two", "nickname": "three"}),
    ("Chinese text",
     [("click", "nickname"), ("type", "城市之光"), ("click", "username"), ("type", "张三")],
     {"username": "张三", "password": "", "nickname": "城市之光"}),
    ("Ctrl+A then typing",
     [("click", "username"), ("type", "wrong"), ("key", "ctrl+a"), ("type", "right")],
     {"username": "right", "password": "", "nickname": ""}),
    ("paste from the X clipboard",
     [("clipboard", "Pa$$-from-manager"), ("click", "password"), ("key", "ctrl+v")],
     {"username": "", "password": "Pa$$-from-manager", "nickname": ""}),
    ("cut to the X clipboard, then paste",
     [("click", "username"), ("type", "moved"), ("key", "ctrl+a", "ctrl+x"), ("click", "nickname"),
      ("key", "ctrl+v")],
     {"username": "", "password": "", "nickname": "moved"}),
    ("arrows, Home, End, Delete and Shift-selection",
     [("click", "username"), ("type", "acd"), ("key", "Left", "Left"), ("type", "b"), ("key", "Home", "Delete"),
      ("key", "End", "shift+Left", "shift+Left"), ("type", "Z")],
     {"username": "bZ", "password": "", "nickname": ""}),
    ("a double click selects a word",
     [("click", "nickname"), ("type", "hello world"), ("double-click", "nickname", 12), ("type", "bye")],
     {"username": "", "password": "", "nickname": "bye world"}),
    ("Return submits the login",
     [("click", "username"), ("type", "demo"), ("key", "Tab"), ("type", "demo123")],
     {"username": "demo", "password": "demo123", "nickname": ""}),
]


# The clipboard rows: (name, actions, fields the site must receive, what the X
# clipboard must hold once the actions are done). The site refuses pastes into the
# nickname field.
CLIPBOARD_SEQUENCES = [
    ("a password copied and cut stays off the X clipboard",
     [("clipboard", "held-before"), ("click", "password"), ("type", "hunter2"), ("key", "ctrl+a"),
      ("key", "ctrl+c"), ("key", "ctrl+x"), ("key", "ctrl+Insert"), ("key", "shift+Delete")],
     {"username": "", "password": "hunter2", "nickname": ""}, "held-before"),
    ("a page that cancels the paste gets none; another field gets it",
     [("clipboard", "from-desktop"), ("click", "nickname"), ("key", "ctrl+v"), ("key", "shift+Insert"),
      ("click", "username"), ("key", "ctrl+v")],
     {"username": "from-desktop", "password": "", "nickname": ""}, "from-desktop"),
    ("text copied from a plain field does reach the X clipboard",
     [("clipboard", "held-before"), ("click", "username"), ("type", "visible"), ("key", "ctrl+a"),
      ("key", "ctrl+c"), ("click", "password"), ("key", "ctrl+v")],
     {"username": "visible", "password": "visible", "nickname": ""}, "visible"),
]


def describe(actions):
    words = []
    for action in actions:
        kind, rest = action[0], action[1:]
        if kind == "type":
            words.append(json.dumps(rest[0], ensure_ascii=False))
        elif kind == "key":
            words.append("<" + "> <".join(rest) + ">")
        elif kind == "click":
            words.append(f"[click {rest[0]}]")
        elif kind == "double-click":
            words.append(f"[double-click {rest[0]}]")
        elif kind == "clipboard":
            words.append(f"[X clipboard := {json.dumps(rest[0], ensure_ascii=False)}]")
    return " ".join(words + ["<Return>"])


def side_by_side(name, actions, expected, received):
    lines = [f"sequence: {name}", f"  typed:    {describe(actions)}", "  field      expected                 received"]
    for field in FIELD_NAMES:
        got = received.get(field) if received is not None else None
        mark = "  " if got == expected[field] else "≠ "
        lines.append(f"{mark}{field:<10} {json.dumps(expected[field], ensure_ascii=False):<24} "
                     f"{json.dumps(got, ensure_ascii=False)}")
    return "\n".join(lines)


class LoginPage:
    """The login form on the screen: where its page lies, and how to act on it."""

    def __init__(self, program, site, scale=1):
        self.program = program
        self.site = site
        self.origin = None
        # Screen pixels to one of the page's CSS pixels (the display's DPI / 96 where the
        # browser draws the page at the display's density).
        self.scale = scale

    def wait_ready(self, count):
        wait_for("the login page to load", lambda: self.site.record()["ready"] >= count, limit=60)

    def calibrate(self):
        # The page notes every press with its page coordinates.
        x, y = CALIBRATION_POINT

        def pressed():
            before = len(self.site.record()["clicks"])
            self.program.click(x, y)
            try:
                return wait_for("the page to note a press", lambda: len(self.site.record()["clicks"]) > before,
                                limit=3)
            except Failure:
                return None

        wait_for("the page to answer a press", pressed, limit=60, step=0.5)
        click = self.site.record()["clicks"][-1]
        self.origin = (x - round(click["x"] * self.scale), y - round(click["y"] * self.scale))

    def field_point(self, field, dx=None):
        left, top, width, height = demo_site.LOGIN_FIELDS[field]
        return (self.origin[0] + round((left + (dx if dx is not None else width // 2)) * self.scale),
                self.origin[1] + round((top + height // 2) * self.scale))

    def act(self, action):
        kind, rest = action[0], action[1:]
        if kind == "click":
            self.program.click(*self.field_point(rest[0]))
        elif kind == "double-click":
            self.program.click(*self.field_point(rest[0], rest[1]), repeat=2)
        elif kind == "type":
            self.program.x.bind_keys(rest[0])
            self.program.x.xdotool("type", "--delay", "40", rest[0])
        elif kind == "key":
            self.program.x.xdotool("key", "--delay", "60", *rest)
        elif kind == "clipboard":
            self.program.x.set_clipboard(rest[0])
            wait_for("the X clipboard to hold the text", lambda: self.program.x.clipboard() == rest[0], limit=10)


def type_rows(x, site, page, rows, failures, before_actions=None):
    """Acts out each row (name, actions, expected fields, check after the actions) on
    the login form, sends it with Return and compares what the site received."""
    for number, (name, actions, expected, after_actions) in enumerate(rows):
        forms_before = len(site.record()["forms"])
        ready_before = site.record()["ready"]
        if before_actions:
            before_actions()
        for action in actions:
            page.act(action)
        if after_actions:
            after_actions(name, actions)
        x.xdotool("key", "Return")
        try:
            wait_for(f"the form of '{name}' to arrive", lambda: len(site.record()["forms"]) > forms_before)
        except Failure as failure:
            held = site.record()["fields"]
            failures.append(side_by_side(name, actions, expected, None) + f"\n  ({failure})\n"
                            f"  the page's fields held: {json.dumps(held, ensure_ascii=False)}")
            break
        received = site.record()["forms"][forms_before]
        if any(received.get(field) != expected[field] for field in FIELD_NAMES):
            failures.append(side_by_side(name, actions, expected, received))
        if number + 1 < len(rows):
            page.wait_ready(ready_before + 1)


def wait_compact_after_login(x, program, width=710, limit=60):
    """The program says "登陆成功！" in a message box, which Return answers; then it
    takes its compact arrangement, `width` pixels wide on the screen."""
    def answered_and_compact():
        if program.geometry()[2] == width:
            return True
        x.xdotool("key", "Return")
        return False

    wait_for("the program to see the login and take its compact size", answered_and_compact, limit=limit, step=1.0)


def typing_scenario(args, work):
    failures = []
    with running_program(args, work) as (x, site, program):
        x.xdotool("windowfocus", program.window)
        page = LoginPage(program, site)
        page.wait_ready(1)
        page.calibrate()
        def after_actions(name, actions):
            if name.startswith("cut"):
                copied = x.clipboard()
                if copied != "moved":
                    failures.append(f"sequence: {name}\n  the X clipboard holds {copied!r} after the cut, not 'moved'")

        type_rows(x, site, page, [(name, actions, expected, after_actions) for name, actions, expected in SEQUENCES],
                  failures)
        if not failures:
            wait_for("the site to record the login", lambda: [e["user"] for e in site.record()["logins"]] == ["demo"])

            wait_compact_after_login(x, program)
            program.close_by_button()
    for failure in failures:
        print("FAILED " + failure)
    if not failures:
        print(f"passed: {len(SEQUENCES)} sequences typed and received as expected")
        for name, actions, _ in SEQUENCES:
            print(f"  {name}: {describe(actions)}")
    return 1 if failures else 0


def clipboard_scenario(args, work):
    failures = []
    with running_program(args, work, site_flags=("--refuse-paste",)) as (x, site, program):
        x.xdotool("windowfocus", program.window)
        page = LoginPage(program, site)
        page.wait_ready(1)
        page.calibrate()
        refused = [0]

        def before_actions():
            refused[0] = site.record()["pastesRefused"]

        def check_clipboard(held, refusing):
            def check(name, actions):
                # The keys act in order with the page; what they leave on the X clipboard
                # is read once the last of them has gone through.
                time.sleep(1.0)
                clipboard = x.clipboard()
                if clipboard != held:
                    failures.append(f"sequence: {name}\n  typed:    {describe(actions)}\n"
                                    f"  the X clipboard holds {clipboard!r}, not {held!r}")
                if refusing and site.record()["pastesRefused"] <= refused[0]:
                    failures.append(f"sequence: {name}\n  the page never saw a paste event to refuse")
            return check

        rows = [(name, actions, expected, check_clipboard(held, "cancels" in name))
                for name, actions, expected, held in CLIPBOARD_SEQUENCES]
        type_rows(x, site, page, rows, failures, before_actions)
        program.stop()
    for failure in failures:
        print("FAILED " + failure)
    if not failures:
        print(f"passed: {len(CLIPBOARD_SEQUENCES)} clipboard sequences")
        for name, actions, _, held in CLIPBOARD_SEQUENCES:
            print(f"  {name}: {describe(actions)}; X clipboard: {held!r}")
    return 1 if failures else 0


def hang_scenario(args, work):
    """The page stops answering: the buttons, the log and the close button still respond."""
    with running_program(args, work, site_flags=("--hang-login",)) as (x, site, program):
        LoginPage(program, site).wait_ready(1)
        # The page's script now runs for ever. The tab of the contact page shrinks the window.
        time.sleep(1)
        _, _, width, _ = program.geometry()
        if width != 1060:
            raise Failure(f"the window is {width} wide before the tab is chosen, not 1060")
        program.click(150, 45)  # the second tab's caption
        wait_for("the window to take its compact size while the page hangs",
                 lambda: program.geometry()[2] == 710, limit=20)
        program.click_minimise()
        wait_for("the log line of the minimise button", lambda: ":窗口已经最小化...." in program.log_text(), limit=20)
        program.close_by_button()
        print("passed: a hanging page leaves the tab, the minimise button, the log and the close button working")
        return 0


def wm_state(x, window):
    text = run("xprop", "-id", window, "WM_STATE", env=x.env, check=False)
    match = re.search(r"window state: (\w+)", text)
    return match.group(1) if match else None


def map_state(x, window):
    text = run("xwininfo", "-id", window, env=x.env, check=False)
    match = re.search(r"Map State: (\w+)", text)
    return match.group(1) if match else None


def window_manager_scenario(args, work, with_manager):
    with running_program(args, work, window_manager=with_manager) as (x, site, program):
        LoginPage(program, site).wait_ready(1)
        if with_manager:
            def no_frame():
                extents = wait_for("the manager to frame the window", lambda: re.search(
                    r"= (\d+), (\d+), (\d+), (\d+)",
                    run("xprop", "-id", program.window, "_NET_FRAME_EXTENTS", env=x.env, check=False)), limit=20)
                if extents.groups() != ("0", "0", "0", "0"):
                    raise Failure(f"the manager draws a frame around the window: extents {extents.groups()}")

            no_frame()
            # Another window takes the focus; the first click on ours focuses it and is a click.
            other = subprocess.Popen(["xmessage", "-geometry", "-0-0", "another window"], env=x.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                other_window = wait_for("the other window", lambda: run(
                    "xdotool", "search", "--onlyvisible", "--class", "Xmessage", env=x.env, check=False).split(),
                    limit=20)[0]
                wait_for("the other window to take the focus",
                         lambda: run("xdotool", "getwindowfocus", env=x.env, check=False).strip() == other_window,
                         limit=20)
                program.click(150, 45)
                wait_for("the tab to answer the click that focused the window",
                         lambda: program.geometry()[2] == 710, limit=20)
            finally:
                other.kill()
                other.wait(timeout=10)
            program.click_minimise()
            wait_for("the window to be iconified", lambda: wm_state(x, program.window) == "Iconic", limit=20)
            x.xdotool("windowactivate", program.window)
            wait_for("the window to be restored", lambda: wm_state(x, program.window) == "Normal", limit=20)
            # The manager sets the state before it maps the window; a click before the map
            # goes to the desktop behind it.
            wait_for("the restored window to be mapped", lambda: map_state(x, program.window) == "IsViewable",
                     limit=20)
            no_frame()
            program.click(50, 45)
            wait_for("the tab to answer after the restore", lambda: program.geometry()[2] == 1060, limit=20)
            no_frame()
        else:
            program.click_minimise()
            wait_for("the log line of the minimise button", lambda: ":窗口已经最小化...." in program.log_text())
            # Nothing can iconify the window: it must stay usable.
            wait_for("the window to stay shown",
                     lambda: program.find_window() is not None and program.geometry()[2] == 1060, limit=20)
            program.click(150, 45)
            wait_for("the tab to answer after the minimise", lambda: program.geometry()[2] == 710, limit=20)
        program.close_by_button()
        print("passed: " + ("minimised and restored under openbox without a frame of its own"
                            if with_manager else "minimise without a window manager leaves the window usable")
              + "; closed by its close button")
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--config-writer", required=True)
    parser.add_argument("--modules", required=True)
    parser.add_argument("--scenario", default="typing",
                        choices=["typing", "hang", "window-manager", "no-window-manager", "clipboard"])
    args = parser.parse_args()
    for name in ("program", "config_writer", "modules"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if not os.path.exists(os.path.join(args.modules, "libwke_chromium.so")):
        print("skipped: the Chromium engine module is not built")
        return SKIP
    needed = ["Xvfb", "xdotool", "xclip", "xprop", "xmodmap", "xwininfo"]
    if args.scenario == "window-manager":
        needed += ["openbox", "xmessage"]
    missing = [tool for tool in needed if not shutil.which(tool)]
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        missing.append("chromium")
    if missing:
        print("skipped: not installed: " + ", ".join(missing))
        return SKIP

    work = tempfile.mkdtemp(prefix="promo-person-")
    try:
        if args.scenario == "typing":
            return typing_scenario(args, work)
        if args.scenario == "hang":
            return hang_scenario(args, work)
        if args.scenario == "clipboard":
            return clipboard_scenario(args, work)
        return window_manager_scenario(args, work, args.scenario == "window-manager")
    except Failure as failure:
        print(f"FAILED: {failure}")
        output = os.path.join(work, "program-output.txt")
        if os.path.exists(output):
            with open(output, encoding="utf-8", errors="replace") as f:
                print("program output:\n" + f.read()[-4000:])
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
