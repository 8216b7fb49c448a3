#!/usr/bin/env bash
# Builds the 32-bit Windows tree (./build-win, or $WINDOWS_BUILD_DIR) with mingw-w64 and
# runs its tests under Wine: on a display of its own (Xvfb), in a Wine prefix inside
# the build folder, with one wineserver kept for the whole pass and ended after it.
# --build-only builds and runs nothing; --no-build runs the tests of the build that is
# there. After the tests, the program is packed once, and that package runs the
# program's main job (scripts/wine-main-job.sh) and a person's login at its window
# (tools/demo_site/wine_person_tests.py).
set -euo pipefail
step=${1:-all}
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD_DIR:-build-win}
if [ "$step" != --no-build ]; then
  # The tests' product and company are the build's defaults, whatever a package of
  # other names left in the cache (scripts/package-windows.sh).
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -UPROMO_PRODUCT_NAME -UPROMO_COMPANY_NAME >/dev/null
  cmake --build "$build" -j"$(nproc)"
fi
[ "$step" = --build-only ] && exit 0

source scripts/wine-session.sh
trap wine_session_end EXIT
wine_session_start "$build"
(cd "$build" && ctest --output-on-failure --timeout 600 -j2)
wine_session_end
trap - EXIT
# The main job of the Windows program with Chromium, as ./demo.sh --windows runs it
# (a session of its own).
product=推广助手
echo "==> packing the Windows program ($product)" >&2
export PROMO_WINDOWS_PACKAGE=$PWD/$build/wine-package
PROMO_PRODUCT_NAME=$product scripts/package-windows.sh --build "$build" --dist "$PROMO_WINDOWS_PACKAGE" >/dev/null
echo "==> the Windows program's main job under Wine (./demo.sh --windows)" >&2
status=0
WINDOWS_BUILD_DIR=$build ./scripts/wine-main-job.sh || status=1
# A person at the Windows program: the login page seen at the display's density, typed
# into through real X input (a run of its own, as ./demo.sh --windows makes it), at
# 96 and at 144 DPI.
for dpi in 96 144; do
  echo "==> a person at the Windows program under Wine at $dpi DPI (tools/demo_site/wine_person_tests.py)" >&2
  python3 tools/demo_site/wine_person_tests.py --build "$build" --product "$product" --dpi "$dpi" || status=1
done
exit $status
