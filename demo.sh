#!/usr/bin/env bash
# Runs the main job on a local demo community site: installs what is missing, builds,
# starts the site on a free loopback port, writes a demo config.ini into a fresh run
# folder, and runs the real program with the Chromium engine against the site,
# unattended, at a scaled clock, with the progress log copied to standard output.
# With --windows it builds the Windows package and runs the Windows program from it
# under Wine (scripts/windows-run.sh), with the same options and the same output;
# --installed runs it from where its installer puts it, --product names the product.
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)

usage() {
  cat <<'TXT'
usage: ./demo.sh [--site HOST:PORT] [--seconds N] [--region N] [--time-scale F]
                 [--screenshot PATH] [--config FILE]
                 [--windows [--installed] [--product NAME]]
  --site HOST:PORT   use an already running community site instead of the built-in one
  --seconds N        length of the run in real seconds (default 60)
  --region N         the region item to select, 1-based (default: a random one)
  --time-scale F     program-time scale factor (default 0.05: a 10 s wait takes 0.5 s)
  --screenshot PATH  where the final screenshot goes (default: the run folder)
  --config FILE      a given config.ini, used as it is (PROMO_CONFIG_PASSWORD must fit it)
  --windows          run the Windows program (dist/citypromo-windows.zip) under Wine
  --installed        with --windows: install it (the package's installer, silently) and
                     start it from its Start-menu shortcut
  --product NAME     with --windows: the product's name (default CityPromo): the
                     program is <NAME>.exe and config.ini says NAME
TXT
}

site="" seconds=60 region="" scale=0.05 screenshot="" config="" windows=0 windows_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --site) site=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --region) region=$2; shift 2 ;;
    --time-scale) scale=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --windows) windows=1; shift ;;
    --installed) windows_options+=(--installed); shift ;;
    --product) windows_options+=(--product "$2"); shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "demo.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done
[[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] || { echo "demo.sh: --seconds takes a number" >&2; exit 2; }
[[ "$scale" =~ ^[0-9]*[.]?[0-9]+$ ]] || { echo "demo.sh: --time-scale takes a number" >&2; exit 2; }
[ -z "$region" ] || [[ "$region" =~ ^[0-9]+$ ]] || { echo "demo.sh: --region takes a whole number" >&2; exit 2; }
[ "$windows" = 1 ] || [ ${#windows_options[@]} -eq 0 ] || { echo "demo.sh: --installed and --product go with --windows" >&2; exit 2; }

./scripts/install-deps.sh
[ "$windows" = 1 ] || BUILD_TARGET=demo_parts ./scripts/build.sh >/dev/null

run=$(mktemp -d "$top/run/demo.XXXXXX" 2>/dev/null || { mkdir -p "$top/run"; mktemp -d "$top/run/demo.XXXXXX"; })
site_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  return 0
}
trap cleanup EXIT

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

# The demo's config.ini is written with a password of the run's own.
[ -n "$config" ] || export PROMO_CONFIG_PASSWORD=${PROMO_CONFIG_PASSWORD:-$(python3 -c 'import secrets; print(secrets.token_hex(12))')}
# The program's settings, the same on both targets.
export PROMO_ENGINE=chromium
export PROMO_TIME_SCALE=$scale
export PROMO_HOST_RULES="MAP * $site"
export PROMO_UNATTENDED=1
export PROMO_LOG_STDOUT=1
export PROMO_RUN_SECONDS=$seconds
export PROMO_SCREENSHOT=${screenshot:-$run/screenshot.png}
[ -n "$region" ] && export PROMO_REGION=$region
status=0
echo "run folder: $run"
if [ "$windows" = 1 ]; then
  options=(--run "$run" --site "$site" "${windows_options[@]}")
  [ -n "$config" ] && options+=(--config "$config")
  ./scripts/windows-run.sh "${options[@]}" || status=$?
else
  product=CityPromo
  if [ -n "$config" ]; then
    cp "$config" "$run/config.ini"
  else
    (cd "$run" && "$top/build/bin/config_writer" "http://$site/" 12345678 "$product" version.txt reserved)
  fi
  cp build/bin/citypromo "$run/$product.exe"
  export PROMO_MODULE_DIR=$top/build/modules
  # The program's records (the daily progress and diagnostic logs) stay in the run
  # folder, not in the user's ~/.local/state.
  export XDG_STATE_HOME=$run/state
  if [ -z "${PROMO_SCREEN:-}" ]; then
    if [ -n "${DISPLAY:-}" ]; then export PROMO_SCREEN=sdl; else export PROMO_SCREEN=headless; fi
  fi
  echo "==> running the program against $site for $seconds seconds" >&2
  (cd "$run" && "./$product.exe") || status=$?
  echo "screenshot: $PROMO_SCREENSHOT"
  for record in "$XDG_STATE_HOME/$product/logs"/*.log; do
    [ -f "$record" ] && echo "record: $record ($(wc -l < "$record") lines)"
  done
fi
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
