#!/usr/bin/env bash
# Runs a command (ctest, a test program, kbd_core...) with the programs of ARCH (armhf)
# running under qemu-user: scripts/emulate.sh armhf COMMAND [ARGUMENTS...]
# The kernel hands every ARM program it starts to qemu-user (Debian's entry of
# qemu-user-static, registered here when missing), so that the programs the tests start
# run too. The sysroot's libraries are shown at their own multiarch path in a mount
# namespace of the command alone: no package of the host is touched, and the emulated
# programs find their libraries, plugins and helpers where Debian puts them. qemu-user's
# own library prefix holds only the dynamic loader: with a whole sysroot there it would
# show the sysroot's folders in place of the host's (fonts, /tmp) to some calls and not
# to others.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case "$arch" in
  armhf) qemu=arm triplet=arm-linux-gnueabihf loader=ld-linux-armhf.so.3 ;;
  *) echo "usage: $0 armhf COMMAND [ARGUMENTS...]" >&2; exit 2 ;;
esac
shift
[ $# -gt 0 ] || { echo "usage: $0 $arch COMMAND [ARGUMENTS...]" >&2; exit 2; }
"$top/scripts/setup.sh" "$top/scripts/packages-cross.txt"
sysroot=$("$top/scripts/make_sysroot.sh" "$arch")

binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
# Another run may register it meanwhile.
[ -e "$binfmt/qemu-$qemu" ] || cat "/usr/lib/binfmt.d/qemu-$qemu.conf" > "$binfmt/register" 2>/dev/null ||
  [ -e "$binfmt/qemu-$qemu" ]

prefix="$sysroot.qemu"
mkdir -p "$prefix/lib"
ln -sfn "/usr/lib/$triplet/$loader" "$prefix/lib/$loader"
export QEMU_LD_PREFIX="$prefix"
# Emulated, every program takes several times as long: the tests' deadlines stretch
# by this factor (tests/tools/test_deadline.h).
export KBD_TEST_TIME_SCALE=${KBD_TEST_TIME_SCALE:-4}
# The multiarch folder exists on the host (the cross binutils' own); hidden for the
# command only. So is the host's font cache folder, where the target's fontconfig
# would leave caches of its own format.
fontcache="$sysroot.fontconfig"
mkdir -p "$fontcache"
[ -d "/usr/lib/$triplet" ] || { echo "emulate: /usr/lib/$triplet is missing (scripts/packages-cross.txt)" >&2; exit 1; }
exec unshare --mount --propagation private -- bash -c '
  mount --bind "$1" "/usr/lib/$2" &&
  { [ ! -d /var/cache/fontconfig ] || mount --bind "$3" /var/cache/fontconfig; } &&
  shift 3 && exec "$@"' _ "$sysroot/usr/lib/$triplet" "$triplet" "$fontcache" "$@"
