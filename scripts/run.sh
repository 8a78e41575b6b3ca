#!/usr/bin/env bash
# Runs the device's main job here: kbd_core under a device root in the build folder,
# on the stand-ins, with its log on this terminal. Ctrl-C stops it.
# kbd_gui, which kbd_core starts, draws on Qt's offscreen platform (QT_QPA_PLATFORM
# to override); its keypad is a pseudo-terminal at ROOT/dev/ttyAMA2, and frames
# written to ROOT/dev/keypad.sock reach it, e.g.
#   printf '\xff\x01\x07\x01\x00\x09' | socat - UNIX-CONNECT:build/root/dev/keypad.sock
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" -DKBD_TESTS=ON
build=${BUILD_DIR:-$top/build}
root="$build/root"
"$top/scripts/make_root.sh" "$root" "$build"
export KBD_ROOT="$root"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export FONTCONFIG_FILE="$top/gui/fonts.conf"
rm -f "$root/dev/ttyAMA2" "$root/dev/keypad.sock"
socat "PTY,link=$root/dev/ttyAMA2,raw,echo=0,wait-slave" "UNIX-LISTEN:$root/dev/keypad.sock,fork" &
keypad=$!
echo "device root: $root (commands the service runs: $root/commands.log)"
# In a process group of its own, so that stopping it also stops the GUI program it started.
setsid "$build/bin/kbd_core" &
pid=$!
# The service only logs SIGINT and SIGTERM, as on the device; stop it for good, and
# take away the lock that Qt's serial port of the killed GUI program leaves.
stop() {
  kill -9 -- -$pid 2>/dev/null || true
  kill $keypad 2>/dev/null || true
  rm -f "/run/lock/LCK..$(printf '%s' "$root/dev/ttyAMA2" | tr / _)"
}
trap 'stop; exit 0' INT TERM
wait $pid || true
stop
