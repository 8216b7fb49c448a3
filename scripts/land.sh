#!/usr/bin/env bash
# Lands the current branch on main: rebase on main, build and run every test, then
# fast-forward main (the integration work tree at /work/main) to it.
set -euo pipefail
branch=$(git rev-parse --abbrev-ref HEAD)
[ "$branch" != main ] || { echo "land from a work branch, not main"; exit 1; }
git rebase main
BUILD_DIR=${BUILD_DIR:-build} ./scripts/build.sh
XDG_STATE_HOME=$PWD/${BUILD_DIR:-build}/test-state
export XDG_STATE_HOME
(cd "${BUILD_DIR:-build}" && ctest --output-on-failure -j2 --timeout 600)
flock /tmp/promo-land.lock git -C /work/main merge --ff-only "$branch"
echo "landed $branch at $(git rev-parse --short HEAD)"
