#!/usr/bin/python3
"""The Linux counterpart of round_trip.exe: a script evaluation's round trip over the
Linux DevTools pipe to the same Chromium, run as the same account the bridge's helper
uses (PROMO_CHROMIUM_USER, default citypromo-chromium) when started by root.

    round_trip_linux.py CHROMIUM [COUNT]
"""
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time


def main():
    chromium = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    profile = tempfile.mkdtemp(prefix="wke-round-trip-")
    account = None
    if os.geteuid() == 0:
        account = pwd.getpwnam(os.environ.get("PROMO_CHROMIUM_USER") or "citypromo-chromium")
        os.chown(profile, account.pw_uid, account.pw_gid)
    commands_read, commands_write = os.pipe()
    replies_read, replies_write = os.pipe()

    def child_setup():
        os.dup2(commands_read, 3)
        os.dup2(replies_write, 4)
        if account:
            os.setgroups([])
            os.setgid(account.pw_gid)
            os.setuid(account.pw_uid)

    env = dict(os.environ, HOME=profile)
    browser = subprocess.Popen([chromium, "--headless", "--remote-debugging-pipe", "--disable-gpu", "--no-first-run",
                                "--user-data-dir=" + profile, "about:blank"], pass_fds=(3, 4),
                               preexec_fn=child_setup, env=env, stderr=subprocess.DEVNULL)
    os.close(commands_read)
    os.close(replies_write)
    pending = b""

    def call(id_, method, params=None, session=None):
        nonlocal pending
        message = {"id": id_, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(commands_write, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" in pending:
                text, pending = pending.split(b"\0", 1)
                reply = json.loads(text)
                if reply.get("id") == id_:
                    return reply
            pending += os.read(replies_read, 1 << 20)

    target = next(t["targetId"] for t in call(1, "Target.getTargets")["result"]["targetInfos"] if t["type"] == "page")
    session = call(2, "Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
    micros = []
    for i in range(count + 20):
        start = time.perf_counter()
        reply = call(100 + i, "Runtime.evaluate", {"expression": "1+1"}, session)
        took = (time.perf_counter() - start) * 1e6
        assert reply["result"]["result"]["value"] == 2
        if i >= 20:
            micros.append(took)
    os.close(commands_write)
    browser.wait(timeout=30)
    shutil.rmtree(profile, ignore_errors=True)
    micros.sort()
    print(f"Linux pipe (a Linux program): {len(micros)} evaluations, median {micros[len(micros) // 2]:.0f} us, "
          f"p90 {micros[len(micros) * 9 // 10]:.0f} us")


if __name__ == "__main__":
    main()
