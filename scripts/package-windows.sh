#!/usr/bin/env bash
# Builds the 32-bit Windows program with mingw-w64 (./build-win, or $WINDOWS_BUILD_DIR)
# and packs dist/citypromo-windows.zip and the installer dist/citypromo-windows-setup.exe
# (scripts/pack-windows.sh, which also reads the settings for a config.ini to install
# and for signing). Prints their paths.
#   PROMO_PRODUCT_NAME, PROMO_COMPANY_NAME   the vendor's product and company names,
#       handed to the build (default: the demo's, CityPromo); the program is installed
#       as <product>.exe, the name config.ini's product name must match
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD_DIR:-build-win}
# The names are this call's: a name not given goes back to the build's default, not
# to what an earlier call gave.
names=()
for name in PROMO_PRODUCT_NAME PROMO_COMPANY_NAME; do
  if [ -n "${!name:-}" ]; then names+=("-D$name=${!name}"); else names+=("-U$name"); fi
done
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${names[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target citypromo wke_chromium config_writer >/dev/null
exec scripts/pack-windows.sh "$build" dist
