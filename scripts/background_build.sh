# Sourced by test.sh: a build that runs beside a test pass, at the lowest processor
# priority, its output kept in a file and shown only when it fails.
#   background_build_start NAME COMMAND...   starts it
#   background_build_wait NAME               waits for it; its status is the build's
#   background_build_stop                    ends those still running (for an early exit)
declare -A background_build_pid=()
background_build_start() {
  local name=$1
  shift
  mkdir -p build
  echo "==> building beside the tests: $name ($*; output in build/$name-build.log)" >&2
  # A session of its own, so that stopping it ends the compilers too.
  setsid nice -n 19 "$@" >"build/$name-build.log" 2>&1 &
  background_build_pid[$name]=$!
}

background_build_stop() {
  local pid
  for pid in "${background_build_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}

background_build_wait() {
  local name=$1 status=0
  wait "${background_build_pid[$name]}" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "build/$name-build.log" >&2
    echo "==> the $name build failed (exit $status)" >&2
    return "$status"
  fi
  echo "==> built beside the tests: $name" >&2
}
