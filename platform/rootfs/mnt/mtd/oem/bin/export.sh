#!/bin/sh
# Stand-in for the device's settings export: packs the current settings folder into
# /tmp/configBackup (a gzip'd tar of config/), written whole or not at all.
root=${KBD_ROOT:-$(cd "$(dirname "$0")/../../../.." && pwd)}
root=${root%/}
out="$root/tmp/configBackup"
tar -czf "$out.tmp" -C "$root/mnt/mtd/param" config || { rm -f "$out.tmp"; exit 1; }
mv -f "$out.tmp" "$out"
