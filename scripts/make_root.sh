#!/usr/bin/env bash
# Lays out a device root: the factory files of platform/rootfs, the current settings
# copied from the defaults, the GUI program (kbd_gui; the GUI test double when kbd_gui
# is not built) and the CGI programs in the web server's CGI folder.
# Usage: make_root.sh ROOT BUILD_DIR
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=$1
build=$2
mkdir -p "$root"
cp -rn "$top/platform/rootfs/." "$root/"
mkdir -p "$root/mnt/mtd/param/config" "$root/mnt/mtd/oem/bin" "$root/tmp" "$root/dev"
[ -f "$root/mnt/mtd/param/config/config.xml" ] || cp "$root/mnt/mtd/param/default/config.xml" "$root/mnt/mtd/param/config/config.xml"
gui="$build/bin/kbd_gui"
[ -x "$gui" ] || gui="$build/bin/gui_double"
ln -sf "$gui" "$root/mnt/mtd/oem/bin/kbd_gui"
"$top/scripts/install_cgi.sh" "$root" "$build"
