#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer and the address and
# undefined-behaviour sanitizers in ./build-fuzz (or $FUZZ_BUILD_DIR), and runs one.
#
#   scripts/fuzz.sh                      lists the targets
#   scripts/fuzz.sh TARGET [SECONDS]     fuzzes TARGET (default 60 s)
#   scripts/fuzz.sh all [SECONDS]        fuzzes every target in turn
#   scripts/fuzz.sh TARGET --merge       minimises what the runs found into the
#                                        committed corpus fuzz/corpus/TARGET
#
# New inputs go to a working corpus in the build folder, which starts from the
# committed one; crashing inputs land in build-fuzz/artifacts/TARGET/. Extra libFuzzer
# flags can be given in FUZZ_FLAGS (for example FUZZ_FLAGS="-jobs=2 -workers=2").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
targets=(config_file_fuzzer code_page_fuzzer engine_settings_fuzzer devtools_message_fuzzer devtools_exports_fuzzer
         window_proc_fuzzer)

if [ $# -eq 0 ]; then
  printf '%s\n' "${targets[@]}"
  exit 0
fi
target=$1
arg=${2:-60}

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-i386.a >/dev/null 2>&1; then
  echo "the fuzz build needs clang with its i386 runtimes: apt-get install clang libclang-rt-14-dev" >&2
  exit 1
fi

configure() {
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-clang.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROMO_FUZZ=ON >/dev/null
}

run_one() {
  local name=$1 seconds=$2
  local work="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$work" "$artifacts"
  cmake --build "$build" -j2 --target "$name"
  echo "fuzzing $name for $seconds s"
  local flags=()
  # The Chromium engine keeps a process-wide list of load deadlines that only its
  # reader thread, absent here, empties: it grows by one on every failed navigation,
  # and libFuzzer would run the (slow) leak checker after each such input.
  [ "$name" = devtools_message_fuzzer ] && flags+=(-detect_leaks=0)
  # shellcheck disable=SC2086
  "$build/bin/$name" -max_total_time="$seconds" -max_len=4096 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${flags[@]}" ${FUZZ_FLAGS:-} "$work" "fuzz/corpus/$name"
}

merge_one() {
  local name=$1
  local work="$build/corpus/$name" merged="$build/merged/$name"
  cmake --build "$build" -j2 --target "$name"
  rm -rf "$merged"
  mkdir -p "$merged" "$work"
  # Edges only, without hit counts: that keeps a committed corpus to a few dozen files.
  "$build/bin/$name" -merge=1 -use_counters=0 -max_len=4096 "$merged" "fuzz/corpus/$name" "$work"
  # Inputs named keep-* stay: regression inputs of past findings, and inputs that only
  # the replay tests can value (configuration files enciphered with the real key
  # derivation, which the fuzz build does not use).
  find "fuzz/corpus/$name" -maxdepth 1 -name 'keep-*' -exec cp {} "$merged/" \;
  rm -rf "fuzz/corpus/$name"
  mv "$merged" "fuzz/corpus/$name"
  echo "fuzz/corpus/$name: $(ls "fuzz/corpus/$name" | wc -l) files"
}

configure
if [ "$target" = all ]; then
  for name in "${targets[@]}"; do run_one "$name" "$arg"; done
elif [ "$arg" = --merge ]; then
  merge_one "$target"
else
  run_one "$target" "$arg"
fi
