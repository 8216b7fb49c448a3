#!/usr/bin/env bash
# The Windows program's main job under Wine, as a user starts it with ./demo.sh
# --windows: the package's program and engine, Chromium behind the test bridge, the
# demo site. Fails unless the run ended in order (demo.sh's own checks: no TCP
# listener of the run, no browser or profile left) and the site saw post pages and
# bumps.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
./demo.sh --windows --seconds "${PROMO_MAIN_JOB_SECONDS:-45}" --region 1 >"$out" 2>&1 || status=$?
visited=$(sed -n 's/^  post pages visited: \([0-9]*\)$/\1/p' "$out")
bumps=$(sed -n 's/^  bumps recorded: \([0-9]*\)$/\1/p' "$out")
if [ "$status" -ne 0 ] || [ "${visited:-0}" -eq 0 ] || [ "${bumps:-0}" -eq 0 ]; then
  cat "$out" >&2
  run=$(sed -n 's/^run folder: //p' "$out")
  [ -n "$run" ] && [ -f "$run/wine.log" ] && { echo "--- wine.log (last lines)" >&2; tail -n 40 "$run/wine.log" >&2; }
  echo "wine main job: FAILED (exit $status, post pages $visited, bumps $bumps)" >&2
  exit 1
fi
echo "wine main job: passed (post pages $visited, bumps $bumps)" >&2
