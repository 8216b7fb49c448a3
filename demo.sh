#!/usr/bin/env bash
# Runs the main job on a local demo community site: installs what is missing, builds,
# starts the site on a free loopback port, writes a demo config.ini into a fresh run
# folder, and runs the real program with the Chromium engine against the site,
# unattended, at a scaled clock, with the progress log copied to standard output.
# With --windows it builds the Windows package and runs the Windows program from it
# under Wine, with the same options and the same output.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

usage() {
  cat <<'TXT'
usage: ./demo.sh [--site HOST:PORT] [--seconds N] [--region N] [--time-scale F]
                 [--screenshot PATH] [--config FILE] [--windows]
  --site HOST:PORT   use an already running community site instead of the built-in one
  --seconds N        length of the run in real seconds (default 60)
  --region N         the region item to select, 1-based (default: a random one)
  --time-scale F     program-time scale factor (default 0.05: a 10 s wait takes 0.5 s)
  --screenshot PATH  where the final screenshot goes (default: the run folder)
  --config FILE      a given config.ini, used as it is (PROMO_CONFIG_PASSWORD must fit it)
  --windows          run the Windows program (dist/citypromo-windows.zip) under Wine
TXT
}

site="" seconds=60 region="" scale=0.05 screenshot="" config="" windows=0
while [ $# -gt 0 ]; do
  case "$1" in
    --site) site=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --region) region=$2; shift 2 ;;
    --time-scale) scale=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --windows) windows=1; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "demo.sh: --seconds takes a number" >&2; exit 2; }
[[ "$scale" =~ ^[0-9]*[.]?[0-9]+$ ]] || { echo "demo.sh: --time-scale takes a number" >&2; exit 2; }
[ -z "$region" ] || [[ "$region" =~ ^[0-9]+$ ]] || { echo "demo.sh: --region takes a whole number" >&2; exit 2; }

./scripts/install-deps.sh
if [ "$windows" = 1 ]; then
  ./scripts/package-windows.sh >/dev/null
  # The bridge to the Linux Chromium is a tool of the run, not of the package.
  cmake --build "${WINDOWS_BUILD_DIR:-build-win}" --target chromium_bridge >/dev/null
else
  BUILD_TARGET=demo_parts ./scripts/build.sh >/dev/null
fi

run=$(mktemp -d "$top/run/demo.XXXXXX" 2>/dev/null || { mkdir -p "$top/run"; mktemp -d "$top/run/demo.XXXXXX"; })
site_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  [ "$windows" = 1 ] && wine_session_end
  return 0
}
trap cleanup EXIT
if [ "$windows" = 1 ]; then
  source scripts/wine-session.sh
  wine_session_start "${WINDOWS_BUILD_DIR:-build-win}"
  (cd "$run" && unzip -q "$top/dist/citypromo-windows.zip")
  windows_folder=$run/citypromo-windows
fi

if [ -z "$site" ]; then
  echo "==> starting the demo site" >&2
  python3 tools/demo_site/server.py --port 0 --auto-login > "$run/site.log" 2>&1 &
  site_pid=$!
  for _ in $(seq 1 100); do
    port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$run/site.log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "${port:-}" ] || { echo "demo.sh: the demo site did not start" >&2; cat "$run/site.log" >&2; exit 1; }
  site="127.0.0.1:$port"
fi

product=CityPromo
if [ -n "$config" ]; then
  cp "$config" "$run/config.ini"
else
  export PROMO_CONFIG_PASSWORD=${PROMO_CONFIG_PASSWORD:-$(python3 -c 'import secrets; print(secrets.token_hex(12))')}
  if [ "$windows" = 1 ]; then
    (cd "$run" && wine "$windows_folder/config_writer.exe" "http://$site/" 12345678 "$product" version.txt reserved)
  else
    (cd "$run" && "$top/build/bin/config_writer" "http://$site/" 12345678 "$product" version.txt reserved)
  fi
fi
if [ "$windows" = 1 ]; then
  # The engine module sits beside the program, where the system looks first.
  cp "$windows_folder/citypromo.exe" "$run/$product.exe"
  cp "$windows_folder/wke.dll" "$run/"
else
  cp build/bin/citypromo "$run/$product.exe"
fi

export PROMO_ENGINE=chromium
export PROMO_TIME_SCALE=$scale
export PROMO_HOST_RULES="MAP * $site"
export PROMO_UNATTENDED=1
export PROMO_LOG_STDOUT=1
export PROMO_RUN_SECONDS=$seconds
export PROMO_SCREENSHOT=${screenshot:-$run/screenshot.png}
if [ "$windows" = 1 ]; then
  # The engine starts its browser through its one route, the pipe on fds 3 and 4; the
  # bridge takes that place and relays to the Linux Chromium.
  export PROMO_CHROMIUM=$(winepath -w "$top/${WINDOWS_BUILD_DIR:-build-win}/bin/chromium_bridge.exe" 2>/dev/null)
else
  export PROMO_MODULE_DIR=$top/build/modules
fi
# The program's records (the daily progress and diagnostic logs) stay in the run folder,
# not in the user's ~/.local/state.
export XDG_STATE_HOME=$run/state
[ -n "$region" ] && export PROMO_REGION=$region
if [ -z "${PROMO_SCREEN:-}" ]; then
  if [ -n "${DISPLAY:-}" ]; then export PROMO_SCREEN=sdl; else export PROMO_SCREEN=headless; fi
fi

echo "run folder: $run"
echo "==> running the program against $site for $seconds seconds" >&2
status=0
if [ "$windows" = 1 ]; then
  # What listens on TCP before the program starts (the site among it): nothing of the
  # run may add to it.
  # A listener belongs to the run when its process, or one it descends from, carries
  # the run's Wine prefix in its environment (Wine's processes, the bridge's helper and
  # the Chromium it starts, whose own children clear their environment).
  of_run() {
    local pid=$1
    while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
      tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
      pid=$(awk '/^PPid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    done
    return 1
  }
  listeners() {
    ss -Hltnp 2>/dev/null | awk '{print $4, $6}' | while read -r address owner; do
      for pid in $(grep -o 'pid=[0-9]*' <<<"$owner" | cut -d= -f2); do
        if of_run "$pid"; then echo "$address $owner"; fi
      done
    done | sort -u
  }
  listeners > "$run/listeners.before"
  # The C run-time ends lines with CR LF; the Linux Chromium's own chatter goes to a file.
  # Wine's own helper processes (the desktop) inherit the program's output: it goes to
  # a file, which is followed until the program ends.
  (cd "$run" && exec wine "./$product.exe" >"$run/program.out" 2>"$run/wine.log") &
  program_pid=$!
  tail -n +1 -f --pid="$program_pid" "$run/program.out" | tr -d '\r' &
  follower=$!
  (while kill -0 "$program_pid" 2>/dev/null; do listeners; sleep 0.5; done | sort -u > "$run/listeners.during") &
  sampler=$!
  wait "$program_pid" || status=$?
  wait "$follower" || true
  wait "$sampler" || true
  added=$(comm -13 "$run/listeners.before" "$run/listeners.during")
  if [ -n "$added" ]; then
    echo "demo.sh: a process of the run listened on TCP:" >&2
    echo "$added" >&2
    status=1
  fi
  # The program's end takes its browser along: the bridge, the Linux Chromium and
  # both profiles are gone within moments; anything left is named, ended, and fails the run.
  leftovers() {
    pgrep -af "chromium_helper.py|chromium_bridge.exe|wke-bridge-profile-|--user-data-dir=$WINEPREFIX/" || true
    find "$WINEPREFIX/drive_c/users" -maxdepth 5 -name 'wke-chromium-*' 2>/dev/null || true
  }
  for _ in $(seq 50); do [ -z "$(leftovers)" ] && break; sleep 0.2; done
  left=$(leftovers)
  if [ -n "$left" ]; then
    echo "demo.sh: left after the program ended:" >&2
    echo "$left" >&2
    pkill -f "chromium_helper.py|chromium_bridge.exe|wke-bridge-profile-" 2>/dev/null || true
    status=1
  fi
else
  (cd "$run" && "./$product.exe") || status=$?
fi
echo "screenshot: $PROMO_SCREENSHOT"
[ "$windows" = 1 ] || for record in "$XDG_STATE_HOME/$product/logs"/*.log; do
  [ -f "$record" ] && echo "record: $record ($(wc -l < "$record") lines)"
done
echo "site record:"
python3 - "$site" <<'PY' || true
import json, sys, urllib.request
with urllib.request.urlopen(f"http://{sys.argv[1]}/__record", timeout=5) as r:
    record = json.load(r)
def target(visit):
    return visit.get("path", "") if isinstance(visit, dict) else str(visit)
posts = [v for v in record.get("visits", []) if "/shuo/detail/" in target(v)]
bumps = record.get("bumps", [])
print(f"  post pages visited: {len(posts)}")
print(f"  bumps recorded: {len(bumps)}")
for b in bumps[:40]:
    print("   ", json.dumps(b, ensure_ascii=False))
PY
exit $status
