#!/usr/bin/env python3
"""The Windows package as its users meet it. Packs the built program with a throwaway
signing certificate and a local stand-in time-stamping service (scripts/package-windows.sh),
checks every executable's resources, signature and time stamp, then under Wine installs
it silently, starts the program through its Start-menu shortcut as the shell does
(shortcut_probe), upgrades and uninstalls it while it runs and after, and uninstalls it
with and without the user's records and kept password."""

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ARGS = None
HERE = os.path.dirname(os.path.abspath(__file__))
PRODUCT = "CityPromo"  # the build's default product name
SIGN_PASSWORD = "throwaway-signing-words"
CONFIG_PASSWORD = "windows-package-tests"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT
# Resource types: icon group, version information, manifest.
GROUP_ICON, VERSION, MANIFEST = 14, 16, 24


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def make_certificate(folder, name):
    """A self-signed code-signing certificate with its key, as PKCS#12 and PEM."""
    key, cert, pfx = (os.path.join(folder, name + ext) for ext in (".key", ".pem", ".pfx"))
    run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
         "-subj", f"/CN={name}", "-addext", "extendedKeyUsage=codeSigning"], check=True)
    password_file = os.path.join(folder, name + ".pass")
    with open(password_file, "w") as out:
        out.write(SIGN_PASSWORD + "\n")
    run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx, "-passout",
         "file:" + password_file], check=True)
    return cert, pfx, password_file


TSA_CA = None  # the stand-in time-stamping service's certificate


def verify(path, ca):
    return run(["osslsigncode", "verify", "-CAfile", ca, "-TSA-CAfile", TSA_CA, "-ignore-cdp", "-in", path])


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wine(*command, env=None, timeout=120):
    return subprocess.run([ARGS.wine, *command], capture_output=True, env=env, timeout=timeout)


def set_dpi(dpi):
    """Wine's display density (its LogPixels), read by each process as it starts."""
    wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


def last_records(folder, lines=40):
    """The end of the newest log file in the folder: what the program did last."""
    try:
        newest = max((os.path.join(folder, name) for name in os.listdir(folder)), key=os.path.getmtime)
        with open(newest, "rb") as records:
            return b"".join(records.readlines()[-lines:]).decode("gbk", "replace")
    except (OSError, ValueError):
        return "no records in " + folder


def unix_path(windows_path):
    return wine("winepath", "-u", windows_path).stdout.decode().strip()


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global TSA_CA
        cls.folder = tempfile.mkdtemp(prefix="promo-package-")
        cls.tsa = subprocess.Popen([sys.executable, os.path.join(HERE, "timestamp_server.py"),
                                    os.path.join(cls.folder, "tsa")], stdout=subprocess.PIPE, text=True)
        cls.tsa_url = "http://127.0.0.1:%s/" % cls.tsa.stdout.readline().split()[1]
        TSA_CA = cls.tsa.stdout.readline().split(None, 1)[1].strip()
        cls.cert, pfx, _ = make_certificate(cls.folder, "CityPromo Throwaway")
        cls.other_cert, _, _ = make_certificate(cls.folder, "Someone Else")
        cls.dist = os.path.join(cls.folder, "dist")
        # The password as an environment setting: sign-windows.sh hands it over on stdin.
        env = dict(os.environ, PROMO_SIGN_CERT=pfx, PROMO_SIGN_PASSWORD=SIGN_PASSWORD,
                   PROMO_SIGN_TIMESTAMP_URL=cls.tsa_url, PROMO_SIGN_TSA_CA_FILE=TSA_CA)
        env.pop("PROMO_SIGN_PASSWORD_FILE", None)
        packed = run([os.path.join(ARGS.source, "scripts", "package-windows.sh"), "--no-build", "--build", ARGS.build,
                      "--dist", cls.dist], env=env)
        assert packed.returncode == 0, packed.stderr
        cls.installer = os.path.join(cls.dist, "citypromo-windows-setup.exe")
        cls.unpacked = os.path.join(cls.folder, "unpacked")
        with zipfile.ZipFile(os.path.join(cls.dist, "citypromo-windows.zip")) as archive:
            archive.extractall(cls.unpacked)
        cls.files = os.path.join(cls.unpacked, "citypromo-windows")

    @classmethod
    def tearDownClass(cls):
        cls.tsa.kill()
        cls.tsa.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def resource_types(self, path):
        listing = run(["wrestool", "-l", path], check=True).stdout
        return {int(t) for t in re.findall(r"--type=(\d+)", listing)}

    def version_strings(self, path):
        raw = subprocess.run(["wrestool", "-x", "--raw", f"--type={VERSION}", path], capture_output=True,
                             check=True).stdout
        return raw.decode("utf-16-le", "replace")

    def test_every_executable_carries_its_resources(self):
        with open(os.path.join(ARGS.source, "CMakeLists.txt")) as lists:
            version = re.search(r"VERSION (\d+\.\d+\.\d+)", lists.read())[1]
        for name, program in (("citypromo.exe", True), ("config_writer.exe", True), ("wke.dll", False)):
            with self.subTest(file=name):
                path = os.path.join(self.files, name)
                types = self.resource_types(path)
                self.assertIn(VERSION, types)
                strings = self.version_strings(path)
                for expected in (PRODUCT, version, name):
                    self.assertIn(expected, strings)
                header = run(["i686-w64-mingw32-objdump", "-p", path], check=True).stdout
                self.assertRegex(header, r"MajorImageVersion\s+" + version.split(".")[0])
                if program:
                    self.assertLessEqual({GROUP_ICON, MANIFEST}, types)
                    self.assertIn("large address aware", header)
                    manifest = subprocess.run(["wrestool", "-x", "--raw", f"--type={MANIFEST}", path],
                                              capture_output=True, check=True).stdout.decode()
                    self.assertIn('level="asInvoker"', manifest)
                    # A fixed ASCII identity, whatever the vendor's names are.
                    self.assertRegex(manifest, r'<assemblyIdentity type="win32" name="CityPromo\.%s"'
                                     % re.escape(name[:-4]))
                    # The icon at every size Windows asks for at 100 % to 150 % and the large one.
                    icon = os.path.join(self.folder, name + ".ico")
                    run(["wrestool", "-x", f"--type={GROUP_ICON}", "-o", icon, path], check=True)
                    listed = run(["icotool", "-l", icon], check=True).stdout
                    self.assertEqual(sorted(int(w) for w in re.findall(r"--width=(\d+)", listed)),
                                     [16, 20, 24, 32, 40, 48, 64, 256])
                    self.assertIn("Microsoft.Windows.Common-Controls", manifest)
        self.assertIn("城市社区推广程序", self.version_strings(os.path.join(self.files, "citypromo.exe")))

    def test_installer_and_executables_are_signed(self):
        self.assertIn("PE32 executable", run(["file", self.installer], check=True).stdout)
        signed = [self.installer] + [os.path.join(self.files, n) for n in ("citypromo.exe", "config_writer.exe",
                                                                            "wke.dll")]
        for path in signed:
            with self.subTest(file=os.path.basename(path)):
                checked = verify(path, self.cert)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                # Time-stamped: the signature outlives its certificate.
                self.assertIn("Timestamp verified", checked.stdout)
                # Against a certificate that did not sign it, the same check fails.
                self.assertNotEqual(verify(path, self.other_cert).returncode, 0)

    def test_signing_reads_the_password_from_a_file_and_refuses_a_wrong_one(self):
        _, pfx, password_file = make_certificate(self.folder, "File Password")
        cases = ((password_file, 0), (os.path.join(self.folder, "Someone Else.key"), 1))
        for given, expected in cases:
            with self.subTest(password_file=os.path.basename(given)):
                target = os.path.join(self.folder, "writer.exe")
                shutil.copy(os.path.join(ARGS.build, "bin", "config_writer.exe"), target)
                env = dict(os.environ, PROMO_SIGN_CERT=pfx, PROMO_SIGN_PASSWORD_FILE=given,
                           PROMO_SIGN_TIMESTAMP_URL=self.tsa_url, PROMO_SIGN_TSA_CA_FILE=TSA_CA)
                signed = run([os.path.join(ARGS.source, "scripts", "sign-windows.sh"), target], env=env)
                self.assertEqual(signed.returncode != 0, expected != 0, signed.stderr)
                self.assertEqual(verify(target, self.folder + "/File Password.pem").returncode == 0, expected == 0)
                self.assertNotIn(SIGN_PASSWORD, signed.stdout + signed.stderr)

    def test_signing_stops_without_a_time_stamp(self):
        """With a certificate, a time stamp is required: without a service named, or
        with one that cannot be reached, signing fails with a line that says so and
        leaves the file as it was."""
        _, pfx, password_file = make_certificate(self.folder, "Time Stamp Cases")
        cases = ((None, "PROMO_SIGN_TIMESTAMP_URL must name"),
                 (f"http://127.0.0.1:{closed_port()}/", "no time stamp for"))
        for url, said in cases:
            with self.subTest(url=url):
                target = os.path.join(self.folder, "stamped.exe")
                shutil.copy(os.path.join(ARGS.build, "bin", "config_writer.exe"), target)
                with open(target, "rb") as original:
                    before = original.read()
                env = dict(os.environ, PROMO_SIGN_CERT=pfx, PROMO_SIGN_PASSWORD_FILE=password_file,
                           PROMO_SIGN_TSA_CA_FILE=TSA_CA)
                env.pop("PROMO_SIGN_TIMESTAMP_URL", None)
                if url:
                    env["PROMO_SIGN_TIMESTAMP_URL"] = url
                signed = run([os.path.join(ARGS.source, "scripts", "sign-windows.sh"), target], env=env)
                self.assertNotEqual(signed.returncode, 0)
                self.assertIn(said, signed.stderr)
                with open(target, "rb") as after:
                    self.assertEqual(after.read(), before, "the file was changed")

    # Where the installer puts things for the prefix's user, as Unix paths, and the
    # Start-menu shortcut's Windows path.
    @classmethod
    def user_places(cls):
        if not hasattr(cls, "places"):
            local = wine("cmd", "/c", "echo", "%LOCALAPPDATA%").stdout.decode().strip()
            roaming = wine("cmd", "/c", "echo", "%APPDATA%").stdout.decode().strip()
            desktop = wine("cmd", "/c", "echo", "%USERPROFILE%\\Desktop").stdout.decode().strip()
            shortcut = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\" + PRODUCT + ".lnk"
            cls.places = dict(install=os.path.join(unix_path(local), "Programs", PRODUCT), shortcut_path=shortcut,
                              shortcut=unix_path(shortcut), desktop=os.path.join(unix_path(desktop), PRODUCT + ".lnk"),
                              logs=os.path.join(unix_path(local), PRODUCT, "logs"),
                              kept=os.path.join(unix_path(roaming), PRODUCT, "config-password.dat"))
        return cls.places

    def install(self):
        installed = wine(self.installer, "/S")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        return self.user_places()["install"]

    def uninstall(self, *options, ends=True):
        """Runs the installed uninstaller silently; it runs on from a copy of itself,
        so that it can remove itself: with ends, waits for the folder to go."""
        install = self.user_places()["install"]
        uninstalled = wine(os.path.join(install, "uninstall.exe"), "/S", *options)
        deadline = time.monotonic() + 60
        while ends and os.path.exists(install) and time.monotonic() < deadline:
            time.sleep(0.5)
        return uninstalled

    def write_config(self, install):
        """The vendor's config.ini, written with the installed writer in the form every
        shell passes on (no empty argument)."""
        env = dict(os.environ, PROMO_CONFIG_PASSWORD=CONFIG_PASSWORD)
        writer = subprocess.run([ARGS.wine, os.path.join(install, "config_writer.exe"), "http://127.0.0.1:9/",
                                 "12345", PRODUCT, "ver.txt"], cwd=install, env=env, capture_output=True)
        self.assertEqual(writer.returncode, 0, writer.stderr)
        return env

    def registry_value(self, name):
        listed = wine("reg", "query", UNINSTALL_KEY, "/v", name).stdout.decode("utf-8", "replace")
        found = re.search(re.escape(name) + r"\s+REG_\w+\s+(.*)", listed)
        return found[1].strip() if found else None

    def test_install_start_from_the_shortcut_and_uninstall(self):
        places = self.user_places()
        install = self.install()
        self.assertEqual(sorted(os.listdir(install)), sorted([PRODUCT + ".exe", "wke.dll", "config_writer.exe",
                                                                 "README-Windows.txt", "uninstall.exe"]))
        self.assertTrue(os.path.isfile(places["shortcut"]))
        self.assertTrue(os.path.isfile(places["desktop"]), "the desktop shortcut is installed by default")
        self.assertEqual(verify(os.path.join(install, "uninstall.exe"), self.cert).returncode, 0)
        # The uninstall entry, as the Settings app lists it.
        for name, expected in (("DisplayName", PRODUCT), ("DisplayVersion", r"\d+\.\d+\.\d+"),
                               ("Publisher", PRODUCT), ("DisplayIcon", r".*\\" + PRODUCT + r"\.exe"),
                               ("HelpLink", r".*README-Windows\.txt"), ("EstimatedSize", r"0x[0-9a-f]+"),
                               ("InstallLocation", r"[A-Z]:\\.*\\Programs\\" + PRODUCT)):
            with self.subTest(value=name):
                self.assertRegex(self.registry_value(name) or "", "^" + expected + "$")
        # At least the program's own size, in KB.
        self.assertGreater(int(self.registry_value("EstimatedSize"), 16) * 1024,
                           os.path.getsize(os.path.join(install, PRODUCT + ".exe")))

        # The version file's address refuses connections: no update notice.
        # The engine beside the program is Chromium's; under Wine the test bridge takes the
        # browser's place and relays to the Linux Chromium. The program ends in order
        # after its run time.
        env = self.write_config(install)
        bridge = wine("winepath", "-w", ARGS.bridge).stdout.decode().strip()
        env.update(PROMO_UNATTENDED="1", PROMO_TIME_SCALE="0.01", PROMO_RUN_SECONDS="4", PROMO_CHROMIUM=bridge)
        # At 96 and at 144 DPI (150 %): the main window is its full or its compact
        # arrangement (1060 x 650 or 710 x 290 logical pixels), in the display's pixels.
        for dpi, sizes in ((96, {"1060x650", "710x290"}), (144, {"1590x975", "1065x435"})):
            with self.subTest(dpi=dpi):
                set_dpi(dpi)
                try:
                    probe = wine(ARGS.probe, places["shortcut_path"], env=env, timeout=300)
                finally:
                    set_dpi(96)
                seen = dict(line.split("=", 1) for line in probe.stdout.decode().splitlines() if "=" in line)
                # On a failure: what the program and its browser said, and its last records.
                said = (probe.stdout + probe.stderr).decode("utf-8", "replace")[-4000:] + last_records(places["logs"])
                self.assertEqual(probe.returncode, 0, said)
                self.assertEqual(unix_path(seen["target"]), os.path.join(install, PRODUCT + ".exe"))
                self.assertEqual(unix_path(seen["folder"]), install)
                self.assertTrue(seen["image"].endswith("\\" + PRODUCT + ".exe"), seen)
                self.assertIn(seen["window"], sizes)
                # 0: an orderly end after the run time; config.ini was found in the working folder.
                self.assertEqual(seen["exit"], "0", said)
        self.assertTrue(os.listdir(places["logs"]), "the runs left their records")

        # What a person's first start keeps: the protected password (here a stand-in
        # file: the uninstaller only looks at its place).
        os.makedirs(os.path.dirname(places["kept"]), exist_ok=True)
        with open(places["kept"], "wb") as kept:
            kept.write(b"protected")
        # Without /REMOVEDATA (the question's "No") the records and the kept password
        # stay, everything else goes; with it they go too, with their folders.
        for options, data_stays in (((), True), (("/REMOVEDATA",), False)):
            with self.subTest(uninstall=options):
                if not os.path.exists(install):
                    self.install()
                uninstalled = self.uninstall(*options)
                self.assertEqual(uninstalled.returncode, 0, uninstalled.stderr)
                self.assertFalse(os.path.exists(install), os.listdir(install) if os.path.exists(install) else "")
                self.assertFalse(os.path.exists(places["shortcut"]))
                self.assertFalse(os.path.exists(places["desktop"]))
                self.assertNotEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)
                self.assertEqual(os.path.isdir(places["logs"]) and bool(os.listdir(places["logs"])), data_stays)
                self.assertEqual(os.path.isfile(places["kept"]), data_stays)
        self.assertFalse(os.path.exists(os.path.dirname(places["logs"])))
        self.assertFalse(os.path.exists(os.path.dirname(places["kept"])))

    def windows_named(self, pattern):
        found = run(["xdotool", "search", "--onlyvisible", "--name", pattern])
        return found.stdout.split()

    def press(self, pattern, key="Return"):
        """Gives the newest window whose caption matches the X focus and presses a key."""
        windows = self.windows_named(pattern)
        if windows:
            run(["xdotool", "windowfocus", "--sync", windows[-1]], timeout=30)
            run(["xdotool", "key", key], timeout=30)
        return bool(windows)

    def test_a_person_is_asked_to_close_the_running_copy(self):
        """Not silent, with the program running: the installer (an upgrade) and the
        uninstaller ask before anything else, and wait; once the program has ended,
        Retry goes on, and the pages' default buttons (Return) lead to a clean upgrade
        and a clean uninstall. Real X input on the pass's display."""
        install = self.install()
        env = self.write_config(install)
        env.update(PROMO_UNATTENDED="1", PROMO_ENGINE="scripted", PROMO_MODULE_DIR=ARGS.modules,
                   PROMO_TIME_SCALE="0.01", PROMO_RUN_SECONDS="20")
        program_path = os.path.join(install, PRODUCT + ".exe")
        for what, command, caption in (("upgrade", [self.installer], PRODUCT + " 安装"),
                                       ("uninstall", [os.path.join(install, "uninstall.exe")], PRODUCT + " 卸载")):
            with self.subTest(what):
                program = subprocess.Popen([ARGS.wine, program_path], cwd=install, env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                person = None
                try:
                    time.sleep(8)  # started, holding its mark
                    self.assertIsNone(program.poll(), "the program ended early")
                    person = subprocess.Popen([ARGS.wine, *command], stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL)
                    deadline = time.monotonic() + 60
                    while not self.windows_named("^" + caption) and time.monotonic() < deadline:
                        time.sleep(0.5)
                    self.assertTrue(self.windows_named("^" + caption), "no question")
                    time.sleep(2)
                    # A message box, not the wizard's window (about 500 x 390): the
                    # question comes before any page.
                    question = self.windows_named("^" + caption)
                    self.assertEqual(len(question), 1, "the wizard's window is up")
                    size = run(["xdotool", "getwindowgeometry", question[0]]).stdout
                    self.assertLess(int(re.search(r"Geometry: \d+x(\d+)", size)[1]), 300, size)
                    # Asked, and waiting: nothing is touched meanwhile. (The uninstaller
                    # runs on in a copy of itself: its windows tell that it is there.)
                    self.assertTrue(self.windows_named("^" + caption))
                    self.assertTrue(os.path.isfile(program_path))
                    self.assertEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)
                    self.assertEqual(program.wait(timeout=120), 0)
                    # Retry, then each page's default button: on to the end.
                    deadline = time.monotonic() + 120
                    while (person.poll() is None or self.windows_named("^" + caption)) and \
                            time.monotonic() < deadline:
                        self.press("^" + caption)
                        time.sleep(3)
                    self.assertEqual(person.wait(timeout=10), 0)
                finally:
                    for process in (program, person):
                        if process and process.poll() is None:
                            process.kill()
                if what == "upgrade":
                    self.assertEqual(sorted(os.listdir(install)),
                                     sorted([PRODUCT + ".exe", "wke.dll", "config_writer.exe", "README-Windows.txt",
                                             "uninstall.exe", "config.ini"]))
        # The uninstaller ran on from its copy: its folder goes.
        deadline = time.monotonic() + 60
        while os.path.exists(install) and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse(os.path.exists(install))
        self.assertNotEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)

    def test_upgrade_and_uninstall_wait_for_a_running_copy(self):
        """An upgrade or an uninstall meets the running program: silently they change
        nothing and fail (exit code 2, where a person is asked to close it, with retry
        and cancel); once it has ended, both go through cleanly."""
        install = self.install()
        env = self.write_config(install)
        # The scripted engine of the build: no browser is needed to keep the program up.
        env.update(PROMO_UNATTENDED="1", PROMO_ENGINE="scripted", PROMO_MODULE_DIR=ARGS.modules,
                   PROMO_TIME_SCALE="0.01", PROMO_RUN_SECONDS="25")
        program_path = os.path.join(install, PRODUCT + ".exe")
        with open(program_path, "rb") as program_file:
            program_bytes = program_file.read()
        program = subprocess.Popen([ARGS.wine, program_path], cwd=install, env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(8)  # started, holding its mark
            self.assertIsNone(program.poll(), "the program ended early")
            # In place (_?=), the uninstaller's exit code is its own, not that of the
            # starter that hands over to its copy.
            in_place = "_?=" + wine("winepath", "-w", install).stdout.decode().strip()
            for what, attempt in (("upgrade", lambda: wine(self.installer, "/S")),
                                  ("uninstall", lambda: self.uninstall(in_place, ends=False))):
                with self.subTest(while_running=what):
                    self.assertEqual(attempt().returncode, 2)
                    self.assertEqual(sorted(os.listdir(install)),
                                     sorted([PRODUCT + ".exe", "wke.dll", "config_writer.exe", "README-Windows.txt",
                                             "uninstall.exe", "config.ini"]))
                    with open(program_path, "rb") as program_file:
                        self.assertEqual(program_file.read(), program_bytes)
                    self.assertEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0, "the entry stays")
            self.assertEqual(program.wait(timeout=120), 0)
        finally:
            if program.poll() is None:
                program.kill()
        # Closed: the upgrade goes over it, and the uninstall removes it all.
        self.assertEqual(self.install(), install)
        uninstalled = self.uninstall("/REMOVEDATA")
        self.assertEqual(uninstalled.returncode, 0, uninstalled.stderr)
        self.assertFalse(os.path.exists(install))
        self.assertNotEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--build", "--source", "--probe", "--bridge", "--wine", "--modules"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
