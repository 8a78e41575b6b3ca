#!/bin/sh
# Stand-in for the device's settings import: unpacks /tmp/upload/configBackup, as
# export.sh makes it, over the current settings folder. A backup holding anything but
# plain files and folders below config/ (a link, "..") is refused and nothing changes.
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
tar -xzf "$in" -C "$param" --no-same-owner
