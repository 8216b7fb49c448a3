#!/usr/bin/env python3
"""A person at the Windows program under Wine: the program from its package, run as
./demo.sh --windows runs it (scripts/windows-run.sh: a Wine prefix of the run's own
for the user 张三, an Xvfb display of its own, the Chromium engine through the test
bridge), against the demo site's login form without auto-login; keys and clicks sent
as real X events (xdotool, XTest) into the Wine window, the screen read back from the
X server (xwd).

    wine_person_tests.py [--build build-win] [--product NAME] [--renderer gdi|default]
                         [--installed] [--dpi N] [--keep FOLDER]

It shows, in turn:
- the login page visible in the browser area: each field's box (a grey outline around
  a white inside) where the page says it lies, on the page's white;
- a login typed as a person types it: a mistake corrected with BackSpace, Tab into the
  password, a click into the nickname and Chinese text there, Return, each step seen in
  the page's fields before the next (as a person looks); the site must
  receive exactly the fields typed, and log the user in; the program sees the login
  (its compact arrangement), and its close button ends it;
- the typed text visible in each field: its inside, empty before, holds the drawn
  characters (dark columns) afterwards.
The Chinese text is pasted from the X clipboard (xclip, Ctrl+V), as a person with no
input method does (from a chat or a document): keys of Chinese characters exist on no
keyboard, and Wine reads its keyboard's layout once, so keys rebound on the fly the
way xdotool types such characters do not reach a Windows program as those characters.

Under Wine 8 on Xvfb, what Direct2D and Direct3D 9 draw into a child window (the
browser area) never shows. The run therefore sets Wine's Direct3D renderer to gdi in
its prefix: Wine then makes no Direct3D device, and the program draws the page with
its GDI back-end, which is what the person sees here. --renderer default leaves Wine's
renderer: the page is then not visible, and the test says so and fails.

Every wait polls for its condition up to a bound; nothing asserts a duration.
--installed runs the installed program from its Start-menu shortcut and --dpi sets the
prefix's display density, as windows-run.sh does. --keep FOLDER keeps the screens read
(PNG). Exit code 1 on a failure.
"""

import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import server as demo_site  # noqa: E402
from person_tests import (FIELD_NAMES, Failure, LoginPage, Program, Site, Xserver, describe, run,  # noqa: E402
                          side_by_side, wait_compact_after_login, wait_for)

CONFIG_PASSWORD = "wine-person-config-password"

# The login typed: a mistake corrected, Tab, a click into another field, Chinese text
# pasted, then Return. Each step with what the page's fields hold once it has reached
# the page: as a person looks before the next step (a click sent within a moment of
# the last key can reach the page before that key).
STEPS = [
    (("click", "username"), {}),
    (("type", "demx"), {"username": "demx"}),
    (("key", "BackSpace"), {"username": "dem"}),
    (("type", "o"), {"username": "demo"}),
    (("key", "Tab"), {}),
    (("type", "demo123"), {"password": "demo123"}),
    (("click", "nickname"), {}),
    (("clipboard", "城市之光"), {}),
    (("key", "ctrl+v"), {"nickname": "城市之光"}),
]
ACTIONS = [action for action, _ in STEPS]
EXPECTED = {"username": "demo", "password": "demo123", "nickname": "城市之光"}


# --- the screen ---------------------------------------------------------------------

class Screen:
    """One picture of the X server's root window, read from xwd's output."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, _, pixmap_format, depth, width, height = fields[:6]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, colours = fields[14:17], fields[19]
        if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
            raise Failure(f"xwd gave a picture of {bits_per_pixel} bits a pixel (depth {depth}), not 24 or 32")
        self.width, self.height = width, height
        self.little_endian = byte_order == 0
        self.bytes_per_pixel = bits_per_pixel // 8
        self.bytes_per_line = bytes_per_line
        self.shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        start = header_size + colours * 12
        self.pixels = data[start:start + bytes_per_line * height]

    @classmethod
    def grab(cls, env):
        done = subprocess.run(["xwd", "-root", "-silent"], env=env, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise Failure(f"xwd failed: {done.stderr.decode(errors='replace').strip()}")
        return cls(done.stdout)

    def rgb(self, x, y):
        start = y * self.bytes_per_line + x * self.bytes_per_pixel
        value = int.from_bytes(self.pixels[start:start + self.bytes_per_pixel],
                               "little" if self.little_endian else "big")
        return tuple((value >> shift) & 0xFF for shift in self.shifts)

    def brightness(self, x, y):
        r, g, b = self.rgb(x, y)
        return (r * 299 + g * 587 + b * 114) // 1000

    def png(self, path, box=None):
        left, top, right, bottom = box or (0, 0, self.width, self.height)
        rows = b"".join(b"\0" + bytes(c for x in range(left, right) for c in self.rgb(x, y))
                        for y in range(top, bottom))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", right - left, bottom - top, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def field_box(page, field):
    """The field's box on the screen: left, top, right, bottom (exclusive). The page is
    drawn at the display's density: each CSS pixel is `page.scale` screen pixels."""
    left, top, width, height = (round(side * page.scale) for side in demo_site.LOGIN_FIELDS[field])
    x, y = page.screen_origin()
    return x + left, y + top, x + left + width, y + top + height


def outline_problem(screen, page, field):
    """What keeps the field's box from being seen where the page has it: None when its
    outline is a grey (or dark) line around a white inside, on the page's white."""
    left, top, right, bottom = field_box(page, field)

    def side(points):
        return sum(1 for x, y in points if screen.brightness(x, y) <= 200) / len(points)

    # Each side is looked for a pixel or two either way: the outline may be drawn a pixel
    # inside the box's edge, and at a scale above 1 the page's place is known to a CSS
    # pixel (the press that finds it is told in whole CSS pixels). A focused field's
    # outline is darker.
    near = range(-2, 3)
    across = range(left + 6, right - 6)
    down = range(top + 6, bottom - 6)
    outline = min(max(side([(x, top + d) for x in across]) for d in near),
                  max(side([(x, bottom - 1 + d) for x in across]) for d in near),
                  max(side([(left + d, y) for y in down]) for d in near),
                  max(side([(right - 1 + d, y) for y in down]) for d in near))
    inside = [screen.brightness(x, y) for x in range(left + 4, right - 4, 3) for y in range(top + 5, bottom - 5, 2)]
    around = [screen.brightness(x, top - 6) for x in range(left, right, 3)]
    light = lambda values: sum(1 for value in values if value >= 235) / len(values)  # noqa: E731
    if outline >= 0.9 and light(inside) >= 0.7 and light(around) >= 0.95:
        return None
    colour = "#%02x%02x%02x" % screen.rgb((left + right) // 2, (top + bottom) // 2)
    return (f"{field}: {outline:.0%} of its outline grey or dark (its weakest side), {light(inside):.0%} of its "
            f"inside and {light(around):.0%} of the page above it white (its middle is {colour})")


def text_columns(screen, page, field):
    """How many pixel columns of the field's inside hold a dark pixel: 0 or a caret's
    one or two for an empty field, many once characters are drawn."""
    left, top, right, bottom = field_box(page, field)
    return sum(1 for x in range(left + 3, right - 3)
               if any(screen.brightness(x, y) < 128 for y in range(top + 4, bottom - 4)))


# --- the program under Wine ------------------------------------------------------------

class Display(Xserver):
    """The run's own Xvfb display, which the run ends."""

    def __init__(self, display):
        self.display = display
        self.env = dict(os.environ, DISPLAY=display)
        self.window_manager = None
        self.xvfb = None

    def stop(self):
        pass


class WindowsRun(Program):
    """scripts/windows-run.sh with the program from the package, not unattended; clicks
    and the close button as on the Linux screen."""

    def __init__(self, args, site, work):
        self.work = work
        self.output_path = os.path.join(work, "run.out")
        self.output = open(self.output_path, "w")
        # The program's settings are the test's own; a package the pass made once is used.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("PROMO_") or key == "PROMO_WINDOWS_PACKAGE"}
        env.update({
            "PROMO_CONFIG_PASSWORD": CONFIG_PASSWORD,
            "PROMO_ENGINE": "chromium",
            "PROMO_HOST_RULES": f"MAP * 127.0.0.1:{site.port}",
            "PROMO_TIME_SCALE": "0.05",
            "PROMO_LOG_STDOUT": "1",
            # The program ends in order by itself should the test's close not reach it.
            "PROMO_RUN_SECONDS": "900",
            "WINDOWS_BUILD_DIR": args.build,
        })
        if args.wine_arch:
            env["PROMO_WINE_ARCH"] = args.wine_arch
        command = [os.path.join(TOP, "scripts", "windows-run.sh"), "--run", work, "--site", f"127.0.0.1:{site.port}",
                   "--product", args.product]
        if args.renderer != "default":
            command += ["--renderer", args.renderer]
        if args.installed:
            command.append("--installed")
        if args.dpi:
            command += ["--dpi", str(args.dpi)]
        self.process = subprocess.Popen(command, cwd=TOP, env=env, stdout=self.output, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.product = args.product
        # The window is laid out in logical pixels, shown in the display's.
        self.scale = (args.dpi or 96) / 96
        self.x = None
        self.window = None

    def text(self):
        self.output.flush()
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def line(self, prefix):
        self.check_running()
        for line in self.text().splitlines():
            if line.startswith(prefix):
                return line[len(prefix):].strip()
        return None

    def check_running(self):
        if self.process.poll() is not None:
            raise Failure(f"the run ended early with code {self.process.returncode}")

    def start(self):
        # The package is built first, when it is not up to date.
        display = wait_for("the run's display", lambda: self.line("display:"), limit=1200, step=0.5)
        self.x = Display(display)

        def window():
            self.check_running()
            found = run("xdotool", "search", "--onlyvisible", "--name", f"^{self.product}$", env=self.x.env,
                        check=False).split()
            return found[0] if found else None

        self.window = wait_for(f"the program's window '{self.product}'", window, limit=300, step=0.5)

    def geometry(self):
        # Wine's windows are children of its desktop window: xdotool adds their place
        # within it twice; xwininfo says where they are on the screen.
        text = run("xwininfo", "-id", self.window, env=self.x.env)
        values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", text, re.M))
        return tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def click_close(self):
        _, _, width, _ = self.geometry()
        self.click(width - round(16 * self.scale), round(13 * self.scale))

    def stop(self):
        # The run ends what it started (its trap) on SIGTERM.
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=30)
        self.output.close()


class WinePage(LoginPage):
    def screen_origin(self):
        left, top, _, _ = self.program.geometry()
        return left + self.origin[0], top + self.origin[1]


def shown_windows(x):
    """The names and places of the display's mapped windows that have a name."""
    text = run("xwininfo", "-root", "-tree", env=x.env, check=False)
    return "; ".join(line.strip() for line in text.splitlines() if '"' in line and "has no name" not in line)


def keep(args, screen, name):
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        path = os.path.join(args.keep, name + ".png")
        screen.png(path)
        return path
    return None


def person_at_the_login(args, work):
    site = Site()
    program = None
    try:
        program = WindowsRun(args, site, work)
        program.start()
        x = program.x
        x.xdotool("windowfocus", program.window)
        page = WinePage(program, site, program.scale)
        page.wait_ready(1)
        page.calibrate()

        # The page, drawn: every field's box where the page says it lies.
        problems = []

        def page_shown():
            screen = Screen.grab(x.env)
            problems[:] = [problem for problem in (outline_problem(screen, page, f) for f in FIELD_NAMES) if problem]
            return screen if not problems else None

        try:
            shown = wait_for("the login page to show in the browser area", page_shown, limit=60, step=1.0)
        except Failure:
            screen = Screen.grab(x.env)
            kept = keep(args, screen, "not-shown")
            raise Failure("the login page is not visible in the browser area (the page answers clicks, so it is "
                          "loaded): " + "; ".join(problems) + f" (Wine's Direct3D renderer: {args.renderer}; under "
                          "Wine 8 what Direct2D and Direct3D 9 draw into a child window does not show)"
                          + (f"; the screen: {kept}" if kept else ""))
        keep(args, shown, "login-page")
        empty = {field: text_columns(shown, page, field) for field in FIELD_NAMES}

        forms_before = len(site.record()["forms"])
        for number, (action, held) in enumerate(STEPS):
            page.act(action)
            fields = lambda: site.record()["fields"]  # noqa: E731
            try:
                wait_for("the page's fields to hold what was typed",
                         lambda: all(fields().get(field) == value for field, value in held.items()), limit=30)
            except Failure as failure:
                kept = keep(args, Screen.grab(x.env), "typed-not-held")
                raise Failure(f"{failure}: after {describe(ACTIONS[:number + 1]).removesuffix(' <Return>')} the page's "
                              f"fields should hold {json.dumps(held, ensure_ascii=False)}, they hold "
                              f"{json.dumps(fields(), ensure_ascii=False)}" + (f"; the screen: {kept}" if kept else "")
                              + f"; the windows shown: {shown_windows(x)}")
        # What the screen shows of them.
        drawn = {}

        def typed_shown():
            screen = Screen.grab(x.env)
            drawn.update({field: text_columns(screen, page, field) for field in FIELD_NAMES})
            return screen if all(drawn[field] >= empty[field] + 8 for field in FIELD_NAMES) else None

        try:
            typed = wait_for("the typed text to show in its fields", typed_shown, limit=30, step=1.0)
        except Failure:
            kept = keep(args, Screen.grab(x.env), "typed-not-shown")
            raise Failure("the typed text is not visible in its fields: dark columns inside each field before "
                          f"typing {empty}, after {drawn}" + (f"; the screen: {kept}" if kept else ""))
        keep(args, typed, "typed")

        x.xdotool("key", "Return")
        wait_for("the login form to arrive", lambda: len(site.record()["forms"]) > forms_before, limit=30)
        received = site.record()["forms"][forms_before]
        if any(received.get(field) != EXPECTED[field] for field in FIELD_NAMES):
            raise Failure("the site received other fields than were typed:\n"
                          + side_by_side("a login under Wine", ACTIONS, EXPECTED, received))
        wait_for("the site to log the user in", lambda: [e["user"] for e in site.record()["logins"]] == ["demo"])

        # The program sees the login; its close button ends it.
        wait_compact_after_login(x, program, width=round(710 * program.scale), limit=90)
        program.click_close()
        try:
            wait_for("the run to end after the close button", program.ended, limit=120, step=0.5)
        except Failure as failure:
            kept = keep(args, Screen.grab(x.env), "not-closed")
            raise Failure(f"{failure}" + (f"; the screen: {kept}" if kept else ""))
        # The close button ends the program at once, as the system ends a process (exit
        # code 1), after its log's last line.
        if ":程序即将关闭...." not in program.text():
            raise Failure("the program ended without its log's line of the close button")
        print("passed: under Wine the login page showed in the browser area (GDI back-end), "
              f"{json.dumps(EXPECTED, ensure_ascii=False)} typed through X arrived as typed and showed in its "
              f"fields (dark columns {empty} before, {drawn} after); the close button ended the program")
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}")
        if program:
            print("the run's output (last lines):\n" + program.text()[-4000:])
        return 1
    finally:
        if program:
            program.stop()
        site.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("WINDOWS_BUILD_DIR", "build-win"))
    parser.add_argument("--product", default="CityPromo")
    parser.add_argument("--renderer", default="gdi", help="Wine's Direct3D renderer in the run's prefix, or default")
    parser.add_argument("--wine-arch", default=None)
    parser.add_argument("--installed", action="store_true", help="the installed program, from its shortcut")
    parser.add_argument("--dpi", type=int, default=None, help="the prefix's display density (LogPixels)")
    parser.add_argument("--keep", default=None, help="folder for the screens read, as PNG")
    args = parser.parse_args()
    if args.keep:
        args.keep = os.path.abspath(args.keep)

    # Each is installed by scripts/install-deps.sh: a missing one fails the pass.
    missing = [tool for tool in ("Xvfb", "xdotool", "xclip", "xwd", "xwininfo", "wine", "chromium")
               if not shutil.which(tool)]
    if missing:
        print("FAILED: not installed: " + ", ".join(missing))
        return 1
    os.makedirs(os.path.join(TOP, "run"), exist_ok=True)
    work = tempfile.mkdtemp(prefix="wine-person.", dir=os.path.join(TOP, "run"))
    try:
        return person_at_the_login(args, work)
    finally:
        if args.keep:
            shutil.copytree(work, os.path.join(args.keep, "run"), ignore=shutil.ignore_patterns("wineprefix-*"),
                            dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
