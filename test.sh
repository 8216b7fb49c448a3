#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit program and runs every test with CTest;
# then builds the 32-bit Windows program with mingw-w64 and runs its tests under Wine
# (PROMO_SKIP_WINDOWS=1 leaves that pass out); then builds once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit tests again
# (PROMO_SKIP_SANITIZE=1 leaves that pass out).
#
# The tests mostly wait (on windows, Chromium, Wine); the next pass's build runs beside
# them at the lowest priority, so it takes only the processor time they leave.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/background_build.sh
trap background_build_stop EXIT
./scripts/install-deps.sh
./scripts/build.sh
windows=0 sanitize=0
[ "${PROMO_SKIP_WINDOWS:-0}" != 1 ] && windows=1
[ "${PROMO_SKIP_SANITIZE:-0}" != 1 ] && sanitize=1

# The programs the tests start keep their records in the build folder, not in ~/.local/state.
export XDG_STATE_HOME=$PWD/build/test-state
[ "$windows" = 1 ] && background_build_start windows ./scripts/wine-tests.sh --build-only
echo "==> first pass: every test (ctest in build/)" >&2
(cd build && ctest --output-on-failure --timeout 600 -j2)
if [ "$windows" = 1 ]; then
  background_build_wait windows
  [ "$sanitize" = 1 ] && background_build_start sanitizer ./scripts/sanitize.sh --build-only
  echo "==> Windows pass: the mingw-w64 build's tests under Wine (build-win/)" >&2
  ./scripts/wine-tests.sh --no-build
fi
if [ "$sanitize" = 1 ]; then
  if [ "$windows" = 1 ]; then background_build_wait sanitizer; else ./scripts/sanitize.sh --build-only; fi
  echo "==> sanitizer pass: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)" >&2
  ./scripts/sanitize.sh --no-build
fi
echo "==> all tests passed" >&2
