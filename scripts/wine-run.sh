#!/usr/bin/env bash
# Runs a Windows program of the build under Wine: CTest's emulator for build-win and
# the runner of the Windows tests. The prefix, display and wineserver are the caller's
# (scripts/wine-tests.sh sets them up); without a prefix it uses build-win/wineprefix-win64.
# --again-if-wine-crashes first: a test program that may simply be run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEARCH=${WINEARCH:-${PROMO_WINE_ARCH:-win64}}
export WINEPREFIX=${WINEPREFIX:-$here/build-win/wineprefix-$WINEARCH}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
export WINEDEBUG=${WINEDEBUG:--all}
[ "${1:-}" = --again-if-wine-crashes ] || exec wine "$@"
shift
# A fault of the program ends it with its exception code (a page fault: 5). An end by
# a signal is Wine's own Unix side crashing: seen once as a test program ended, after
# every test had passed. Such a program is run once more, and that is said.
status=0
wine "$@" || status=$?
case $status in
  134 | 135 | 139)
    echo "wine-run.sh: Wine itself ended by signal $((status - 128)) running $1; once more" >&2
    status=0
    wine "$@" || status=$?
    ;;
esac
exit $status
