#!/usr/bin/env bash
# The bridge's overhead: a script evaluation's round trip from a Windows program under
# Wine through the bridge, and from a Linux program over the Linux pipe, to the same
# Chromium, one after the other in one run. Needs the Windows build (build-win).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${WINDOWS_BUILD_DIR:-build-win}
count=${1:-500}
chromium=/usr/lib/chromium/chromium-headless-shell
[ -x "$chromium" ] || chromium=/usr/bin/chromium
cmake --build "$build" --target chromium_bridge round_trip >/dev/null
source scripts/wine-session.sh
trap wine_session_end EXIT
wine_session_start "$build"
python3 tools/wine_chromium_bridge/round_trip_linux.py "$chromium" "$count"
wine "$build/bin/round_trip.exe" "$(winepath -w "$build/bin/chromium_bridge.exe")" "$count" 2>/dev/null | tr -d '\r'
