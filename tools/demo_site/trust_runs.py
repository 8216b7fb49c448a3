#!/usr/bin/env python3
"""Trust runs: the real program with the Chromium engine against the demo site.

    trust_runs.py --scenario quiet|endings --program build/bin/citypromo \\
                  --config-writer build/bin/config_writer --modules build/modules

quiet: every host Chromium asks for is mapped to a recording relay in front of the
demo site. After a login, a harvest and bumps, the relay must have seen only the
site's own hosts. While the run goes on, Chromium's processes are looked at: started
by root they run under another account; none has --no-sandbox on its command line
or the configuration password in its environment. The run ends in order and leaves
no profile folder.

endings: the program ends in every way it can (orderly, terminating itself, SIGTERM,
SIGINT, SIGHUP, Chromium killed under it) and no profile folder remains after any;
after a SIGKILL the next start removes what was left.

Exit code 77 when the Chromium engine module or the browser itself is missing.
"""

import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import end_to_end  # noqa: E402
import fault_runs  # noqa: E402


class RecordingRelay:
    """Accepts every connection, notes the host it names (HTTP Host header or TLS
    server name), and relays the bytes to the demo site."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.hosts = []
        self.lock = threading.Lock()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.relay, args=(client,), daemon=True).start()

    @staticmethod
    def server_name(hello):
        """The server name of a TLS client hello, or None."""
        try:
            at = 5 + 4 + 2 + 32
            at += 1 + hello[at]
            at += 2 + int.from_bytes(hello[at:at + 2], "big")
            at += 1 + hello[at]
            end = at + 2 + int.from_bytes(hello[at:at + 2], "big")
            at += 2
            while at + 4 <= end:
                kind, length = int.from_bytes(hello[at:at + 2], "big"), int.from_bytes(hello[at + 2:at + 4], "big")
                if kind == 0:
                    size = int.from_bytes(hello[at + 7:at + 9], "big")
                    return hello[at + 9:at + 9 + size].decode("latin-1")
                at += 4 + length
        except IndexError:
            pass
        return None

    @classmethod
    def host_of(cls, first):
        if first[:1] == b"\x16":  # TLS
            return "tls:" + (cls.server_name(first) or "?")
        match = re.search(rb"\r\n[Hh]ost: *([^\r\n]+)", first)
        return match.group(1).decode("latin-1") if match else "raw:" + first[:20].hex()

    def relay(self, client):
        try:
            client.settimeout(10)
            first = client.recv(65536)
            if not first:
                return
            with self.lock:
                self.hosts.append(self.host_of(first))
            upstream = socket.create_connection(("127.0.0.1", self.target_port), timeout=10)
            upstream.sendall(first)

            def pump(source, sink):
                try:
                    while True:
                        data = source.recv(65536)
                        if not data:
                            break
                        sink.sendall(data)
                except OSError:
                    pass
                finally:
                    try:
                        sink.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass

            back = threading.Thread(target=pump, args=(upstream, client), daemon=True)
            back.start()
            pump(client, upstream)
            back.join(timeout=30)
            upstream.close()
        except OSError:
            pass
        finally:
            client.close()

    def seen(self):
        with self.lock:
            return list(self.hosts)


def descendants(root):
    """The live processes descended from root, as (pid, uid, command line, environment)."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                text = f.read()
            fields = text[text.rindex(")") + 2:].split()
            if fields[0] != "Z":
                children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
        except (OSError, ValueError):
            pass
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            todo.append(child)
            try:
                with open(f"/proc/{child}/status") as f:
                    uid = int(re.search(r"^Uid:\s+(\d+)", f.read(), re.M).group(1))
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    cmdline = f.read().split(b"\0")
                with open(f"/proc/{child}/environ", "rb") as f:
                    environ = f.read()
                found.append((child, uid, cmdline, environ))
            except (OSError, AttributeError):
                pass
    return found


def profiles(tmp):
    return glob.glob(os.path.join(tmp, "wke-chromium-*", "profile-*"))


def private_tmp():
    tmp = tempfile.mkdtemp(prefix="promo-trust-tmp-")
    os.chmod(tmp, 0o711)  # the account Chromium runs as must reach its own folder inside
    return tmp


def environment_for(args, port, work, tmp, host_rules, run_seconds):
    args.run_seconds = run_seconds
    env = fault_runs.program_environment(args, port, work)
    env["PROMO_HOST_RULES"] = host_rules
    env["TMPDIR"] = tmp
    # The profiles' folder: the test's own (else root's run folder, which every program
    # started by root shares).
    env["XDG_RUNTIME_DIR"] = tmp
    return env


def run_quiet(args, work):
    failures = []
    site, port = fault_runs.start_site()
    relay = RecordingRelay(port)
    tmp = private_tmp()
    try:
        env = environment_for(args, port, work, tmp, f"MAP * 127.0.0.1:{relay.port}", args.run_seconds)
        program = subprocess.Popen([args.program], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        output = []
        readers = [threading.Thread(target=lambda s=s: output.append(s.read()), daemon=True)
                   for s in (program.stdout, program.stderr)]
        for reader in readers:
            reader.start()
        looked = []
        deadline = time.time() + args.run_seconds
        while time.time() < deadline and program.poll() is None:
            for pid, uid, cmdline, environ in descendants(program.pid):
                if any(b"chrom" in word for word in cmdline[:1]):
                    looked.append((pid, uid, cmdline, environ))
            time.sleep(0.5)
        program.wait(timeout=90)
        for reader in readers:
            reader.join(timeout=10)
        text = "".join(output)
        if program.returncode != 0:
            failures.append(f"the program ended with code {program.returncode}")
        if not looked:
            failures.append("no Chromium process was seen")
        owners = sorted({uid for _, uid, _, _ in looked})
        if os.geteuid() == 0 and 0 in owners:
            failures.append(f"Chromium ran as root: owners {owners}")
        if os.geteuid() != 0 and owners != [os.geteuid()]:
            failures.append(f"Chromium ran as {owners}, not as the program's account")
        for pid, uid, cmdline, environ in looked:
            if b"--no-sandbox" in cmdline:
                failures.append(f"process {pid} runs with --no-sandbox")
            if end_to_end.PASSWORD.encode() in environ or b"PROMO_CONFIG_PASSWORD" in environ:
                failures.append(f"process {pid} has the password in its environment")
        if "--no-sandbox" in text:
            failures.append("the program said Chromium runs with --no-sandbox")
        record = end_to_end.fetch_json(port, "/__record")
        check = []
        end_to_end.check(record, fault_runs.log_lines_of(text), check)
        failures += check
        if not record["bumps"]:
            failures.append("no bump was made")
        foreign = sorted({h for h in relay.seen() if not re.fullmatch(r"[a-z0-9.]*\.citybbs\.test(:\d+)?", h)})
        if foreign:
            failures.append(f"requests to hosts the program never loaded: {foreign}")
        if profiles(tmp):
            failures.append(f"profile folders left: {profiles(tmp)}")
        if failures:
            print("program output:\n" + text[-5000:])
        else:
            print(f"passed: hosts {sorted(set(relay.seen()))}; Chromium owners {owners}; "
                  f"{len(looked)} looks at its processes; {len(record['bumps'])} bumps")
        return failures
    finally:
        site.kill()
        site.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)


def wait_for_chromium(program, port, seconds=30):
    """Chromium's browser process once it is up and has asked the site for a page."""
    deadline = time.time() + seconds
    while time.time() < deadline and program.poll() is None:
        browser = [pid for pid, _, cmdline, _ in descendants(program.pid)
                   if cmdline and b"chrom" in cmdline[0] and not any(w.startswith(b"--type=") for w in cmdline)]
        if browser and end_to_end.fetch_json(port, "/__record")["visits"]:
            return browser[0]
        time.sleep(0.2)
    return 0


def reset_record(port):
    urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{port}/__reset", method="POST"), timeout=10)


def wait_until(predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.2)
    return predicate()


def run_endings(args, work):
    failures = []
    site, port = fault_runs.start_site()
    tmp = private_tmp()
    rules = f"MAP *.{end_to_end.DOMAIN} 127.0.0.1:{port}"
    try:
        def start(run_seconds, **extra):
            env = environment_for(args, port, work, tmp, rules, run_seconds)
            env.update(extra)
            return subprocess.Popen([args.program], cwd=work, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

        # orderly, and each end signal
        for name, how in [("orderly", None), ("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT),
                          ("SIGHUP", signal.SIGHUP)]:
            reset_record(port)
            program = start(6 if how is None else 60)
            if not wait_for_chromium(program, port) or not profiles(tmp):
                failures.append(f"{name}: Chromium or its profile never came")
            if how is not None:
                program.send_signal(how)
            program.wait(timeout=60)
            if profiles(tmp):
                failures.append(f"{name}: profile folders left: {profiles(tmp)}")
                for folder in profiles(tmp):
                    shutil.rmtree(folder, ignore_errors=True)
            print(f"{name}: ended with {program.returncode}")

        # Chromium gone: its profile goes while the program runs on
        reset_record(port)
        program = start(60)
        chromium = wait_for_chromium(program, port)
        if chromium:
            os.kill(chromium, signal.SIGKILL)
            if not wait_until(lambda: not profiles(tmp), 15):
                failures.append(f"Chromium killed: profile folders left: {profiles(tmp)}")
            if program.poll() is not None:
                failures.append("Chromium killed: the program ended with it")
        else:
            failures.append("Chromium killed: Chromium never came")
        program.kill()
        program.wait(timeout=30)

        # the program terminates itself (as the close button does): a damaged config
        program = start(60, PROMO_CONFIG_PASSWORD="not-the-password")
        program.wait(timeout=60)
        if program.returncode != -signal.SIGKILL:
            failures.append(f"terminating itself: ended with {program.returncode}")
        if profiles(tmp):
            failures.append(f"terminating itself: profile folders left: {profiles(tmp)}")
        print(f"terminating itself: ended with {program.returncode}")

        # SIGKILL leaves its profile; the next start removes it
        reset_record(port)
        program = start(60)
        wait_for_chromium(program, port)
        left = profiles(tmp)
        program.kill()
        program.wait(timeout=30)
        if not left:
            failures.append("SIGKILL: no profile while running")
        time.sleep(1)
        program = start(4)
        if not wait_until(lambda: not (set(left) & set(profiles(tmp))), 30):
            failures.append(f"the next start did not remove what SIGKILL left: {left}")
        program.wait(timeout=60)
        if profiles(tmp):
            failures.append(f"after the next start: profile folders left: {profiles(tmp)}")
        if not failures:
            print("passed: no profile folder left after any ending")
        return failures
    finally:
        site.kill()
        site.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = end_to_end.program_arguments(run_seconds=14)
    parser.add_argument("--scenario", required=True, choices=["quiet", "endings"])
    args = parser.parse_args()
    if end_to_end.chromium_missing(args):
        return end_to_end.SKIP
    return end_to_end.run_scenario(run_quiet if args.scenario == "quiet" else run_endings, args, "promo-trust-")


if __name__ == "__main__":
    sys.exit(main())
