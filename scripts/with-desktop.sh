#!/usr/bin/env bash
# Runs a command on a desktop of its own: a virtual X server with GLX and a window manager
# (openbox), so that activation, focus and GL composition happen as on a user's machine.
#   scripts/with-desktop.sh command [args...]
set -u
n=${WL_DESKTOP_FIRST:-200}
# Claim a display number atomically: the X server's own lock may appear only later.
while ! mkdir "/tmp/wl-desktop-$n.claim" 2>/dev/null || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
tmp=$(mktemp -d /tmp/wl-desktop-XXXX)
cleanup() {
  [ -n "${wp:-}" ] && kill "$wp" 2>/dev/null
  [ -n "${xp:-}" ] && kill "$xp" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp" "/tmp/wl-desktop-$n.claim"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
Xvfb ":$n" -screen 0 1600x1000x24 +extension GLX -nolisten tcp >"$tmp/xvfb.log" 2>&1 & xp=$!
for _ in $(seq 1200); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
# Wait until the window manager takes new windows: it claims the screen long before
# (on a busy machine, seconds before), and a window shown in between is never mapped.
# openbox runs the startup command once it is ready.
DISPLAY=":$n" openbox --startup "touch $tmp/wm-running" >"$tmp/openbox.log" 2>&1 & wp=$!
for _ in $(seq 1200); do [ -e "$tmp/wm-running" ] && break; sleep 0.05; done
DISPLAY=":$n" QT_QPA_PLATFORM=xcb "$@"
