#!/usr/bin/env bash
# A headless GNOME Shell (mutter) with XWayland and the desktop portal, for the end-to-end test
# of the program on GNOME:
#   gnome-session.sh SCRIPT ARGS...
# runs the script in it with WAYLAND_DISPLAY, DISPLAY, XAUTHORITY and the session bus set. Run
# as root, the session and the script run as a user of their own (test-user.sh). The user's answer to
# GNOME's one question ("Allow applications to take screenshots?") is stored first, as "Allow"
# would store it.
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then
  # shellcheck source=test-user.sh
  source "$(dirname "$0")/test-user.sh"
  as_test_user "$0" "$@"
fi
if [ -z "${KIVO_GNOME_BUS:-}" ]; then
  runtime="$(mktemp -d)"
  chmod 700 "$runtime"
  # A home of its own: the shell keeps its state there, and the portal writes its pictures.
  home="$(mktemp -d)"
  status=0
  KIVO_GNOME_BUS=1 XDG_RUNTIME_DIR="$runtime" HOME="$home" dbus-run-session -- "$(realpath "$0")" "$@" || status=$?
  rm -rf "$runtime" "$home"
  exit "$status"
fi

export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
# The shell asks logind on the system bus: a bus of its own stands in.
dbus-daemon --config-file=/usr/share/dbus-1/session.conf --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --nofork \
  >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/system_bus" ] && break; sleep 0.1; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus"

gnome-shell --headless --wayland --virtual-monitor 1920x1080 >"$XDG_RUNTIME_DIR/shell.log" 2>&1 &
pids+=($!)
owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
for _ in $(seq 300); do owner org.gnome.Shell.Screenshot && break; sleep 0.2; done
owner org.gnome.Shell.Screenshot || { tail -n 20 "$XDG_RUNTIME_DIR/shell.log" >&2; echo "GNOME Shell did not start" >&2; exit 1; }
export WAYLAND_DISPLAY=wayland-0
DISPLAY="$(grep -o 'Using public X11 display :[0-9]*' "$XDG_RUNTIME_DIR/shell.log" | grep -o ':[0-9]*$' | head -n1)"
XAUTHORITY="$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n1)"
export DISPLAY XAUTHORITY
[ -n "$DISPLAY" ] || { echo "GNOME Shell gave no X display" >&2; exit 1; }
dbus-update-activation-environment WAYLAND_DISPLAY XDG_RUNTIME_DIR XDG_CURRENT_DESKTOP DISPLAY XAUTHORITY
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
  --object-path /org/freedesktop/impl/portal/PermissionStore \
  --method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot "" "['yes']" >/dev/null
# Out of the overview it starts in, onto the plain desktop.
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
  --method org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive "<false>" >/dev/null 2>&1 || true
set +e
"$@"
status=$?
[ "$status" -eq 0 ] || tail -n 20 "$XDG_RUNTIME_DIR/shell.log" >&2
exit "$status"
