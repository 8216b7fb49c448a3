#!/usr/bin/env python3
"""Fault runs of the real program with the Chromium engine against the demo site.

    fault_runs.py --scenario site-stops|big-listing|planted-links --program build/bin/citypromo \\
                  --config-writer build/bin/config_writer --modules build/modules \\
                  [--run-seconds 12] [--time-scale 0.05]

site-stops: the site is told to cut off the first post page it sends halfway and
then end: the first visit's page arrives half, and nothing answers after. The
program must take it as it takes any page that fails: the visit is logged, the loop
goes on tick after tick (harvesting listing pages that no longer answer), and the run
time closes the window in an orderly way, exit code 0, well within the time limit. A
pause pressed after the site has gone must stop the ticks.

big-listing: listing page 1 holds ten thousand post links, each linked twice, with
unrelated links between; the first harvest must store each once, in document order.

planted-links: the listing pages also hold links that anyone on the way could plant
in a page sent over plain HTTP, each holding the post marker: a local file, a page of
inline data and a script address (both report to the site if their script runs), a
page of another host. None may be stored or loaded, no planted script may run, and
the site's own posts are bumped exactly as in an ordinary run.

Exit code 77 when the Chromium engine module or the browser itself is missing.
"""

import os
import queue
import re
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import end_to_end  # noqa: E402
import site_data  # noqa: E402

PHASE_ONE = ":软件已经进入循环第一阶段....."
HARVESTING = ":正在抓取相关数据链接....."
PAUSED = ":软件已暂停....."
VISIT = re.compile(r":开始对ID \d+ 进行推广操作....")


BIG_LISTING = 10000
POST_LINK = re.compile(r"http://[^/\s]+(/shuo/detail/\d+)")


def start_site(*switches):
    site = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port", "0", "--auto-login",
                             "--auto-login-delay", "1", *switches],
                            stdout=subprocess.PIPE, text=True)
    match = re.fullmatch(r"PORT (\d+)\n", site.stdout.readline())
    if not match:
        site.kill()
        raise SystemExit("demo site did not start")
    return site, int(match.group(1))


def check_site_stops(log_lines, stopped_path, returncode):
    failures = []
    if returncode != 0:
        failures.append(f"the program ended with code {returncode}")
    if not stopped_path:
        failures.append("the site was never cut off: no post was visited")
        return failures
    visits = [i for i, line in enumerate(log_lines) if VISIT.fullmatch(line)]
    if not visits:
        failures.append("no visit line for the post that was cut off")
        return failures
    cut = visits[0]
    after = log_lines[cut + 1:]
    paused_at = after.index(PAUSED) if PAUSED in after else len(after)
    running = after[:paused_at]
    # The loop goes on after the failed page: ticks, and harvests of pages that no
    # longer answer, each a tick of its own.
    if running.count(PHASE_ONE) < 3:
        failures.append(f"only {running.count(PHASE_ONE)} ticks after the cut-off visit")
    if HARVESTING not in running:
        failures.append("no harvest after the site went down")
    if PAUSED not in after:
        failures.append("the pause was not taken")
    elif PHASE_ONE in after[paused_at + 1:]:
        failures.append("ticks went on after the pause")
    return failures


def shown_with_output(run, failures):
    """The failures, after the end of what the program wrote."""
    print("program output:\n" + run.stdout[-6000:])
    print("program errors:\n" + run.stderr[-4000:])
    return failures


def program_environment(args, port, work):
    env = dict(os.environ, PROMO_CONFIG_PASSWORD=end_to_end.PASSWORD)
    subprocess.run([args.config_writer, f"http://127.0.0.1:{port}/", "10000", "城市推广演示", "version.txt",
                    "demo"], cwd=work, env=env, check=True, timeout=60)
    env.update({
        "PROMO_ENGINE": "chromium",
        "PROMO_MODULE_DIR": args.modules,
        "PROMO_SITE_DOMAIN": end_to_end.DOMAIN,
        "PROMO_HOST_RULES": f"MAP *.{end_to_end.DOMAIN} 127.0.0.1:{port}",
        "PROMO_TIME_SCALE": str(args.time_scale),
        "PROMO_UNATTENDED": "1",
        "PROMO_REGION": "1",
        "PROMO_LOG_STDOUT": "1",
        "PROMO_RUN_SECONDS": str(args.run_seconds),
        "PROMO_SCREEN": "headless",
    })
    return env


def log_lines_of(output):
    lines = []
    for line in output.splitlines():
        match = re.fullmatch(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(:.*)", line)
        if match:
            lines.append(match.group(1))
    return lines


def run_site_stops(args, work):
    site, port = start_site("--stop-after-posts", "1")
    stopped = []
    watcher = threading.Thread(target=lambda: stopped.extend(site.stdout.read().split()[1:2]), daemon=True)
    watcher.start()
    try:
        env = program_environment(args, port, work)
        # The unattended driver presses the start button again this long after the
        # start: a pause, by then well after the site has gone.
        env["PROMO_PAUSE_AFTER_SECONDS"] = str(args.run_seconds * 0.5)
        run = subprocess.run([args.program], cwd=work, env=env, capture_output=True, text=True,
                             timeout=args.run_seconds + 90)
        log_lines = log_lines_of(run.stdout)
        watcher.join(timeout=10)
        failures = check_site_stops(log_lines, stopped[0] if stopped else "", run.returncode)
        if failures:
            return shown_with_output(run, failures)
        print(f"passed: the site stopped at {stopped[0]}; {len(log_lines)} log lines, "
              f"{log_lines.count(PHASE_ONE)} ticks")
        return []
    finally:
        if site.poll() is None:
            site.kill()
        site.wait(timeout=10)


def run_big_listing(args, work):
    count = args.anchors
    site, port = start_site("--big-listing", str(count))
    try:
        env = program_environment(args, port, work)
        program = subprocess.Popen([args.program], cwd=work, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        # Both streams, line by line, into one queue: each stored link is named on
        # standard error as it is stored; the first visit line on standard output says
        # the harvest has ended.
        lines = queue.Queue()
        output = []

        def read(stream, name):
            for line in stream:
                if name == "out":
                    output.append(line)
                lines.put((name, line))
            lines.put((name, None))

        for stream, name in ((program.stdout, "out"), (program.stderr, "err")):
            threading.Thread(target=read, args=(stream, name), daemon=True).start()
        links = []
        ended = set()
        harvest_ended = False
        while len(links) < count and len(ended) < 2 and not harvest_ended:
            name, line = lines.get()
            if line is None:
                ended.add(name)
            elif name == "err":
                match = POST_LINK.fullmatch(line.strip())
                if match:
                    links.append(match.group(1))
            else:
                harvest_ended = any(VISIT.fullmatch(entry) for entry in log_lines_of(line))
        program.terminate()
        program.wait(timeout=30)
        expected = [f"/shuo/detail/{site_data.BIG_LISTING_FIRST_ID + i}" for i in range(count)]
        if links != expected:
            first = next((i for i, (a, b) in enumerate(zip(links, expected)) if a != b), min(len(links), count))
            print("program output:\n" + "".join(output)[-4000:])
            how = "the harvest ended (a post was visited)" if harvest_ended else "the program ended"
            return [f"{len(links)} links stored of {count} when {how}; first difference at {first}: "
                    f"{links[first] if first < len(links) else None} for {expected[first]}"]
        print(f"passed: {len(links)} links stored once each, in document order")
        return []
    finally:
        site.kill()
        site.wait(timeout=10)


def run_planted_links(args, work):
    site, port = start_site("--planted-links")
    try:
        env = program_environment(args, port, work)
        env["XDG_STATE_HOME"] = os.path.join(work, "state")
        run = subprocess.run([args.program], cwd=work, env=env, capture_output=True, text=True,
                             timeout=args.run_seconds + 90)
        record = end_to_end.fetch_json(port, "/__record")
        log_lines = log_lines_of(run.stdout)
        failures = []
        if run.returncode != 0:
            failures.append(f"the program ended with code {run.returncode}")
        # The site's own posts, bumped exactly as in an ordinary run.
        end_to_end.check(record, log_lines, failures)
        if record["planted"]:
            failures.append(f"a planted link's script ran: {record['planted']}")
        hosts = sorted({visit["host"] for visit in record["visits"]})
        if any(host.startswith("planted-") for host in hosts):
            failures.append(f"a page of another host was loaded: hosts {hosts}")
        # Every link the harvest stored (each is named on standard error) is a page of
        # the chosen site.
        stored = [line.strip() for line in run.stderr.splitlines() if "/shuo/detail/" in line]
        site_host = next((visit["host"] for visit in record["visits"] if visit["path"].startswith("//p")), None)
        foreign = [link for link in stored if not re.fullmatch(rf"http://{re.escape(site_host or '?')}/shuo/detail/\d+",
                                                               link)]
        if not stored or foreign:
            failures.append(f"stored links that are not the site's own posts: {foreign or 'none stored'}")
        if failures:
            return shown_with_output(run, failures)
        print(f"passed: {len(stored)} links stored, all the site's own; {len(record['bumps'])} bumps; "
              f"hosts {hosts}; no planted script ran")
        return []
    finally:
        site.kill()
        site.wait(timeout=10)


SCENARIOS = {"site-stops": run_site_stops, "big-listing": run_big_listing, "planted-links": run_planted_links}


def main():
    parser = end_to_end.program_arguments(run_seconds=14)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--anchors", type=int, default=BIG_LISTING, help="big-listing: post links on the page")
    args = parser.parse_args()
    if end_to_end.chromium_missing(args):
        return end_to_end.SKIP
    return end_to_end.run_scenario(SCENARIOS[args.scenario], args, "promo-fault-")


if __name__ == "__main__":
    sys.exit(main())
