#!/usr/bin/env bash
# A headless sway (wlroots with its pixel renderer and no input devices) with XWayland, for
# the Wayland end-to-end test:
#   session.sh SCRIPT ARGS...
# runs the script in it, with WAYLAND_DISPLAY, SWAYSOCK, DISPLAY (XWayland's) and
# XDG_RUNTIME_DIR set. sway refuses to run as root: run as root, the session and the script
# run as a user of their own (test-user.sh). KIVO_WAYLAND_OUTPUTS (default 1) outputs of
# 1920 x 1080 stand side by side, at KIVO_WAYLAND_SCALE (default 1).
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  # shellcheck source=test-user.sh
  source "$(dirname "$0")/test-user.sh"
  as_test_user "$0" "$@"
fi

outputs="${KIVO_WAYLAND_OUTPUTS:-1}"
scale="${KIVO_WAYLAND_SCALE:-1}"
width=$(awk -v s="$scale" 'BEGIN {print int(1920 / s)}') # an output's logical width
runtime="$(mktemp -d)"
chmod 700 "$runtime"
sway_pid=""
cleanup() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

{
  for i in $(seq "$outputs"); do
    echo "output HEADLESS-$i resolution 1920x1080 position $(((i - 1) * width)) 0 scale $scale"
  done
  # A plain blue desktop that only the compositor draws: XWayland sees black there.
  echo "output * bg #2060c0 solid_color"
  echo "xwayland enable"

} >"$runtime/config"

unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export XDG_RUNTIME_DIR="$runtime"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="$outputs" \
  sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 100); do
  socket="$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n1)"
  [ -n "$socket" ] && swaymsg -s "$socket" -t get_outputs >/dev/null 2>&1 && break
  kill -0 "$sway_pid" 2>/dev/null || { cat "$runtime/sway.log" >&2; echo "sway did not start" >&2; exit 1; }
  sleep 0.1
done
export SWAYSOCK="$socket"
export WAYLAND_DISPLAY
WAYLAND_DISPLAY="$(find "$runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -printf '%f\n' | head -n1)"
# XWayland's display, as sway hands it to the programs it starts.
swaymsg exec "echo \$DISPLAY > $runtime/display" >/dev/null
for _ in $(seq 50); do [ -s "$runtime/display" ] && break; sleep 0.1; done
export DISPLAY
DISPLAY="$(cat "$runtime/display")"
[ -n "$DISPLAY" ] || { echo "sway gave no X display" >&2; exit 1; }
set +e
"$@"
status=$?
[ "$status" -eq 0 ] || tail -n 20 "$runtime/sway.log" >&2
exit "$status"
