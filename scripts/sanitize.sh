#!/usr/bin/env bash
# Builds the 32-bit tree once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (in ./build-asan, or $SANITIZE_BUILD_DIR) and runs the unit tests in it. Tests that
# drive a real Chromium or the whole program against the demo site are left to the
# plain run: the sanitizers do not reach into Chromium, and they would only double
# the time. --build-only builds and runs nothing; --no-build runs the tests of the
# build that is there.
set -euo pipefail
step=${1:-all}
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD_DIR:-build-asan}
# -O1 and line tables only: the second build is mostly compile time, and stack traces
# need no more than file and line.
if [ "$step" != --no-build ]; then
  BUILD_DIR="$build" ./scripts/build.sh -DPROMO_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
fi
[ "$step" = --build-only ] && exit 0
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
cd "$build"
ctest --output-on-failure --timeout 600 -j2 -E '^chromium\.' -LE chromium
