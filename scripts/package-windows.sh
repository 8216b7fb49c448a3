#!/usr/bin/env bash
# Builds the 32-bit Windows program with mingw-w64 (./build-win, or $WINDOWS_BUILD_DIR)
# and packs dist/citypromo-windows.zip: the program, the Chromium engine module, the
# configuration writer and a short text for Windows users. Prints the zip's path.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD_DIR:-build-win}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target citypromo wke_chromium config_writer >/dev/null

stage=$build/package/citypromo-windows
rm -rf "$stage"
mkdir -p "$stage" dist
cp "$build/bin/citypromo.exe" "$build/bin/config_writer.exe" "$build/modules/chromium/wke.dll" "$stage/"
# Debug information stays in the build; the package carries the program alone.
i686-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll
# Nothing of the build machine's folders may reach a user's machine.
if grep -l -a -F "$PWD" "$stage"/*.exe "$stage"/*.dll; then
  echo "package-windows.sh: the files above name the build folder $PWD" >&2
  exit 1
fi
# Windows users read text with CR LF line ends.
sed 's/$/\r/' tools/windows_package/README-Windows.txt > "$stage/README-Windows.txt"
rm -f dist/citypromo-windows.zip
(cd "$stage/.." && zip -qr -X "$OLDPWD/dist/citypromo-windows.zip" citypromo-windows)
echo "dist/citypromo-windows.zip"
