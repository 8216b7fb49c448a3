# Sourced by scripts/windows-run.sh and scripts/wine-main-job.sh: what belongs to one
# Windows run, told by the run's own Wine prefix (each run has a prefix of its own).
# A process belongs to the run when it, or one it descends from, carries the run's
# WINEPREFIX in its environment (Wine's processes, the bridge's Linux helper and the
# Chromium it starts, whose own children clear their environment).

windows_run_owns() {
  local prefix=$1 pid=$2
  while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    tr '\0' '\n' 2>/dev/null < "/proc/$pid/environ" | grep -qxF "WINEPREFIX=$prefix" && return 0
    pid=$(awk '/^PPid:/ {print $2}' 2>/dev/null < "/proc/$pid/status")
  done
  return 1
}

# "address owner" of each TCP listener of the run, one a line.
windows_run_listeners() {
  local prefix=$1 address owner pid
  ss -Hltnp 2>/dev/null | awk '{print $4, $6}' | while read -r address owner; do
    for pid in $(grep -o 'pid=[0-9]*' <<<"$owner" | cut -d= -f2); do
      if windows_run_owns "$prefix" "$pid"; then echo "$address $owner"; fi
    done
  done | sort -u
}

# The browser's parts the run started ("pid command line", one a line): the bridge,
# its helper and the Chromium behind it. Wine's own processes (the desktop, its
# services) are the session's and end with it.
windows_run_browser_processes() {
  local prefix=$1 entry pid command
  for entry in /proc/[0-9]*; do
    pid=${entry#/proc/}
    command=$(tr '\0' ' ' 2>/dev/null < "$entry/cmdline") || continue
    case "$command" in
      *chromium_bridge.exe*|*chromium_helper.py*|*chromium*--remote-debugging-pipe*|*wke-bridge-profile-*) ;;
      *) continue ;;
    esac
    windows_run_owns "$prefix" "$pid" && echo "$pid $command"
  done
  return 0
}

# The engine's browser profiles left in the run's prefix (%TEMP%\wke-chromium-*).
windows_run_profiles() {
  local prefix=$1
  find "$prefix/drive_c/users" -maxdepth 6 -name 'wke-chromium-*' 2>/dev/null || true
}
