#!/usr/bin/env bash
# Builds every program into BUILD_DIR/bin (default: build/), or only BUILD_TARGET (a
# target such as local_run) and what it needs. Extra arguments go to cmake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
# At most eight jobs: other builds share this machine.
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake --build "$build" -j"$jobs" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
