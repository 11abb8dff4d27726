#!/usr/bin/env bash
# Runs a Windows program under Wine (CTest's emulator for the win32 build) in the
# project's own 64-bit prefix, made on first use (quiet, without Mono and Gecko), on a
# private Xvfb: Wine's null graphics driver cannot read the screen back, which the desktop
# grab needs. Windows stay unmanaged, as there is no window manager.
#   wine-run.sh PROGRAM.exe ARGS...     runs a Windows program
#   wine-run.sh --session SCRIPT ARGS...  runs a script of this machine in that session (DISPLAY,
#                                       WINEPREFIX and WINE set), for tests that drive several programs
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${KIVO_WINEPREFIX:-$repo/build/win32/wineprefix}"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"

mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9  # one run at a time: they share the prefix and its server

if [ ! -f "$WINEPREFIX/.kivo-ready" ]; then
  rm -rf "$WINEPREFIX"
  env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot -i >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -k || true
  touch "$WINEPREFIX/.kivo-ready"
fi

displayfile="$(mktemp)"
xvfb=""
cleanup() {
  wineserver -k 2>/dev/null || true  # its desktop process holds the display
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -f "$displayfile"
}
trap cleanup EXIT
Xvfb -displayfd 8 -screen 0 "${KIVO_WINE_SCREEN:-1024x768x24}" -nolisten tcp 8>"$displayfile" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$displayfile" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
unset WAYLAND_DISPLAY
export WINE="$wine"
set +e
if [ "${1:-}" = "--session" ]; then
  shift
  "$@"
else
  "$wine" "$@"
fi
status=$?
exit "$status"
