#!/usr/bin/env python3
"""The Windows package as its users meet it. Packs the built program with a throwaway
signing certificate (scripts/pack-windows.sh), checks every executable's resources and
signature, then under Wine installs it silently, starts the program through its
Start-menu shortcut as the shell does (shortcut_probe), and uninstalls it silently."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

ARGS = None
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


def verify(path, ca):
    return run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])


def wine(*command, env=None, timeout=120):
    return subprocess.run([ARGS.wine, *command], capture_output=True, env=env, timeout=timeout)


def set_dpi(dpi):
    """Wine's display density (its LogPixels), read by each process as it starts."""
    wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")


def unix_path(windows_path):
    return wine("winepath", "-u", windows_path).stdout.decode().strip()


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="promo-package-")
        cls.cert, pfx, _ = make_certificate(cls.folder, "CityPromo Throwaway")
        cls.other_cert, _, _ = make_certificate(cls.folder, "Someone Else")
        cls.dist = os.path.join(cls.folder, "dist")
        # The password as an environment setting: sign-windows.sh hands it over on stdin.
        env = dict(os.environ, PROMO_SIGN_CERT=pfx, PROMO_SIGN_PASSWORD=SIGN_PASSWORD)
        env.pop("PROMO_SIGN_PASSWORD_FILE", None)
        packed = run([os.path.join(ARGS.source, "scripts", "pack-windows.sh"), ARGS.build, cls.dist], env=env)
        assert packed.returncode == 0, packed.stderr
        cls.installer = os.path.join(cls.dist, "citypromo-windows-setup.exe")
        cls.unpacked = os.path.join(cls.folder, "unpacked")
        with zipfile.ZipFile(os.path.join(cls.dist, "citypromo-windows.zip")) as archive:
            archive.extractall(cls.unpacked)
        cls.files = os.path.join(cls.unpacked, "citypromo-windows")

    @classmethod
    def tearDownClass(cls):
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
                    self.assertIn("Microsoft.Windows.Common-Controls", manifest)
        self.assertIn("城市社区推广程序", self.version_strings(os.path.join(self.files, "citypromo.exe")))

    def test_installer_and_executables_are_signed(self):
        self.assertIn("PE32 executable", run(["file", self.installer], check=True).stdout)
        signed = [self.installer] + [os.path.join(self.files, n) for n in ("citypromo.exe", "config_writer.exe",
                                                                            "wke.dll")]
        for path in signed:
            with self.subTest(file=os.path.basename(path)):
                self.assertEqual(verify(path, self.cert).returncode, 0, verify(path, self.cert).stdout)
                # Against a certificate that did not sign it, the same check fails.
                self.assertNotEqual(verify(path, self.other_cert).returncode, 0)

    def test_signing_reads_the_password_from_a_file_and_refuses_a_wrong_one(self):
        _, pfx, password_file = make_certificate(self.folder, "File Password")
        cases = ((password_file, 0), (os.path.join(self.folder, "Someone Else.key"), 1))
        for given, expected in cases:
            with self.subTest(password_file=os.path.basename(given)):
                target = os.path.join(self.folder, "writer.exe")
                shutil.copy(os.path.join(ARGS.build, "bin", "config_writer.exe"), target)
                env = dict(os.environ, PROMO_SIGN_CERT=pfx, PROMO_SIGN_PASSWORD_FILE=given)
                signed = run([os.path.join(ARGS.source, "scripts", "sign-windows.sh"), target], env=env)
                self.assertEqual(signed.returncode != 0, expected != 0, signed.stderr)
                self.assertEqual(verify(target, self.folder + "/File Password.pem").returncode == 0, expected == 0)
                self.assertNotIn(SIGN_PASSWORD, signed.stdout + signed.stderr)

    def test_install_start_from_the_shortcut_and_uninstall(self):
        local = wine("cmd", "/c", "echo", "%LOCALAPPDATA%").stdout.decode().strip()
        roaming = wine("cmd", "/c", "echo", "%APPDATA%").stdout.decode().strip()
        install = os.path.join(unix_path(local), "Programs", PRODUCT)
        shortcut_path = roaming + "\\Microsoft\\Windows\\Start Menu\\Programs\\" + PRODUCT + ".lnk"
        shortcut = unix_path(shortcut_path)
        roaming = unix_path(roaming)
        installed = wine(self.installer, "/S")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.assertEqual(sorted(os.listdir(install)), sorted([PRODUCT + ".exe", "wke.dll", "config_writer.exe",
                                                                 "README-Windows.txt", "uninstall.exe"]))
        self.assertTrue(os.path.isfile(shortcut))
        self.assertEqual(verify(os.path.join(install, "uninstall.exe"), self.cert).returncode, 0)
        self.assertEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)

        # The vendor's config.ini, written with the installed writer in the form every
        # shell passes on (no empty argument).
        env = dict(os.environ, PROMO_CONFIG_PASSWORD=CONFIG_PASSWORD)
        writer = subprocess.run([ARGS.wine, os.path.join(install, "config_writer.exe"), "http://127.0.0.1:9/",
                                 "12345", PRODUCT, "ver.txt"], cwd=install, env=env, capture_output=True)
        self.assertEqual(writer.returncode, 0, writer.stderr)

        # The version file's address refuses connections: no update notice.
        # The engine beside the program is Chromium's; under Wine the test bridge takes the
        # browser's place and relays to the Linux Chromium. The program ends in order
        # after its run time.
        bridge = wine("winepath", "-w", ARGS.bridge).stdout.decode().strip()
        env.update(PROMO_UNATTENDED="1", PROMO_TIME_SCALE="0.01", PROMO_RUN_SECONDS="4", PROMO_CHROMIUM=bridge)
        # At 96 and at 144 DPI (150 %): the main window is its full or its compact
        # arrangement (1060 x 650 or 710 x 290 logical pixels), in the display's pixels.
        for dpi, sizes in ((96, {"1060x650", "710x290"}), (144, {"1590x975", "1065x435"})):
            with self.subTest(dpi=dpi):
                set_dpi(dpi)
                try:
                    probe = wine(ARGS.probe, shortcut_path, env=env, timeout=300)
                finally:
                    set_dpi(96)
                seen = dict(line.split("=", 1) for line in probe.stdout.decode().splitlines() if "=" in line)
                self.assertEqual(probe.returncode, 0, seen)
                self.assertEqual(unix_path(seen["target"]), os.path.join(install, PRODUCT + ".exe"))
                self.assertEqual(unix_path(seen["folder"]), install)
                self.assertTrue(seen["image"].endswith("\\" + PRODUCT + ".exe"), seen)
                self.assertIn(seen["window"], sizes)
                # 0: an orderly end after the run time; config.ini was found in the working folder.
                self.assertEqual(seen["exit"], "0", seen)

        uninstalled = wine(os.path.join(install, "uninstall.exe"), "/S")
        self.assertEqual(uninstalled.returncode, 0, uninstalled.stderr)
        # The uninstaller runs on from a copy of itself, so that it can remove itself.
        deadline = time.monotonic() + 60
        while os.path.exists(install) and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertFalse(os.path.exists(install), os.listdir(install) if os.path.exists(install) else "")
        self.assertFalse(os.path.exists(shortcut))
        self.assertFalse(os.path.exists(os.path.join(roaming, PRODUCT)))
        self.assertNotEqual(wine("reg", "query", UNINSTALL_KEY).returncode, 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--build", "--source", "--probe", "--bridge", "--wine"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
