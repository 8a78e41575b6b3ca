#!/usr/bin/env bash
# Lays the Debian sysroot of ARCH (armhf) that the cross build compiles against and the
# emulated tests load their libraries from, and prints its path. Its packages
# (scripts/packages-ARCH.txt, with their dependencies) are only extracted, not
# configured: nothing of the target's own runs at set-up. /usr is merged as on Debian
# 12 itself, so that all of the target's libraries are in its one multiarch folder
# (usr/lib/<triplet>), which scripts/emulate.sh shows the tests at that same path. The sysroot is kept in KBD_CROSS_CACHE (default
# /var/cache/kbd-cross), outside every work tree, one per package list, apt sources and
# release: a second run, or another clone, only finds it.
set -euo pipefail
arch=${1:?usage: make_sysroot.sh ARCH}
here=$(cd "$(dirname "$0")" && pwd)
list="$here/packages-$arch.txt"
[ -f "$list" ] || { echo "make_sysroot: no package list $list" >&2; exit 1; }
cache=${KBD_CROSS_CACHE:-/var/cache/kbd-cross}
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=
for file in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
  if [ -s "$file" ]; then sources=$file; break; fi
done
# The host's own sources, so that the target's libraries are the versions of the host's
# build tools (moc's output, soapcpp2's generated code).
key=$( { echo "$arch $suite"; cat "$list" ${sources:+"$sources"}; } | sha256sum | cut -c1-16)
root="$cache/sysroot-$arch-$key"
if [ -f "$root/.complete" ]; then
  echo "$root"
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.lock-$arch"
flock 9
if [ ! -f "$root/.complete" ]; then
  packages=$(grep -v -e '^#' -e '^$' "$list" | paste -sd, -)
  echo "make_sysroot: laying the $arch sysroot in $root" >&2
  rm -rf "$root.partial"
  mmdebstrap --quiet --mode=root --variant=extract --architectures="$arch" \
    --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
    --include="$packages" "$suite" "$root.partial" ${sources:+"$sources"} >&2
  # The linker reads the sysroot from outside: absolute links of its libraries
  # ("libz.so -> /lib/...") must point into it, not into the host's /lib.
  find "$root.partial/usr/lib" -type l -lname '/*' -print0 |
    while IFS= read -r -d '' link; do
      target="$root.partial$(readlink "$link")"
      if [ -e "$target" ]; then ln -sfr "$target" "$link"; fi
    done
  touch "$root.partial/.complete"
  mv "$root.partial" "$root"
fi
echo "$root"
