#!/usr/bin/env bash
# The Windows run of ./demo.sh --windows: builds the Windows package, and under Wine,
# in a Wine prefix of the run's own (in the run folder) for a user whose name holds
# Chinese characters, on an Xvfb display of its own, runs the Windows program with its
# Chromium engine against the site. Exits with the program's exit code.
#   windows-run.sh --run FOLDER --site HOST:PORT [--config FILE] [--installed]
#                  [--product NAME] [--renderer NAME] [--dpi N]
# The program's settings (PROMO_RUN_SECONDS, PROMO_TIME_SCALE, PROMO_HOST_RULES, ...)
# are the caller's, as ./demo.sh sets them; PROMO_CONFIG_PASSWORD writes config.ini
# unless --config gives one.
# Without --installed the package's zip is unpacked into the run folder and the program
# started there as <product>.exe. With --installed the installer is run silently, the
# run's config.ini put beside the installed program, and the program started from the
# Start-menu shortcut's target in its working folder, as the shell does
# (shortcut_probe). --product names the product (default CityPromo): the package is
# built with it, and config.ini says it. With PROMO_WINDOWS_PACKAGE naming a folder
# that holds a package already packed for that product (package-windows.sh --dist),
# the run takes it as it is and packs nothing. --renderer sets Wine's Direct3D renderer in the
# run's prefix (gdi: Wine makes no Direct3D device, and the program draws the page with
# its GDI back-end, the one whose pixels Wine 8 shows in a child window on Xvfb); --dpi
# sets the prefix's display density (LogPixels) before the program starts. The run's
# display is said on a line "display: :N", for tools that act on the window.
# The engine's browser is the test bridge (tools/wine_chromium_bridge), which starts
# the Linux Chromium; it is a tool of the run, never part of the package. Whatever of
# the browser is still there some seconds after the program ended is ended (by process
# id, only the run's own) and named in <run>/ended-by-the-run.txt.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/windows-run-processes.sh

run="" site="" config="" installed=0 product=CityPromo renderer="" dpi=""
while [ $# -gt 0 ]; do
  case "$1" in
    --run) run=$2; shift 2 ;;
    --site) site=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --installed) installed=1; shift ;;
    --product) product=$2; shift 2 ;;
    --renderer) renderer=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    *) echo "windows-run: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$run" ] && [ -n "$site" ] || { echo "windows-run: --run and --site are needed" >&2; exit 2; }
[[ -z "$dpi" || "$dpi" =~ ^[1-9][0-9]{1,2}$ ]] || { echo "windows-run: --dpi takes dots per inch, e.g. 144" >&2; exit 2; }
run=$(cd "$run" && pwd)
# The session's prefix is named relative to the tree (scripts/wine-session.sh).
case "$run" in "$top"/*) ;; *) echo "windows-run: the run folder must lie in $top" >&2; exit 2 ;; esac
build=${WINDOWS_BUILD_DIR:-build-win}

package=${PROMO_WINDOWS_PACKAGE:-}
if [ -z "$package" ]; then
  echo "==> building the Windows package ($product)" >&2
  package=$top/dist
  PROMO_PRODUCT_NAME=$product scripts/package-windows.sh --build "$build" --dist "$package" >/dev/null
fi
for file in citypromo-windows.zip citypromo-windows-setup.exe; do
  [ -f "$package/$file" ] || { echo "windows-run: no $file in $package" >&2; exit 1; }
done
# The bridge to the Linux Chromium and the shell's start of a link are tools of the
# run, not of the package.
cmake --build "$build" --target chromium_bridge win64_programs shortcut_probe >/dev/null

# A Chinese Windows (locale zh-CN, ANSI code page 936), as the program's users have:
# Wine takes it from the Linux locale, made here from glibc's definitions when the
# system has none of that name.
locales=$top/$build/locale
if [ ! -d "$locales/zh_CN.UTF-8" ]; then
  mkdir -p "$locales"
  localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null ||
    { echo "windows-run: the locale zh_CN.UTF-8 cannot be made (Debian's package locales has its definitions)" >&2; exit 1; }
fi
# (This shell itself cannot take it, having started without LOCPATH: its warning is
# left out.)
{ export LOCPATH=$locales LC_ALL=zh_CN.UTF-8; } 2>/dev/null
# A user whose name holds Chinese characters: every per-user folder (%APPDATA%,
# %LOCALAPPDATA%, %TEMP%, the install folder) is a Chinese path. Wine names the
# prefix's user after $USER when it makes the prefix.
export USER=张三
source scripts/wine-session.sh
ended=$run/ended-by-the-run.txt
program_pid=""
finish() {
  # The browser's parts and profiles the program left: named, and ended by process id.
  local left
  left=$(windows_run_browser_processes "$WINEPREFIX")
  if [ -n "$left" ]; then
    echo "$left" >> "$ended"
    kill $(cut -d' ' -f1 <<<"$left") 2>/dev/null || true
  fi
  left=$(windows_run_profiles "$WINEPREFIX")
  if [ -n "$left" ]; then
    echo "$left" >> "$ended"
    while read -r folder; do rm -rf "$folder"; done <<<"$left"
  fi
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  wine_session_end
  return 0
}
trap finish EXIT
echo "==> a Wine prefix of the run's own for the user $USER" >&2
wine_session_start "${run#$top/}"
echo "wine prefix: $WINEPREFIX"
echo "display: $DISPLAY"
: > "$ended"
if [ -n "$renderer" ]; then
  wine reg add 'HKCU\Software\Wine\Direct3D' /v renderer /d "$renderer" /f >/dev/null 2>&1
fi
if [ -n "$dpi" ]; then
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi

winpath() { winepath -w "$1" 2>/dev/null; }
# The user's folders (%LOCALAPPDATA%, %APPDATA%) as Wine makes them.
local_data=$WINEPREFIX/drive_c/users/$USER/AppData/Local
roaming=$WINEPREFIX/drive_c/users/$USER/AppData/Roaming

if [ "$installed" = 1 ]; then
  echo "==> installing (citypromo-windows-setup.exe /S)" >&2
  wine "$package/citypromo-windows-setup.exe" /S
  folder=$local_data/Programs/$product
  link_file="$roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
  [ -f "$folder/$product.exe" ] || { echo "windows-run: nothing installed in $folder" >&2; exit 1; }
  [ -f "$link_file" ] || { echo "windows-run: no Start-menu shortcut $link_file" >&2; exit 1; }
  link=$(winpath "$link_file")
  writer=$folder/config_writer.exe
else
  (cd "$run" && unzip -q "$package/citypromo-windows.zip")
  folder=$run
  # The engine module sits beside the program, where the system looks first.
  cp "$run/citypromo-windows/citypromo.exe" "$folder/$product.exe"
  cp "$run/citypromo-windows/wke.dll" "$folder/"
  writer=$run/citypromo-windows/config_writer.exe
fi
echo "program: $(winpath "$folder/$product.exe")"

# config.ini where a user puts it: beside the program.
if [ -n "$config" ]; then
  cp "$config" "$folder/config.ini"
else
  (cd "$folder" && wine "$writer" "http://$site/" 12345678 "$product" version.txt reserved)
fi

# The engine starts its browser through its one route, the pipe on fds 3 and 4; the
# bridge takes that place and relays to the Linux Chromium. It is 64-bit, as Edge and
# Chrome are on 64-bit Windows (bin64/), or 32-bit in a 32-bit prefix (bin/).
bridge_folder=bin64
[ "$WINEARCH" = win32 ] && bridge_folder=bin
export PROMO_CHROMIUM=$(winpath "$top/$build/$bridge_folder/chromium_bridge.exe")

seconds=${PROMO_RUN_SECONDS:-60}
echo "==> running the program against $site for $seconds seconds" >&2
# The C run-time ends lines with CR LF; Wine's and the Linux Chromium's own messages
# go to wine.log. Wine's own helper processes (the desktop) inherit the program's
# output: it goes to a file, which is followed until the program ends.
: > "$run/program.out"
if [ "$installed" = 1 ]; then
  # Waits for the program's end as long as the run lasts, and some more for the
  # start and the orderly end.
  (exec wine "$top/$build/bin/shortcut_probe.exe" "$link" "$(awk -v s="$seconds" 'BEGIN {print int(s) + 120}')" \
     >"$run/program.out" 2>"$run/wine.log") &
else
  (cd "$folder" && exec wine "./$product.exe" >"$run/program.out" 2>"$run/wine.log") &
fi
program_pid=$!
tail -n +1 -f --pid="$program_pid" "$run/program.out" | tr -d '\r' &
follower=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
wait "$follower" || true
if [ "$installed" = 1 ]; then
  # The probe's own lines: what the link starts, and the program's exit code.
  [ "$(sed -n 's/^exit=//p' "$run/program.out" | tr -d '\r')" = 0 ] || status=1
fi

# The program's end takes its browser along: within moments nothing of it is left.
for _ in $(seq 50); do
  [ -z "$(windows_run_browser_processes "$WINEPREFIX")$(windows_run_profiles "$WINEPREFIX")" ] && break
  sleep 0.2
done
records=$local_data/$product/logs
for record in "$records"/*.log; do
  [ -f "$record" ] && echo "record: $record ($(wc -l < "$record") lines)"
done
[ -n "${PROMO_SCREENSHOT:-}" ] && echo "screenshot: $PROMO_SCREENSHOT"
exit $status
