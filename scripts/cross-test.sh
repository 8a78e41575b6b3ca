#!/usr/bin/env bash
# Cross-builds every program and test for ARCH (armhf: the device's 32-bit ARM) into
# build-ARCH/ and runs the tests under qemu-user (scripts/emulate.sh). Like
# scripts/test.sh it does its own set-up: the host's packages (scripts/packages.txt,
# scripts/packages-cross.txt) and the target's sysroot (scripts/make_sysroot.sh, cached
# outside the work tree).
# Tests labelled "not_emulated" need what emulation lacks and are left out (README.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case "$arch" in
  armhf) ;;
  *) echo "usage: $0 armhf" >&2; exit 2 ;;
esac

"$top/scripts/setup.sh" "$top/scripts/packages.txt" "$top/scripts/packages-cross.txt"
sysroot=$("$top/scripts/make_sysroot.sh" "$arch")

build="$top/build-$arch"
BUILD_DIR="$build" "$top/scripts/build.sh" -DKBD_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$arch.cmake" -DKBD_SYSROOT="$sysroot"
cd "$build"
"$top/scripts/emulate.sh" "$arch" ctest --output-on-failure -j"$(nproc)" --timeout 300 -LE not_emulated
