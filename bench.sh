#!/usr/bin/env bash
# Every figure in one benchmark run: installs what is missing (Debian packages, and
# Playwright for node into the build folder), builds, and runs build/bin/promo_bench,
# which also writes the figures to build/bench/figures.json, one number per name.
# Arguments go to the benchmark program, e.g. ./bench.sh --benchmark_filter=Paint
set -euo pipefail
cd "$(dirname "$0")"
build=${BUILD_DIR:-build}

./scripts/install-deps.sh
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "==> installing nodejs and npm" >&2
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
./scripts/build.sh

# Playwright, the comparison for the round trip, start-up, memory and screencast,
# lives beside the build and is never committed.
playwright="$build/playwright"
if [ ! -d "$playwright/node_modules/playwright-core" ]; then
  echo "==> installing Playwright into $playwright (npm)" >&2
  mkdir -p "$playwright"
  cp bench/package.json "$playwright/"
  npm install --prefix "$playwright" --no-audit --no-fund --loglevel=error >/dev/null
fi
export PLAYWRIGHT_CORE
PLAYWRIGHT_CORE="$(cd "$playwright/node_modules/playwright-core" && pwd)"

echo "==> running the benchmarks" >&2
echo "promo_bench on $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$build/bin/promo_bench" --figures_out="$build/bench/figures.json" "$@" || status=$?
# The machine may be shared: its load at the end belongs to the figures too.
echo "load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
