#!/usr/bin/env bash
# Builds and runs every test. With --sanitize, in build-asan/ under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
extra=()
build="$top/build"
if [ "${1:-}" = "--sanitize" ]; then
  build="$top/build-asan"
  extra=(-DKBD_SANITIZE=ON)
  # The full allocation stack (slow unwinding) lets the suppressions tell a library
  # constructor's allocation from one of ours that goes through the same library.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp:print_suppressions=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # Instrumented code runs slower: the tests' deadlines stretch by this factor
  # (tests/tools/test_deadline.h).
  export KBD_TEST_TIME_SCALE=${KBD_TEST_TIME_SCALE:-2}
fi
BUILD_DIR="$build" "$top/scripts/build.sh" -DKBD_WERROR=ON "${extra[@]}"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
