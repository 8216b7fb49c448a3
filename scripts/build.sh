#!/usr/bin/env bash
# Configures and builds the 32-bit tree in ./build (or $BUILD_DIR); with $BUILD_TARGET
# only that target and what it needs (./demo.sh builds demo_parts). Configuring runs
# every time: it is quick, and it notices layers and files added since the last build.
# It says what it does on standard error: a line per stage, and the build's progress
# on one line on a terminal (elsewhere, a line every tenth of the way); compiler
# messages come through as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
echo "==> configuring $build" >&2
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
[ -n "${BUILD_TARGET:-}" ] && targets=(--target "$BUILD_TARGET")
echo "==> building $build${BUILD_TARGET:+ ($BUILD_TARGET)} ($(nproc) jobs)" >&2
terminal=0
[ -t 2 ] && terminal=1
set +e
NINJA_STATUS="[%f/%t] " cmake --build "$build" -j"$(nproc)" "${targets[@]}" 2>&1 | awk -v terminal="$terminal" '
  /^\[[0-9]+\/[0-9]+\] / {
    split(substr($1, 2, length($1) - 2), n, "/")
    if (terminal) { printf "\r\033[K%s", substr($0, 1, 100) > "/dev/stderr"; shown = 1; next }
    step = n[2] > 0 ? int(n[1] * 10 / n[2]) : 10
    if (step > last) { last = step; printf "build: %d%% (%d of %d steps)\n", step * 10, n[1], n[2] > "/dev/stderr" }
    next
  }
  /^ninja: no work to do/ { print "build: up to date" > "/dev/stderr"; next }
  { if (shown) { printf "\n" > "/dev/stderr"; shown = 0 } print > "/dev/stderr" }
  END { if (shown) printf "\n" > "/dev/stderr" }'
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] || { echo "==> build failed" >&2; exit "$status"; }
echo "==> built $build" >&2
