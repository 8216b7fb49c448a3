#!/usr/bin/env python3
"""The Windows program under Wine, as an operator runs it: scripted engine, unattended
message boxes, a scaled clock and a run time. The configuration is written by the
Windows config_writer; the version file comes from a local HTTP server."""

import argparse
import glob
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
PASSWORD = "windows-program-tests"
PROMPT_TITLE = "提示"
GUARD_TITLE = "程序已运行"
UPDATE_TITLE = "更新提示"
PASSWORD_TITLE = "输入配置密码"
DAMAGED = "配置文件已损坏或丢失"
NO_BROWSER = "没有找到可用的浏览器"
ASKED = "the configuration password is asked for"
COUNTER = iter(range(1000))


class VersionServer:
    """Answers /ver.txt with the current version text and counts the requests."""

    def __init__(self):
        self.version = b"1"
        self.requests = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests += 1
                body = outer.version if self.path == "/ver.txt" else b""
                self.send_response(200 if self.path == "/ver.txt" else 404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}/"

    def stop(self):
        self.server.shutdown()


def wine(*command, env=None, cwd=None, timeout=120):
    return subprocess.run([ARGS.wine, *command], env=env, cwd=cwd, capture_output=True, timeout=timeout)


class ProgramCase(unittest.TestCase):
    """A folder of its own with the program under a product name of its own and its
    config.ini, and a version server."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="promo-windows-")
        self.server = VersionServer()
        # A product of its own for each test: its kept password and records are its own.
        self.product = f"Promoter{os.getpid()}x{next(COUNTER)}"
        self.program = os.path.join(self.folder, self.product + ".exe")
        shutil.copy(ARGS.program, self.program)
        shutil.copy(ARGS.sleeper, os.path.join(self.folder, "opener.exe"))
        env = dict(os.environ, PROMO_CONFIG_PASSWORD=PASSWORD)
        written = wine(ARGS.config_writer, self.server.url(), "12345", self.product, "ver.txt", "", env=env,
                       cwd=self.folder)
        self.assertEqual(written.returncode, 0, written.stderr)

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        for folder in (self.user_folder("Roaming"), self.user_folder("Local")):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    def user_folder(self, kind):
        """The product's folder in the prefix's %APPDATA% (Roaming) or %LOCALAPPDATA% (Local)."""
        found = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", kind,
                                       self.product))
        return found[0] if found else None

    def settings(self, **settings):
        env = dict(os.environ, PROMO_ENGINE="scripted", PROMO_UNATTENDED="1", PROMO_TIME_SCALE="0.01",
                   PROMO_RUN_SECONDS="2", PROMO_MODULE_DIR=ARGS.modules, PROMO_CONFIG_PASSWORD=PASSWORD,
                   PROMO_BROWSER_OPENER=os.path.join(self.folder, "opener.exe"))
        env.update(settings)
        return {name: value for name, value in env.items() if value is not None}

    def run_program(self, **settings):
        result = wine(self.program, env=self.settings(**settings), cwd=self.folder)
        # The C run-time writes text lines ending in CR LF.
        output = result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")
        return result.returncode, output.replace("\r\n", "\n")


class Program(ProgramCase):
    def test_runs_and_ends_in_order(self):
        screenshot = os.path.join(self.folder, "last.png")
        code, output = self.run_program(PROMO_SCREENSHOT=screenshot)
        self.assertEqual(code, 0, output)
        self.assertNotIn(PROMPT_TITLE, output)
        self.assertNotIn(GUARD_TITLE, output)
        self.assertEqual(self.server.requests, 1)
        with open(screenshot, "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")

    def test_unattended_without_a_password_nobody_is_asked_and_it_ends_in_order(self):
        code, output = self.run_program(PROMO_CONFIG_PASSWORD=None)
        self.assertEqual(code, 1, output)
        self.assertIn(PASSWORD_TITLE + ": ", output)
        self.assertIn("no configuration password was given", output)
        self.assertNotIn(DAMAGED, output)
        self.assertEqual(self.server.requests, 0)

    def test_a_truly_damaged_file_is_said_without_asking(self):
        with open(os.path.join(self.folder, "config.ini"), "wb") as config:
            config.write(b"too short to hold salt, nonce and tag")
        code, output = self.run_program(PROMO_CONFIG_PASSWORD=None)
        self.assertEqual(code, 1, output)
        self.assertIn(PROMPT_TITLE + ": " + DAMAGED, output)
        self.assertNotIn(PASSWORD_TITLE, output)

    def test_damaged_file_is_the_same_message(self):
        with open(os.path.join(self.folder, "config.ini"), "r+b") as config:
            config.seek(30)
            byte = config.read(1)
            config.seek(30)
            config.write(bytes([byte[0] ^ 1]))
        code, output = self.run_program()
        self.assertEqual(code, 1, output)
        self.assertIn(PROMPT_TITLE + ": ", output)

    def test_update_notice_ends_with_zero(self):
        self.server.version = b"2"
        code, output = self.run_program()
        self.assertEqual(code, 0, output)
        self.assertIn(UPDATE_TITLE, output)

    def test_earlier_instance_is_ended_unattended(self):
        earlier_folder = os.path.join(self.folder, "earlier")
        os.mkdir(earlier_folder)
        earlier_path = os.path.join(earlier_folder, self.product + ".exe")
        shutil.copy(ARGS.sleeper, earlier_path)
        earlier = subprocess.Popen([ARGS.wine, earlier_path, "--sleep", "120"])
        try:
            time.sleep(2)  # the earlier instance is listed by its image name
            self.assertIsNone(earlier.poll())
            code, output = self.run_program()
            self.assertEqual(code, 0, output)
            self.assertIn(GUARD_TITLE, output)
            self.assertIsNotNone(earlier.wait(timeout=30), "the earlier instance was not ended")
        finally:
            if earlier.poll() is None:
                earlier.kill()


class Person(ProgramCase):
    """A person's start: no password setting, the dialog typed into through real X
    input into the Wine desktop on the pass's Xvfb display."""

    def focus_dialog(self):
        """Gives the dialog's window (a window of the Wine desktop on the display) the X
        focus, as a click on it does."""
        found = subprocess.run(["xdotool", "search", "--name", PASSWORD_TITLE], capture_output=True, text=True,
                               timeout=30)
        windows = found.stdout.split()
        self.assertTrue(windows, f"no window {PASSWORD_TITLE} on the display {os.environ.get('DISPLAY')}: "
                                 f"{found.stderr}")
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[-1]], check=True, timeout=30)

    def type_into_dialog(self, text):
        """Types into the dialog through XTEST, as a keyboard does, and presses Return."""
        self.focus_dialog()
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=60)
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)

    def keys_into_dialog(self, *keys):
        self.focus_dialog()
        for key in keys:
            subprocess.run(["xdotool", "key", key], check=True, timeout=30)

    def start_asked(self, **settings):
        """Starts the program without a password setting; answers the process, its
        output lines as they come, and a semaphore released at each question."""
        program = subprocess.Popen([ARGS.wine, self.program], cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT,
                                   env=self.settings(PROMO_CONFIG_PASSWORD=None, PROMO_UNATTENDED=None,
                                                     PROMO_RUN_SECONDS="4", **settings))
        lines = []
        asked = threading.Semaphore(0)

        def read():
            for raw in program.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                lines.append(line)
                if ASKED in line:
                    asked.release()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        return program, lines, asked, reader

    def finish(self, program, reader):
        if program.poll() is None:
            program.kill()
        reader.join(timeout=10)
        program.stdout.close()

    def ends_in_order_unasked(self, program, lines, asked, why):
        """The program ends in order after the answer, without asking again."""
        deadline = time.monotonic() + 120
        while program.poll() is None and time.monotonic() < deadline:
            self.assertFalse(asked.acquire(timeout=0.5), f"asked again: {why}\n" + "\n".join(lines))
        self.assertEqual(program.wait(timeout=10), 0, "\n".join(lines))

    def asked_once(self, lines):
        """The output said one question and no wrong password; answers the output."""
        output = "\n".join(lines)
        self.assertEqual(output.count(ASKED), 1, output)
        self.assertNotIn("does not open config.ini", output)
        return output

    def kept_password(self):
        return os.path.join(self.user_folder("Roaming") or "", "config-password.dat")

    def test_password_asked_once_wrong_then_right_and_kept(self):
        program, lines, asked, reader = self.start_asked()
        try:
            self.assertTrue(asked.acquire(timeout=60), "\n".join(lines))
            time.sleep(1)  # the dialog is shown and painted after the line
            self.type_into_dialog("not-the-password")
            self.assertTrue(asked.acquire(timeout=60), "asked only once:\n" + "\n".join(lines))
            time.sleep(1)
            self.type_into_dialog(PASSWORD)
            self.assertEqual(program.wait(timeout=120), 0, "\n".join(lines))
        finally:
            self.finish(program, reader)
        output = "\n".join(lines)
        self.assertEqual(output.count(ASKED), 2, output)
        self.assertIn("the configuration password typed does not open config.ini", output)
        self.assertNotIn(DAMAGED, output)
        self.assertEqual(self.server.requests, 1, "the configuration was read: the version was checked")
        kept = self.kept_password()
        self.assertTrue(os.path.isfile(kept), output)
        with open(kept, "rb") as secret:
            protected = secret.read()
        self.assertNotIn(PASSWORD.encode(), protected, "kept in the clear")
        # The description DPAPI keeps beside it (in the clear) names the product.
        self.assertIn(self.product.encode("utf-16-le"), protected)

        # The second start asks nothing: the kept password opens the file.
        code, output = self.run_program(PROMO_CONFIG_PASSWORD=None)
        self.assertEqual(code, 0, output)
        self.assertNotIn(ASKED, output)
        self.assertNotIn(PASSWORD_TITLE, output)
        self.assertEqual(self.server.requests, 2)

        # Neither the password nor the kept secret reaches the records.
        for record in glob.glob(os.path.join(self.user_folder("Local") or "", "logs", "*.log")):
            with open(record, "rb") as text:
                self.assertNotIn(PASSWORD.encode(), text.read(), record)


    def test_a_pasted_password_opens_the_file(self):
        """The password copied from a chat message (with its line end) is pasted into
        the dialog through the X clipboard, by either paste key."""
        for keys in ("ctrl+v", "shift+Insert"):
            with self.subTest(keys=keys):
                clipboard = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], stdin=subprocess.PIPE,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                clipboard.stdin.write((PASSWORD + "\n").encode())
                clipboard.stdin.close()
                program, lines, asked, reader = self.start_asked()
                try:
                    self.assertTrue(asked.acquire(timeout=60), "\n".join(lines))
                    time.sleep(1)
                    self.keys_into_dialog(keys, "Return")
                    self.ends_in_order_unasked(program, lines, asked, "nothing was pasted")
                finally:
                    self.finish(program, reader)
                    clipboard.kill()
                    clipboard.wait()
                output = self.asked_once(lines)
                self.assertTrue(os.path.isfile(self.kept_password()), output)
                os.remove(self.kept_password())  # the next case is asked again


    def input_method(self):
        """What a program needs to ask for the session's Chinese input method."""
        xmodifiers = os.environ.get("WINE_SESSION_XMODIFIERS")
        self.assertTrue(xmodifiers, "the Wine session started no input method (scripts/wine-session.sh)")
        return {"XMODIFIERS": xmodifiers, "LC_ALL": "zh_CN.UTF-8", "LOCPATH": os.environ["WINE_SESSION_LOCPATH"]}

    @staticmethod
    def pinyin_with_the_input_method_on():
        """Shift+Space turns uim's pinyin on, "nihao" is spelt and Space chooses the
        first candidate; Shift+Space turns it off again."""
        subprocess.run(["xdotool", "key", "shift+space"], check=True, timeout=30)
        subprocess.run(["xdotool", "type", "--delay", "40", "nihao"], check=True, timeout=60)
        subprocess.run(["xdotool", "key", "space"], check=True, timeout=30)
        subprocess.run(["xdotool", "key", "shift+space"], check=True, timeout=30)

    def test_with_a_chinese_input_method_typed_letters_arrive_as_letters(self):
        """A person with a Chinese input method: the session's (uim's pinyin over XIM),
        asked for by a program started in a Chinese locale. The keys are first seen to
        make Chinese characters in a plain edit control. In the password dialog the same
        keys put nothing into the hidden field (the field has no input context), and the
        password typed then arrives as typed letters and opens config.ini; with the
        input method's characters taken, the field would hold them behind the dots and
        the password would not open it. (Under Wine the X input method still takes the
        keys of a window without an input context: while it is on, they reach no field
        at all, so the password is typed with it off.)"""
        im = self.input_method()
        probe = subprocess.Popen([ARGS.wine, ARGS.edit_probe], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 env=dict(os.environ, **im))
        texts = []
        chinese = threading.Event()
        ready = threading.Event()

        def read():
            for raw in probe.stdout:
                line = raw.decode("utf-8", "replace").strip()
                texts.append(line)
                ready.set()
                if any("\u4e00" <= c <= "\u9fff" for c in line):
                    chinese.set()

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            self.assertTrue(ready.wait(timeout=60), "the edit probe did not start")
            time.sleep(1)  # shown and focused after the line
            found = subprocess.run(["xdotool", "search", "--name", "edit-probe"], capture_output=True, text=True,
                                   timeout=30)
            self.assertTrue(found.stdout.split(), "no window edit-probe")
            subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[-1]], check=True, timeout=30)
            self.pinyin_with_the_input_method_on()
            chinese.wait(timeout=30)
        finally:
            probe.kill()
            probe.wait()
            reader.join(timeout=10)
            probe.stdout.close()
        self.assertTrue(chinese.is_set(), f"the input method made no Chinese of the keys in a plain edit control: {texts}")

        program, lines, asked, reader = self.start_asked(**im)
        try:
            self.assertTrue(asked.acquire(timeout=60), "\n".join(lines))
            time.sleep(1)
            self.focus_dialog()
            self.pinyin_with_the_input_method_on()
            subprocess.run(["xdotool", "type", "--delay", "40", PASSWORD], check=True, timeout=60)
            subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)
            self.ends_in_order_unasked(program, lines, asked, "the field did not hold the letters alone")
        finally:
            self.finish(program, reader)
        self.asked_once(lines)


class Records(ProgramCase):
    def records(self):
        folder = os.path.join(self.user_folder("Local") or "", "logs")
        found = {}
        for path in glob.glob(os.path.join(folder, "*.log")):
            with open(path, "rb") as record:
                found[os.path.basename(path)] = record.read()
        return found

    def test_missing_browser_is_named_and_the_records_keep_the_run(self):
        code, output = self.run_program(PROMO_ENGINE="chromium", PROMO_CHROMIUM="C:\\nowhere\\chrome.exe",
                                        PROMO_RUN_SECONDS="60")
        # Said in a message box with what to do, then the orderly end.
        self.assertEqual(code, 1, output)
        self.assertIn(PROMPT_TITLE + ": " + NO_BROWSER, output)
        self.assertIn("Microsoft Edge", output)
        self.assertIn("PROMO_CHROMIUM", output)
        records = self.records()
        progress = [name for name in records if not name.endswith(".diagnostic.log")]
        diagnostic = [name for name in records if name.endswith(".diagnostic.log")]
        self.assertEqual(len(progress), 1, records.keys())
        self.assertEqual(len(diagnostic), 1, records.keys())
        text = records[progress[0]]
        # UTF-8 with a byte-order mark and CR LF, each line dated by its day's file name.
        self.assertTrue(text.startswith(b"\xef\xbb\xbf" + progress[0][:10].encode()), text)
        self.assertIn(":浏览器组件启动失败，无法打开网页.....\r\n".encode(), text)
        said = records[diagnostic[0]].decode("utf-8-sig")
        # The engine module's own diagnostic reaches the program's record too.
        self.assertIn("Chromium could not be started: C:\\nowhere\\chrome.exe", said)
        self.assertIn("the browser view could not be created", said)
        for content in records.values():
            self.assertNotIn(PASSWORD.encode(), content)

    def test_a_browser_that_ends_at_once_is_explained_and_the_program_ends_in_order(self):
        # The 64-bit stand-in browser (as Edge is on 64-bit Windows) says why and ends.
        code, output = self.run_program(PROMO_ENGINE="chromium", PROMO_CHROMIUM="Z:" + ARGS.stand_in_browser.replace("/", "\\"),
                                        PROMO_STAND_IN_SAY="remote debugging is disallowed by policy",
                                        PROMO_STAND_IN_EXIT="21", PROMO_RUN_SECONDS="60")
        self.assertEqual(code, 1, output)
        for part in (PROMPT_TITLE + ": 浏览器无法使用", "退出代码 21", "它输出：remote debugging is disallowed by policy",
                     "https://www.microsoft.com/edge", "请联系管理员"):
            self.assertIn(part, output)
        said = b"".join(content for name, content in self.records().items() if name.endswith(".diagnostic.log"))
        self.assertIn(b"ended with exit code 21 before it answered; it said: remote debugging is disallowed by policy",
                      said)

    def test_an_older_windows_is_said_in_one_line(self):
        # Wine answers as Windows 7 for this program only.
        key = "HKCU\\Software\\Wine\\AppDefaults\\" + self.product + ".exe"
        self.assertEqual(wine("reg", "add", key, "/v", "Version", "/d", "win7", "/f").returncode, 0)
        try:
            code, output = self.run_program()
        finally:
            wine("reg", "delete", key, "/f")
        self.assertEqual(code, 0, output)
        progress = b"".join(content for name, content in self.records().items()
                            if not name.endswith(".diagnostic.log")).decode("utf-8-sig")
        self.assertEqual(progress.count("本程序只支持 Windows 10 和 Windows 11"), 1, progress)
        code, output = self.run_program()
        progress = b"".join(content for name, content in self.records().items()
                            if not name.endswith(".diagnostic.log")).decode("utf-8-sig")
        self.assertEqual(progress.count("本程序只支持 Windows 10 和 Windows 11"), 1, "said again on Windows 10")

    def test_session_end_ends_the_program_in_order(self):
        program = subprocess.Popen([ARGS.wine, self.program], cwd=self.folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, env=self.settings(PROMO_RUN_SECONDS="90"))
        try:
            sent = wine(ARGS.session_end, timeout=120)
            self.assertEqual(sent.returncode, 0, sent.stdout)
            self.assertIn(b"query answered 1", sent.stdout)
            code = program.wait(timeout=60)
        finally:
            if program.poll() is None:
                program.kill()
        output = program.stdout.read().decode("utf-8", "replace")
        program.stdout.close()
        self.assertEqual(code, 0, output)
        self.assertIn("the session ends: the program ends in order", output)
        said = b"".join(content for name, content in self.records().items() if name.endswith(".diagnostic.log"))
        self.assertIn(b"the session ends", said)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--program", "--config-writer", "--sleeper", "--modules", "--wine", "--session-end",
                 "--stand-in-browser", "--edit-probe"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
