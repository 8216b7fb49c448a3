#!/usr/bin/python3
"""Starts the Linux Chromium for the Windows bridge (chromium_bridge.exe) under Wine.

    chromium_helper.py FOLDER CHROMIUM [SWITCH...]

Makes FOLDER (mode 0700, it must not exist) with two FIFOs, "commands" and "replies",
then "ready"; waits (bounded) until the bridge has opened both, removes the folder and
starts CHROMIUM with SWITCHES and the FIFOs as its DevTools pipe (fds 3 and 4). The
bridge's pipe closing (EOF on "commands") makes Chromium quit. This process waits for
Chromium, then removes what it made, and only then lets go of its own copy of the
replies FIFO: the bridge sees the end of the replies once Chromium and its profile are
gone. Started by root, Chromium runs as the unprivileged account PROMO_CHROMIUM_USER
(default citypromo-chromium, as the engine's on Linux) with its sandbox, in a profile of
its own; never as root. Nothing listens on a port.
"""
import fcntl
import os
import pwd
import shutil
import signal
import sys
import tempfile

HANDSHAKE = b"wke-bridge-ready\n"
# The engine's own account for Chromium on Linux, made by scripts/install-deps.sh.
DEFAULT_ACCOUNT = "citypromo-chromium"
OPEN_BOUND_SECONDS = 30


def fail(message):
    sys.stderr.write("chromium_helper: " + message + "\n")
    sys.exit(2)


def open_fifos(folder):
    os.mkdir(folder, 0o700)
    commands = os.path.join(folder, "commands")
    replies = os.path.join(folder, "replies")
    os.mkfifo(commands, 0o600)
    os.mkfifo(replies, 0o600)
    ready = os.path.join(folder, "ready")
    with open(ready + ".part", "w"):
        pass
    os.rename(ready + ".part", ready)
    # Each open waits for the bridge's end; a bridge that never comes ends this.
    signal.alarm(OPEN_BOUND_SECONDS)
    command_fd = os.open(commands, os.O_RDONLY)
    reply_fd = os.open(replies, os.O_WRONLY)
    signal.alarm(0)
    # Written before Chromium writes anything: the bridge knows the FIFO is ours.
    os.write(reply_fd, HANDSHAKE)
    for name in (commands, replies, ready):
        os.unlink(name)
    os.rmdir(folder)
    return command_fd, reply_fd


def own_profile(account):
    """A profile of the account's own, for a Chromium that runs as it."""
    profile = tempfile.mkdtemp(prefix="wke-bridge-profile-")
    os.chown(profile, account.pw_uid, account.pw_gid, follow_symlinks=False)
    return profile


def main():
    if len(sys.argv) < 3:
        fail("usage: chromium_helper.py FOLDER CHROMIUM [SWITCH...]")
    folder, chromium, switches = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.path.isabs(folder) or not os.access(chromium, os.X_OK):
        fail("a FIFO folder (absolute) and an executable Chromium are needed")
    command_fd, reply_fd = open_fifos(folder)

    account = None
    profile = None
    if os.geteuid() == 0:
        name = os.environ.get("PROMO_CHROMIUM_USER") or DEFAULT_ACCOUNT
        try:
            account = pwd.getpwnam(name)
        except KeyError:
            fail(f"the account {name} for Chromium does not exist (scripts/install-deps.sh makes it); "
                 "Chromium is not started as root")
        if account.pw_uid == 0:
            fail("Chromium is not started as root")
        profile = own_profile(account)
        switches = [s for s in switches if not s.startswith("--user-data-dir=")]
        switches.insert(0, "--user-data-dir=" + profile)

    child = os.fork()
    if child == 0:
        try:
            # Moved out of the way first: either may already be fd 3 or 4.
            high_command = fcntl.fcntl(command_fd, fcntl.F_DUPFD, 10)
            high_reply = fcntl.fcntl(reply_fd, fcntl.F_DUPFD, 10)
            os.dup2(high_command, 3)
            os.dup2(high_reply, 4)
            os.closerange(5, 1024)
            os.setsid()
            env = dict(os.environ)
            env.pop("PROMO_CONFIG_PASSWORD", None)
            if account:
                os.chdir(profile)
                os.setgroups([])
                os.setgid(account.pw_gid)
                os.setuid(account.pw_uid)
                env.update(HOME=profile, XDG_CONFIG_HOME=profile, XDG_CACHE_HOME=profile)
            os.execve(chromium, [chromium] + switches, env)
        finally:
            os._exit(127)
    os.close(command_fd)
    status = 0
    while True:
        try:
            _, status = os.waitpid(child, 0)
            break
        except InterruptedError:
            continue
    # What Chromium started in its session goes with it.
    try:
        os.killpg(child, signal.SIGKILL)
    except ProcessLookupError:
        pass
    if profile:
        shutil.rmtree(profile, ignore_errors=True)
    os.close(reply_fd)
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else 0


if __name__ == "__main__":
    sys.exit(main())
