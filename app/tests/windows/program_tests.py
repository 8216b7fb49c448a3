#!/usr/bin/env python3
"""The Windows program under Wine, as an operator runs it: scripted engine, unattended
message boxes, a scaled clock and a run time. The configuration is written by the
Windows config_writer; the version file comes from a local HTTP server."""

import argparse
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


class Program(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="promo-windows-")
        self.server = VersionServer()
        self.product = f"Promoter{os.getpid()}"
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

    def run_program(self, **settings):
        env = dict(os.environ, PROMO_ENGINE="scripted", PROMO_UNATTENDED="1", PROMO_TIME_SCALE="0.01",
                   PROMO_RUN_SECONDS="2", PROMO_MODULE_DIR=ARGS.modules, PROMO_CONFIG_PASSWORD=PASSWORD,
                   PROMO_BROWSER_OPENER=os.path.join(self.folder, "opener.exe"))
        env.update(settings)
        result = wine(self.program, env=env, cwd=self.folder)
        # The C run-time writes text lines ending in CR LF.
        output = result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")
        return result.returncode, output.replace("\r\n", "\n")

    def test_runs_and_ends_in_order(self):
        screenshot = os.path.join(self.folder, "last.png")
        code, output = self.run_program(PROMO_SCREENSHOT=screenshot)
        self.assertEqual(code, 0, output)
        self.assertNotIn(PROMPT_TITLE, output)
        self.assertNotIn(GUARD_TITLE, output)
        self.assertEqual(self.server.requests, 1)
        with open(screenshot, "rb") as picture:
            self.assertEqual(picture.read(8), b"\x89PNG\r\n\x1a\n")

    def test_without_the_password_the_configuration_is_damaged(self):
        for support, ending in (("", "QQ客服。\n"), ("80001", "QQ客服：80001\n")):
            with self.subTest(support=support):
                code, output = self.run_program(PROMO_CONFIG_PASSWORD="", PROMO_SUPPORT_QQ=support)
                # Terminated at once, as the system's process termination ends it.
                self.assertEqual(code, 1, output)
                self.assertIn(PROMPT_TITLE + ": ", output)
                self.assertIn(ending, output)
                # One line says why: the setting is missing.
                self.assertIn("PROMO_CONFIG_PASSWORD is not set", output)
        self.assertEqual(self.server.requests, 0)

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


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--program", "--config-writer", "--sleeper", "--modules", "--wine"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
