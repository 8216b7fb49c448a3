#!/usr/bin/env bash
# Builds the 32-bit Windows program with mingw-w64 and packs it into DIST (default
# dist/): citypromo-windows.zip and the installer citypromo-windows-setup.exe (NSIS,
# tools/windows_package/installer.nsi). Prints the two paths.
#   package-windows.sh [--build BUILD] [--dist DIST] [--no-build]
# BUILD is ./build-win (or $WINDOWS_BUILD_DIR). --no-build packs the build as it
# stands, with the names it was built with.
#   PROMO_PRODUCT_NAME, PROMO_COMPANY_NAME   the vendor's product and company names,
#       handed to the build (default: the demo's, CityPromo); the program is installed
#       as <product>.exe, the name config.ini's product name must match
#   PROMO_CONFIG_INI   a config.ini that the installer puts beside the program
#   PROMO_HELP_LINK    the vendor's help page that the uninstall entry names (default:
#       the installed readme)
# Every executable, the installer and its uninstaller are signed when PROMO_SIGN_CERT
# is given (scripts/sign-windows.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${WINDOWS_BUILD_DIR:-build-win} dist=$top/dist compile=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --dist) dist=$2; shift 2 ;;
    --no-build) compile=0; shift ;;
    *) echo "package-windows: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ "$compile" = 1 ]; then
  # The names are this call's: a name not given goes back to the build's default, not
  # to what an earlier call gave.
  names=()
  for name in PROMO_PRODUCT_NAME PROMO_COMPANY_NAME; do
    if [ -n "${!name:-}" ]; then names+=("-D$name=${!name}"); else names+=("-U$name"); fi
  done
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${names[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target citypromo wke_chromium config_writer >/dev/null
fi
build=$(cd "$build" && pwd)
mkdir -p "$dist"
dist=$(cd "$dist" && pwd)

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
product=$(cached PROMO_PRODUCT_NAME)
company=$(cached PROMO_COMPANY_NAME)
version=$(cached CMAKE_PROJECT_VERSION)
# The name becomes a file and folder name and is removed again by the uninstaller.
if [ -z "$product" ] || [[ "$product" =~ [\\/:*?\"\<\>|-] ]] || [ "$product" = . ] || [ "$product" = .. ]; then
  echo "package-windows: the product name '$product' cannot name a program file" >&2
  exit 1
fi
export PROMO_PRODUCT_NAME=$product
if [ -n "${PROMO_HELP_LINK:-}" ] && ! [[ "$PROMO_HELP_LINK" =~ ^https?://[^\"\$[:space:]]+$ ]]; then
  echo "package-windows: PROMO_HELP_LINK takes a web address (http:// or https://)" >&2
  exit 1
fi

stage=$build/package/citypromo-windows
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/bin/citypromo.exe" "$build/bin/config_writer.exe" "$build/modules/chromium/wke.dll" "$stage/"
# Debug information stays in the build; the package carries the program alone.
i686-w64-mingw32-strip "$stage"/*.exe "$stage"/*.dll
# Nothing of the build machine's folders may reach a user's machine.
if grep -l -a -F "$top" "$stage"/*.exe "$stage"/*.dll; then
  echo "package-windows: the files above name the build folder $top" >&2
  exit 1
fi
"$top/scripts/sign-windows.sh" "$stage"/*.exe "$stage"/*.dll
# The readme names the product. Notepad reads it as UTF-8 by its byte-order mark;
# Windows lines end in CR LF.
{
  printf '\xef\xbb\xbf'
  sed -e "s|@PRODUCT@|${product//&/\\&}|g" -e 's/$/\r/' "$top/tools/windows_package/README-Windows.txt"
} > "$stage/README-Windows.txt"

rm -f "$dist/citypromo-windows.zip"
(cd "$stage/.." && zip -qr -X "$dist/citypromo-windows.zip" citypromo-windows)

nsis=$build/package/nsis
rm -rf "$nsis"
mkdir -p "$nsis"
{
  printf '\xef\xbb\xbf'
  echo "!define PRODUCT \"$product\""
  echo "!define COMPANY \"$company\""
  echo "!define VERSION \"$version\""
  echo "!define VERSION_QUAD \"$version.0\""
  echo "!define STAGE \"$stage\""
  echo "!define ICON \"$build/resources/program.ico\""
  echo "!define OUTFILE \"$dist/citypromo-windows-setup.exe\""
  if [ -n "${PROMO_CONFIG_INI:-}" ]; then echo "!define CONFIG_INI \"$(cd "$(dirname "$PROMO_CONFIG_INI")" && pwd)/$(basename "$PROMO_CONFIG_INI")\""; fi
  if [ -n "${PROMO_HELP_LINK:-}" ]; then echo "!define HELP_LINK \"$PROMO_HELP_LINK\""; fi
  if [ -n "${PROMO_SIGN_CERT:-}" ]; then echo "!define SIGN \"$top/scripts/sign-windows.sh\""; fi
} > "$nsis/package.nsh"
cp "$top/tools/windows_package/installer.nsi" "$nsis/"
rm -f "$dist/citypromo-windows-setup.exe"
makensis -V2 -NOCD "-X!addincludedir $nsis" "$nsis/installer.nsi" >&2
echo "$dist/citypromo-windows.zip"
echo "$dist/citypromo-windows-setup.exe"
