#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit program and runs every test with CTest;
# then builds the 32-bit Windows program with mingw-w64 and runs its tests under Wine
# (PROMO_SKIP_WINDOWS=1 leaves that pass out); then builds once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit tests again
# (PROMO_SKIP_SANITIZE=1 leaves that pass out).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
# The programs the tests start keep their records in the build folder, not in ~/.local/state.
export XDG_STATE_HOME=$PWD/build/test-state
echo "==> first pass: every test (ctest in build/)" >&2
(cd build && ctest --output-on-failure --timeout 600 -j2)
if [ "${PROMO_SKIP_WINDOWS:-0}" != 1 ]; then
  echo "==> Windows pass: the mingw-w64 build and its tests under Wine (build-win/)" >&2
  ./scripts/wine-tests.sh
fi
if [ "${PROMO_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "==> sanitizer pass: the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)" >&2
  ./scripts/sanitize.sh
fi
echo "==> all tests passed" >&2
