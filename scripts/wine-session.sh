# Sourced by the scripts that run Windows programs under Wine: wine_session_start
# starts an Xvfb display of its own, one wineserver for the prefix inside the Windows
# build folder and the virtual desktop that holds every window (so no window manager
# is needed); wine_session_end ends them.
#
# The prefix is 64-bit, as the Windows of our users is: the 32-bit program runs in it
# as on 64-bit Windows (WoW64), beside 64-bit programs (the stand-in browser and the
# bridge of bin64/). PROMO_WINE_ARCH=win32 keeps a 32-bit prefix for a comparison run.
wine_session_start() {
  local build=$1
  local arch=${PROMO_WINE_ARCH:-win64}
  case "$arch" in
    win64 | win32) ;;
    *) echo "PROMO_WINE_ARCH is win64 or win32, not $arch" >&2; return 1 ;;
  esac
  export WINEARCH=$arch
  export WINEPREFIX=$PWD/$build/wineprefix-$arch WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  local n
  WINE_SESSION_DISPLAY=""
  for n in $(seq 160 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then WINE_SESSION_DISPLAY=":$n"; break; fi
  done
  [ -n "$WINE_SESSION_DISPLAY" ] || { echo "no free display for Xvfb" >&2; return 1; }
  # -noreset: a client that connects while the last one leaves is not refused.
  Xvfb "$WINE_SESSION_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  WINE_SESSION_XVFB=$!
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${WINE_SESSION_DISPLAY#:}" ] && break; sleep 0.1; done
  export DISPLAY=$WINE_SESSION_DISPLAY
  # The wineserver must first start with the display set: one started without it
  # gives later windows empty client areas.
  wineserver -k 2>/dev/null || true
  mkdir -p "$WINEPREFIX"
  # A new prefix is made whole, and its wineserver left to end, before the session's
  # own starts: set up under the kept server, it ran its services twice and no
  # desktop stayed up (every windowed test then took 20 s longer).
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p
  # Windows 10, as our users have (a new prefix of Wine 8 says Windows 7, which the
  # program names as too old for current browsers).
  wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
  wine_session_start_input_method "$build" || return 1
  wine_session_keep_desktop
}

# A Chinese input method on the display, as our users have one: uim's pinyin through
# XIM (uim-xim; scripts/install-deps.sh installs it), Shift+Space turns it on in a
# window. Only a program that asks for it uses it: one started with
# XMODIFIERS=$WINE_SESSION_XMODIFIERS in a Chinese locale (LC_ALL=zh_CN.UTF-8 with
# LOCPATH=$WINE_SESSION_LOCPATH, made from glibc's definitions when the system has
# none of that name); without XMODIFIERS, X input goes on without it.
wine_session_start_input_method() {
  local locales=${LOCPATH:-}
  if [ -z "$locales" ] || [ ! -d "$locales/zh_CN.UTF-8" ]; then
    locales=$PWD/$1/locale
    if [ ! -d "$locales/zh_CN.UTF-8" ]; then
      mkdir -p "$locales"
      localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null ||
        { echo "the locale zh_CN.UTF-8 cannot be made (Debian's package locales has its definitions)" >&2; return 1; }
    fi
  fi
  command -v uim-xim >/dev/null || { echo "no uim-xim: scripts/install-deps.sh installs it" >&2; return 1; }
  LOCPATH=$locales LC_ALL=zh_CN.UTF-8 uim-xim --engine=py </dev/null >/dev/null 2>&1 &
  WINE_SESSION_INPUT_METHOD=$!
  local try
  for try in $(seq 100); do
    xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=uim' && break
    sleep 0.1
  done
  xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=uim' ||
    { echo "the input method (uim-xim) did not come up on $DISPLAY" >&2; return 1; }
  export WINE_SESSION_XMODIFIERS=@im=uim WINE_SESSION_LOCPATH=$locales
}

# Without a desktop process, Wine starts one from the first program that opens a
# window, and it inherits that program's standard output and error; it lives while any
# program's window is open, so CTest, which waits for the end of a test's output,
# counted the desktop's life in that test's time (a 5 s test took 65 s). The session's
# own desktop, with no output to inherit, lives as long as the session. A desktop
# asked for while an earlier one still runs ends at once: it is asked for again.
wine_session_keep_desktop() {
  local try
  for try in $(seq 30); do
    wine explorer /desktop=Default,1280x1024 </dev/null >/dev/null 2>&1 &
    WINE_SESSION_DESKTOP=$!
    sleep 2
    kill -0 "$WINE_SESSION_DESKTOP" 2>/dev/null && return 0
  done
  echo "the Wine desktop did not stay up" >&2
  return 1
}

wine_session_end() {
  wineserver -k 2>/dev/null || true
  [ -n "${WINE_SESSION_INPUT_METHOD:-}" ] && kill "$WINE_SESSION_INPUT_METHOD" 2>/dev/null || true
  [ -n "${WINE_SESSION_XVFB:-}" ] && kill "$WINE_SESSION_XVFB" 2>/dev/null || true
}
