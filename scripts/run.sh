#!/usr/bin/env bash
# Runs the whole device here, on the stand-ins: kbd_core under a device root in the
# build folder starts kbd_gui and the web server stand-in with the CGI programs; the
# keypad is the keypad double on this terminal (it prints its key map).
# As root, the device's port "eth0" is in a network namespace of its own, joined by a
# veth pair to a second namespace holding a camera (the ONVIF camera double with its
# WS-Discovery responder, the RTSP camera double streaming an H.264 clip) and busybox
# udhcpd, which leases the port its address: the network module configures a real
# port. The web pages and, without a display, kbd_gui's screen (Qt's VNC platform) are
# forwarded to this host's 127.0.0.1. Ctrl-C stops everything and removes the
# namespaces. Without root no namespace can be made: kbd_core then runs on this host's
# network, which it leaves alone, and no camera is there.
# Environment: KBD_WEB_PORT (default 8080) and KBD_VNC_PORT (5900), the ports on this
# host's 127.0.0.1; QT_QPA_PLATFORM to choose kbd_gui's platform yourself.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
BUILD_TARGET=local_run "$top/scripts/build.sh" -DKBD_TESTS=ON
build=${BUILD_DIR:-$top/build}
root="$build/root"
run="$build/run"
"$top/scripts/make_root.sh" "$root" "$build"
mkdir -p "$run/dhcp"
export KBD_ROOT="$root"
export FONTCONFIG_FILE="$top/gui/fonts.conf"
export KBD_MPP_JOURNAL="$run/mpp.journal"
: >"$KBD_MPP_JOURNAL"
web_port=${KBD_WEB_PORT:-8080}
vnc_port=${KBD_VNC_PORT:-5900}
line="$root/dev/ttyAMA2"
ns="" peer="" network_pid="" core_pid="" keypad_pid=""
helpers=()

# The service only logs SIGINT and SIGTERM, as on the device: stop it for good, with
# the GUI program and the web server it started (its process group), then the rest.
stop() {
  trap - EXIT INT TERM
  [ -z "$core_pid" ] || kill -9 -- "-$core_pid" 2>/dev/null || true
  for pid in $keypad_pid "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$network_pid" ]; then
    kill "$network_pid" 2>/dev/null || true
    wait "$network_pid" 2>/dev/null || true
  fi
  for name in $ns $peer; do ip netns del "$name" 2>/dev/null || true; done
  # The lock that Qt's serial port of the killed GUI program leaves.
  rm -f "/run/lock/LCK..$(printf '%s' "$line" | tr / _)" "$run"/*.sock
  echo "stopped${ns:+; namespaces $ns and $peer removed}"
}
trap stop EXIT
trap 'exit 0' INT TERM

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for port in "$web_port" "$vnc_port"; do
  port_free "$port" || { echo "port $port of 127.0.0.1 is in use: choose others with KBD_WEB_PORT and KBD_VNC_PORT" >&2; exit 1; }
done

# A camera's picture: 1080p H.264 at 25 frames a second with a key picture a second.
clip="$run/camera_1080p.h264"
[ -s "$clip" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 \
  -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -g 25 -bf 0 -f h264 "$clip"

if [ "$(id -u)" -eq 0 ]; then
  # The camera is saved as number 1 once kbd_core serves, as the menu's search page saves it.
  "$build/bin/device_network" "$clip" "$run/dhcp" 1 >"$run/camera.log" 2>&1 &
  network_pid=$!
  for _ in $(seq 100); do
    grep -q '^camera:' "$run/camera.log" 2>/dev/null && break
    kill -0 "$network_pid" 2>/dev/null || break
    sleep 0.1
  done
  ns=$(sed -n 's/^device namespace: //p' "$run/camera.log")
  peer=$(sed -n 's/^camera namespace: //p' "$run/camera.log")
  if [ -z "$ns" ]; then
    echo "no camera network: $(cat "$run/camera.log")" >&2
    network_pid=""
  fi
else
  echo "not root: no network namespaces can be made, so kbd_core runs on this host's network, which it"
  echo "leaves alone (its log says the network could not be set), and no camera is there."
fi

# kbd_gui in a window on this host's display, else on Qt's VNC platform inside the
# device's namespace (never linuxfb or this host's framebuffer). A display reached over
# TCP (ssh -X) is this host's loopback, which the namespace does not have.
plugins=$(qmake -query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt5/plugins)
platform=${QT_QPA_PLATFORM:-}
screen=""
if [ -z "$platform" ]; then
  wayland=${WAYLAND_DISPLAY:-}
  [ -z "$wayland" ] || [ "${wayland#/}" != "$wayland" ] || wayland="${XDG_RUNTIME_DIR:-/nonexistent}/$wayland"
  if [ -n "$wayland" ] && [ -S "$wayland" ] && [ -e "$plugins/platforms/libqwayland-generic.so" ]; then
    platform=wayland screen="a window on the Wayland display"
  elif [ -n "${DISPLAY:-}" ] && { [ -z "$ns" ] || [ "${DISPLAY#:}" != "$DISPLAY" ] || [ "${DISPLAY#unix:}" != "$DISPLAY" ]; }; then
    platform=xcb screen="a window on display $DISPLAY"
  elif [ -n "$ns" ] && [ -e "$plugins/platforms/libqvnc.so" ]; then
    platform="vnc:size=1280x720:port=5900" screen="VNC on 127.0.0.1:$vnc_port (vncviewer 127.0.0.1::$vnc_port)"
  else
    platform=offscreen screen="none (Qt's offscreen platform)"
  fi
fi
export QT_QPA_PLATFORM="$platform"

# The controller on the line kbd_gui opens at its start: before kbd_core.
"$build/bin/keypad_double" "$line" <&0 &
keypad_pid=$!
for _ in $(seq 50); do [ -L "$line" ] && break; sleep 0.1; done

# A port of the device's own loopback on this host's 127.0.0.1, through a socket file.
forward() {
  local socket="$run/$3.sock"
  rm -f "$socket"
  ip netns exec "$ns" socat "UNIX-LISTEN:$socket,fork,mode=600" "TCP:127.0.0.1:$2" &
  helpers+=($!)
  socat "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork" "UNIX-CONNECT:$socket" &
  helpers+=($!)
}

# In a process group of its own, so that stopping it also stops what it started.
if [ -n "$ns" ]; then
  export KBD_BOA_PORT=80
  setsid ip netns exec "$ns" env PATH="$top/tests/network/fixtures/bin:$PATH" KBD_COMMAND_ALLOW=udhcpc \
    "$build/bin/kbd_core" >"$run/kbd_core.log" 2>&1 &
  core_pid=$!
  forward "$web_port" 80 web
  [ "${platform#vnc}" = "$platform" ] || forward "$vnc_port" 5900 vnc
else
  export KBD_BOA_PORT="$web_port"
  setsid "$build/bin/kbd_core" >"$run/kbd_core.log" 2>&1 &
  core_pid=$!
fi

echo
echo "The device runs (Ctrl-C stops it):"
echo "  device root      $root (the commands the service runs: $root/commands.log)"
echo "  logs             $run/kbd_core.log (kbd_core and kbd_gui)${ns:+, $run/camera.log (requests to the camera)}"
echo "  kbd_gui's screen $screen"
echo "  web pages        http://127.0.0.1:$web_port/cgi-bin/<program>"
if [ -n "$ns" ]; then
  echo "  network          eth0 in namespace $ns (ip -n $ns addr), leased by udhcpd in $peer;"
  echo "                   the camera at 10.77.0.1 is saved as number 1: type c 1 Enter on the keypad"
  echo "  video            pictures handed to the decoder: grep -c HI_MPI_VDEC_SendStream $KBD_MPP_JOURNAL"
fi
wait "$keypad_pid" || true
