#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: CTest's emulator for build-win and
# the runner of the Windows tests. The prefix, display and wineserver are the caller's
# (scripts/wine-tests.sh sets them up); without a prefix it uses build-win/wineprefix-win64.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEARCH=${WINEARCH:-${PROMO_WINE_ARCH:-win64}}
export WINEPREFIX=${WINEPREFIX:-$here/build-win/wineprefix-$WINEARCH}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$@"
