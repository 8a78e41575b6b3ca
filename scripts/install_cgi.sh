#!/usr/bin/env bash
# Installs the CGI programs built in BUILD_DIR (the names in BUILD_DIR/cgi_programs.txt)
# into the web server's CGI folder of a device root, as links to BUILD_DIR/bin/.
# Usage: install_cgi.sh ROOT BUILD_DIR
set -euo pipefail
root=$1
build=$(cd "$2" && pwd)
cgi="$root/mnt/mtd/oem/www/cgi-bin"
mkdir -p "$cgi"
[ -f "$build/cgi_programs.txt" ] || exit 0
while read -r program; do
    [ -n "$program" ] && ln -sfn "$build/bin/$program" "$cgi/$program"
done <"$build/cgi_programs.txt"
