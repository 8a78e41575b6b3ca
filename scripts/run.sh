#!/usr/bin/env bash
# Runs the device's main job here: kbd_core under a device root in the build folder,
# on the stand-ins, with its log on this terminal. Ctrl-C stops it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" -DKBD_TESTS=ON
build=${BUILD_DIR:-$top/build}
root="$build/root"
"$top/scripts/make_root.sh" "$root" "$build"
export KBD_ROOT="$root"
echo "device root: $root (commands the service runs: $root/commands.log)"
# In a process group of its own, so that stopping it also stops the GUI program it started.
setsid "$build/bin/kbd_core" &
pid=$!
# The service only logs SIGINT and SIGTERM, as on the device; stop it for good.
trap 'kill -9 -- -$pid 2>/dev/null; exit 0' INT TERM
wait $pid
