#!/usr/bin/env bash
# Configures and builds the 32-bit tree in ./build (or $BUILD_DIR). Configuring runs
# every time: it is quick, and it notices layers and files added since the last build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
