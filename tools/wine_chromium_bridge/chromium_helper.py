#!/usr/bin/python3
"""Starts the Linux Chromium for the Windows bridge (chromium_bridge.exe) under Wine.

    chromium_helper.py FOLDER CHROMIUM [SWITCH...]

Makes FOLDER (mode 0700, it must not exist) with two FIFOs, "commands" and "replies",
then "ready"; waits (bounded) until the bridge has opened both, removes the folder and
starts CHROMIUM with SWITCHES and the FIFOs as its DevTools pipe (fds 3 and 4). The
bridge's pipe closing (EOF on "commands") makes Chromium quit. This process waits for
Chromium, then removes what it made, and only then lets go of its own copy of the
replies FIFO: the bridge sees the end of the replies once Chromium and its profile are
gone. Started by root, Chromium runs as an unprivileged account with its sandbox, in a
profile of its own; never as root. The account is held as the engine holds it on Linux:
the one PROMO_CHROMIUM_USER names, else the first of citypromo-chromium,
citypromo-chromium-1, -2 ... that no other program holds (root's flock on
/run/citypromo/account-<uid>.lock, waited for when all are held), and every process of
it is ended before Chromium starts and after it ends. Nothing listens on a port.
"""
import fcntl
import os
import pwd
import shutil
import signal
import stat
import sys
import tempfile
import time

HANDSHAKE = b"wke-bridge-ready\n"
# The engine's own account for Chromium on Linux, made by scripts/install-deps.sh with
# its numbered siblings; the engine's folder for their locks.
DEFAULT_ACCOUNT = "citypromo-chromium"
RUN_FOLDER = "/run/citypromo"
LAST_NUMBERED = 64
ACCOUNT_WAIT_SECONDS = 60
END_BOUND_SECONDS = 5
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


def fit(account):
    return account.pw_uid != 0 and account.pw_gid != 0 and account.pw_name != "nobody"


def pool():
    """The accounts Chromium may run as, in the engine's order."""
    named = os.environ.get("PROMO_CHROMIUM_USER")
    first = named or DEFAULT_ACCOUNT
    try:
        accounts = [pwd.getpwnam(first)]
    except KeyError:
        fail(f"the account {first} for Chromium does not exist (scripts/install-deps.sh makes it); "
             "Chromium is not started as root")
    if not fit(accounts[0]):
        fail(f"the account {first} is not an unprivileged account of its own; Chromium is not started")
    for n in range(1, LAST_NUMBERED + 1) if not named else ():
        try:
            account = pwd.getpwnam(f"{DEFAULT_ACCOUNT}-{n}")
        except KeyError:
            break
        if fit(account) and all(a.pw_uid != account.pw_uid for a in accounts):
            accounts.append(account)
    return accounts


def open_lock(run_fd, uid):
    """The account's lock file: a regular file of root's alone, or None."""
    try:
        fd = os.open(f"account-{uid}.lock", os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_NONBLOCK, 0o600,
                     dir_fd=run_fd)
    except OSError:
        return None
    info = os.fstat(fd)
    if not stat.S_ISREG(info.st_mode) or info.st_uid != 0 or info.st_mode & 0o022 or info.st_nlink != 1:
        os.close(fd)
        return None
    return fd


def hold_account():
    """An account of the pool that no other program holds, and the lock that holds it."""
    accounts = pool()
    try:
        os.mkdir(RUN_FOLDER, 0o711)
    except FileExistsError:
        pass
    run_fd = os.open(RUN_FOLDER, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
    info = os.fstat(run_fd)
    if info.st_uid != 0 or info.st_mode & 0o022:
        fail(f"{RUN_FOLDER} is not a folder of root's alone; Chromium is not started")
    locks = [open_lock(run_fd, a.pw_uid) for a in accounts]
    os.close(run_fd)
    deadline = time.monotonic() + ACCOUNT_WAIT_SECONDS
    said = False
    while True:
        for account, lock in zip(accounts, locks):
            if lock is None:
                continue
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                continue
            for other in locks:
                if other is not None and other != lock:
                    os.close(other)
            return account, lock
        if time.monotonic() >= deadline:
            fail("every account Chromium may run as (" + ", ".join(a.pw_name for a in accounts) +
                 ") stayed held by another program; Chromium is not started")
        if not said:
            sys.stderr.write("chromium_helper: waiting for an account of Chromium's that no other program holds\n")
            said = True
        time.sleep(0.1)


def alive_processes_of(uid):
    """Whether a process whose real or saved user is uid lives (not a zombie)."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/status") as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            continue
        ids = fields.get("Uid", "").split()
        state = fields.get("State", "").strip()[:1]
        if len(ids) >= 3 and uid in (int(ids[0]), int(ids[2])) and state not in ("Z", "X"):
            return True
    return False


def end_account_processes(account):
    """Every process of the account, also what left Chromium's session, is ended: a child
    that drops to the account signals all it may, until none of them lives."""
    deadline = time.monotonic() + END_BOUND_SECONDS
    while True:
        killer = os.fork()
        if killer == 0:
            try:
                os.setgroups([])
                os.setgid(account.pw_gid)
                os.setuid(account.pw_uid)
                try:
                    os.kill(-1, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                os._exit(0)
            finally:
                os._exit(126)
        _, status = os.waitpid(killer, 0)
        if status != 0:
            return False
        if not alive_processes_of(account.pw_uid):
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)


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
    lock = None
    profile = None
    if os.geteuid() == 0:
        account, lock = hold_account()
        # What a killed run left of the account goes before anything of this one exists.
        if not end_account_processes(account):
            fail(f"the processes of the account {account.pw_name} could not all be ended; Chromium is not started")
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
    if account and not end_account_processes(account):
        sys.stderr.write(f"chromium_helper: not every process of the account {account.pw_name} could be ended\n")
    if profile:
        shutil.rmtree(profile, ignore_errors=True)
    if lock is not None:
        os.close(lock)  # only now may another program have the account
    os.close(reply_fd)
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else 0


if __name__ == "__main__":
    sys.exit(main())
