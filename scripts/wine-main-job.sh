#!/usr/bin/env bash
# The Windows program's main job under Wine, as a user starts it with ./demo.sh
# --windows (scripts/windows-run.sh): Chromium behind the test bridge, the demo site.
# Two routes of one package (packed here once, unless PROMO_WINDOWS_PACKAGE names one
# packed for the product), each in a Wine prefix of its own for a user with a Chinese
# name: the installed program of a product with a Chinese name, started from its
# Start-menu shortcut (./demo.sh --windows --installed --product 推广助手), and the
# operators' zip (./demo.sh --windows --product 推广助手).
# A route fails unless the run ended in order with exit 0, the site saw post pages and
# bumps, no process of the run listened on TCP while it ran, and nothing of the
# browser (a bridge, a Chromium, a profile) was left for the run to end after the
# program; the installed route also unless the program started was the installed one.
#   wine-main-job.sh [--installed-only | --zip-only]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source scripts/windows-run-processes.sh
product=推广助手
routes=(installed zip)
case "${1:-}" in
  --installed-only) routes=(installed) ;;
  --zip-only) routes=(zip) ;;
  "") ;;
  *) echo "wine-main-job: unknown option $1" >&2; exit 2 ;;
esac

build=${WINDOWS_BUILD_DIR:-build-win}
if [ -z "${PROMO_WINDOWS_PACKAGE:-}" ]; then
  echo "==> packing the Windows program for the runs ($product)" >&2
  export PROMO_WINDOWS_PACKAGE=$top/$build/wine-package
  PROMO_PRODUCT_NAME=$product scripts/package-windows.sh --build "$build" --dist "$PROMO_WINDOWS_PACKAGE" >/dev/null
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0
for route in "${routes[@]}"; do
  options=(--windows --seconds "${PROMO_MAIN_JOB_SECONDS:-45}" --region 1 --product "$product")
  [ "$route" = installed ] && options+=(--installed)
  : > "$out"
  ./demo.sh "${options[@]}" >"$out" 2>&1 &
  demo=$!
  # Once the run has its prefix, whatever of it listens on TCP is noted until it ends.
  : > "$out.listeners"
  prefix=""
  while kill -0 "$demo" 2>/dev/null; do
    [ -n "$prefix" ] || prefix=$(sed -n 's/^wine prefix: //p' "$out" | head -n 1)
    [ -n "$prefix" ] && windows_run_listeners "$prefix" >> "$out.listeners"
    sleep 0.5
  done
  status=0
  wait "$demo" || status=$?
  run=$(sed -n 's/^run folder: //p' "$out" | head -n 1)
  visited=$(sed -n 's/^  post pages visited: \([0-9]*\)$/\1/p' "$out")
  bumps=$(sed -n 's/^  bumps recorded: \([0-9]*\)$/\1/p' "$out")
  problems=()
  [ "$status" -eq 0 ] || problems+=("exit $status")
  [ "${visited:-0}" -gt 0 ] || problems+=("no post page visited")
  [ "${bumps:-0}" -gt 0 ] || problems+=("no bump")
  listened=$(sort -u "$out.listeners")
  rm -f "$out.listeners"
  [ -z "$listened" ] || problems+=("a process of the run listened on TCP: $listened")
  if [ -z "$run" ] || [ ! -f "$run/ended-by-the-run.txt" ]; then
    problems+=("the run did not say what it ended")
  elif [ -s "$run/ended-by-the-run.txt" ]; then
    problems+=("left after the program ended: $(cat "$run/ended-by-the-run.txt")")
  fi
  image=""
  if [ "$route" = installed ]; then
    # The image the Start-menu shortcut started: the installed program, in the
    # per-user programs folder of a user whose name is not ASCII.
    image=$(sed -n 's/^image=//p' "$out" | tr -d '\r' | head -n 1)
    pattern="^[A-Z]:\\\\users\\\\[^\\\\]*[^ -~][^\\\\]*\\\\AppData\\\\Local\\\\Programs\\\\$product\\\\$product\\.exe\$"
    grep -qP "$pattern" <<<"$image" || problems+=("the program started was '$image'")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    cat "$out" >&2
    [ -n "$run" ] && [ -f "$run/wine.log" ] && { echo "--- wine.log (last lines)" >&2; tail -n 40 "$run/wine.log" >&2; }
    printf 'wine main job (%s): FAILED: %s\n' "$route" "$(IFS=';'; echo "${problems[*]}")" >&2
    failed=1
  else
    echo "wine main job ($route): passed (post pages $visited, bumps $bumps${image:+, started $image})" >&2
  fi
done
exit $failed
