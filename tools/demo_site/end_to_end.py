#!/usr/bin/env python3
"""End to end: the real program, with the Chromium engine, against the demo site.

    end_to_end.py --program build/bin/citypromo --config-writer build/bin/config_writer \
                  --modules build/modules [--run-seconds 12] [--time-scale 0.05]

Starts the demo site (the login page submits itself), writes a config.ini whose
vendor homepage is the site, and runs the program unattended at a scaled clock with
every city host mapped to the site. Then checks the site's record against the
progress log the program printed: the login, the listing pages asked for, and that
the bumps are exactly those the visited posts call for (every "顶" of every page of
each chain, none on a thanked post, none on a page behind a second next-page link).
With --strict-csp the site sends every page with a strict content-security policy
(no inline script, no eval): the program's harvest, bumps and alert script, which run
through the DevTools protocol, must work as before, and the policy must stay in force
for the page (its inline canary script never runs; the policy reports blocking it).
Exit code 77 when the Chromium engine module or the browser itself is missing.
"""

import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import site_data  # noqa: E402

SKIP = 77
DOMAIN = "citybbs.test"
PASSWORD = "end-to-end-config-password"


def start_site(*flags):
    site = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--port", "0", "--auto-login",
                             "--auto-login-delay", "1", *flags], stdout=subprocess.PIPE, text=True)
    line = site.stdout.readline()
    match = re.fullmatch(r"PORT (\d+)\n", line)
    if not match:
        site.kill()
        raise SystemExit(f"demo site did not start: {line!r}")
    return site, int(match.group(1))


def fetch_json(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as response:
        return json.loads(response.read().decode("utf-8"))


def expected_sequence(visits):
    """Bumps the program is meant to make for these post visits, in visit order."""
    sequence = []
    for post in visits:
        sequence.extend(site_data.expected_bumps(post))
    return sequence


def check(record, log_lines, failures):
    def fail(message):
        failures.append(message)

    if [entry["user"] for entry in record["logins"]] != ["demo"]:
        fail(f"expected one login of demo, got {record['logins']}")
    if record["rejected"]:
        fail(f"bumps without a session: {record['rejected']}")

    # Program visits of posts: first pages asked for without a page number.
    paths = [visit["path"] for visit in record["visits"] if visit["method"] == "GET"]
    post_visits = [int(m.group(1)) for p in paths if (m := re.fullmatch(r"/shuo/detail/(\d+)", p))]
    listing = [p for p in paths if re.fullmatch(r"/+p\d+/", p)]
    if not listing or listing[0] != "//p1/":
        fail(f"the first listing page asked for should be //p1/, got {listing[:3]}")
    for page in listing[1:]:
        if page != "//p2/":
            fail(f"after page 1 every harvest should ask for //p2/, got {page}")
    if any("page=9" in p for p in paths):
        fail("a second next-page anchor was followed")
    # Page 1 stores 123, 200 and 300 (12 lies inside 123's address, 55 is in
    # capitals); page 2 stores 12, 123, 400 and 500. Each batch is visited in a random
    # order, every link once.
    batches = [post_visits[:3]] + [post_visits[i:i + 4] for i in range(3, len(post_visits), 4)]
    for number, batch in enumerate(batches):
        allowed = {123, 200, 300} if number == 0 else {12, 123, 400, 500}
        whole = len(batch) == (3 if number == 0 else 4)
        if len(set(batch)) != len(batch) or not set(batch) <= allowed or (whole and set(batch) != allowed):
            fail(f"post visits break the harvest rules: {post_visits}")
            break

    bumps = [(b["post"], b["page"], b["anchor"]) for b in record["bumps"]]
    expected = expected_sequence(post_visits)
    complete = expected_sequence(post_visits[:-1])
    if bumps != expected[:len(bumps)] or len(bumps) < len(complete):
        fail("bumps differ from what the visits call for:\n  recorded %s\n  expected %s" % (bumps, expected))
    if len(post_visits) < 3:
        fail(f"too few posts visited: {post_visits}")

    visit_lines = [line for line in log_lines if re.fullmatch(r":开始对ID \d+ 进行推广操作....", line)]
    bump_lines = log_lines.count(":操作成功，准备进入下一个操作.....")
    next_lines = log_lines.count(":准备进入下一个层次.....")
    next_gets = sum(1 for p in paths if re.fullmatch(r"/shuo/detail/\d+\?page=\d+", p))
    if not 0 <= len(visit_lines) - len(post_visits) <= 1:
        fail(f"{len(visit_lines)} visit lines for {len(post_visits)} post visits")
    # The run may end between a bump's line and its click, or a click and its line.
    if not 0 <= bump_lines - len(bumps) <= 1:
        fail(f"{bump_lines} bump lines for {len(bumps)} recorded bumps")
    if abs(next_gets - next_lines) > 1:
        fail(f"{next_lines} next-level lines for {next_gets} next pages loaded")
    if log_lines[:1] != [":软件启动成功....."]:
        fail(f"the log should begin with the start line, got {log_lines[:3]}")


def check_strict_policy(record, failures):
    """The page's policy held for the whole run, and the program's scripts still worked
    under it: after a bump, the next bump of the same page finds the alert replaced."""
    csp = record.get("csp", {})
    if csp.get("bypassed"):
        failures.append(f"the page's content-security policy was bypassed on {sorted(set(csp['bypassed']))}")
    if not csp.get("violations"):
        failures.append("the policy never reported what it blocked: it was not in force")
    later = [b for b in record["bumps"] if b["anchor"] >= 2]
    if not later:
        failures.append("no second bump on a page: the alert script was never seen at work")
    for bump in later:
        if bump.get("alert") != "replaced":
            failures.append(f"the alert script did not replace the page's alert before bump {bump}")
    if not record["bumps"]:
        failures.append("no bump was made under the policy")


def program_arguments(run_seconds):
    """The arguments every run of the program against the site takes."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--config-writer", required=True)
    parser.add_argument("--modules", required=True)
    parser.add_argument("--run-seconds", type=float, default=run_seconds)
    parser.add_argument("--time-scale", type=float, default=0.05)
    return parser


def chromium_missing(args):
    """Why the program cannot run with Chromium here (printed), or False."""
    if not os.path.exists(os.path.join(args.modules, "libwke_chromium.so")):
        print("skipped: the Chromium engine module is not built")
        return True
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("skipped: chromium is not installed")
        return True
    return False


def run_scenario(scenario, args, prefix):
    """Runs scenario(args, work) in a work folder of its own; prints its failures."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        failures = scenario(args, work)
    except subprocess.TimeoutExpired:
        failures = ["the program did not end: it hung"]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


def main():
    parser = program_arguments(run_seconds=12)
    parser.add_argument("--strict-csp", action="store_true",
                        help="the site sends a strict content-security policy with every page")
    args = parser.parse_args()
    if chromium_missing(args):
        return SKIP

    site, port = start_site(*(["--strict-csp"] if args.strict_csp else []))
    work = tempfile.mkdtemp(prefix="promo-e2e-")
    try:
        env = dict(os.environ, PROMO_CONFIG_PASSWORD=PASSWORD)
        subprocess.run([args.config_writer, f"http://127.0.0.1:{port}/", "10000", "城市推广演示", "version.txt",
                        "demo"], cwd=work, env=env, check=True, timeout=60)
        env.update({
            "PROMO_ENGINE": "chromium",
            "PROMO_MODULE_DIR": args.modules,
            "PROMO_SITE_DOMAIN": DOMAIN,
            "PROMO_HOST_RULES": f"MAP *.{DOMAIN} 127.0.0.1:{port}",
            "PROMO_TIME_SCALE": str(args.time_scale),
            "PROMO_UNATTENDED": "1",
            "PROMO_REGION": "1",
            "PROMO_LOG_STDOUT": "1",
            "PROMO_RUN_SECONDS": str(args.run_seconds),
            "PROMO_SCREEN": "headless",
            "XDG_STATE_HOME": os.path.join(work, "state"),
        })
        run = subprocess.run([args.program], cwd=work, env=env, capture_output=True, text=True,
                             timeout=args.run_seconds + 90)
        output = run.stdout
        log_lines = []
        dated_lines = []
        for line in output.splitlines():
            match = re.fullmatch(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(:.*)", line)
            if match:
                log_lines.append(match.group(1))
                dated_lines.append(line)
        record = fetch_json(port, "/__record")
        failures = []
        # The run's lines outlive the window: the same lines, in order, in the files of their days.
        product = re.sub(r"(?i)\.exe$", "", os.path.basename(args.program))
        kept = []
        for path in sorted(glob.glob(os.path.join(work, "state", product, "logs", "????-??-??.log"))):
            with open(path, encoding="utf-8") as day:
                kept += day.read().splitlines()
        if not dated_lines or kept != dated_lines:
            failures.append(f"the daily record files hold {len(kept)} lines, the run wrote {len(dated_lines)}")
        if run.returncode != 0:
            failures.append(f"the program ended with code {run.returncode}")
        if "提示：: 登陆成功！" not in output:
            failures.append("no login message box")
        check(record, log_lines, failures)
        if args.strict_csp:
            check_strict_policy(record, failures)
        if failures:
            print("program output:\n" + output[-6000:])
            print("program errors:\n" + run.stderr[-4000:])
            print("site record:\n" + json.dumps(record, ensure_ascii=False)[:6000])
            for failure in failures:
                print("FAILED: " + failure)
            return 1
        print(f"passed: {len(record['bumps'])} bumps, {len(log_lines)} log lines")
        return 0
    finally:
        site.terminate()
        site.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
