#!/bin/sh
# Stand-in for the device's settings import: unpacks /tmp/upload/configBackup, as
# export.sh makes it, in place of the current settings folder, so that nothing the
# backup does not hold (a camera list, a last connected camera) survives it. A backup
# holding anything but plain files and folders below config/ (a link, "..") is
# refused and nothing changes.
root=${KBD_ROOT:-$(cd "$(dirname "$0")/../../../.." && pwd)}
root=${root%/}
in="$root/tmp/upload/configBackup"
param="$root/mnt/mtd/param"
[ -f "$in" ] || { echo "import: no $in" >&2; exit 1; }
list=$(tar -tzf "$in") || { echo "import: $in unreadable" >&2; exit 1; }
if printf '%s\n' "$list" | grep -qvE '^config(/|$)' || printf '%s\n' "$list" | grep -qE '(^|/)\.\.(/|$)'; then
    echo "import: $in holds paths outside config/" >&2
    exit 1
fi
if tar -tvzf "$in" | grep -qv '^[-d]'; then
    echo "import: $in holds links or special files" >&2
    exit 1
fi
staging="$param/import.new"
rm -rf "$staging" "$param/config.old"
mkdir "$staging" || exit 1
tar -xzf "$in" -C "$staging" --no-same-owner && [ -d "$staging/config" ] || {
    rm -rf "$staging"
    echo "import: $in holds no config/" >&2
    exit 1
}
mv "$param/config" "$param/config.old" && mv "$staging/config" "$param/config" || {
    [ -d "$param/config" ] || mv "$param/config.old" "$param/config"
    rm -rf "$staging"
    exit 1
}
rm -rf "$staging" "$param/config.old"
