#!/usr/bin/env bash
# The program on GNOME (run by gnome-session.sh): `kivo-whiteboard --board` starts the program
# with the board up over the desktop's real picture (GNOME's own, which its X server alone sees
# as black), read through the portal; Esc; --board again to the running copy.
#   gnome-e2e.sh PROGRAM
set -euo pipefail
program="$1"
# shellcheck source=../support/steps.sh
source "$(dirname "$0")/../support/steps.sh"
fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/board.png" ] && [ -n "${KIVO_E2E_SHOTS:-}" ] && cp "$work/board.png" "$KIVO_E2E_SHOTS/gnome-failure.png" 2>/dev/null
  [ -f "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}
board() { xdotool search --onlyvisible --class '^TForm_flash$' 2>/dev/null | head -n1; }
board_up() { [ -n "$(board)" ]; }
board_down() { ! board_up; }
# Per cent of the board's pixels that are neither black nor white: GNOME's picture is mostly
# its grey and its blue.
painted_percent() {
  xwd -id "$(board)" -silent | convert xwd:- "$work/board.png"
  convert "$work/board.png" -fill black -opaque white -fill white +opaque black -format '%[fx:int(mean*100)]' info:
}

step "--board starts the program with the board up over the desktop's real picture"
mkdir -p "$work/app"
cp "$program" "$work/app/kivo-whiteboard"
# A state folder of this run's: pages a killed run kept would be offered back at the next start.
export XDG_STATE_HOME="$work/state"
"$work/app/kivo-whiteboard" --board >"$work/program.log" 2>&1 &
pids+=($!)
until_true 40 board_up || fail "no board"
sleep 2
painted="$(painted_percent)"
[ -n "$(xdotool search --onlyvisible --name '^提示$' 2>/dev/null)" ] && fail "a notice: the desktop was not read"
[ "$painted" -ge 50 ] || fail "the board does not show GNOME's picture (only $painted % of it is)"
[ -z "$(find "$HOME" -name 'Screenshot*.png' 2>/dev/null)" ] || fail "the portal's picture was left behind"
[ -z "${KIVO_E2E_SHOTS:-}" ] || cp "$work/board.png" "$KIVO_E2E_SHOTS/gnome-board.png" 2>/dev/null || true

step "Esc, then --board to the running copy"
xdotool key Escape
until_true 10 board_down || fail "Esc left the board up"
"$work/app/kivo-whiteboard" --board || fail "--board ended with $?"
until_true 20 board_up || fail "--board brought no board"
echo "gnome e2e: passed"
