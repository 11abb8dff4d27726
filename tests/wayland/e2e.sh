#!/usr/bin/env bash
# The program on a Wayland desktop as a user meets it, run in a headless sway by session.sh: a
# terminal (a native Wayland window) on the desktop, the strip, a touch that brings the board
# up over the terminal's real picture, a pencil line, Esc through the keyboard, --board from a
# shell, and a full-screen screenshot with the terminal and the ink in it.
#   e2e.sh PROGRAM VIRTUAL-INPUT
set -euo pipefail
program="$1"
input_tool="$2"
: "${WAYLAND_DISPLAY:?run through session.sh}"
work="$(mktemp -d)"
pids=()
cleanup() {
  exec 7>&- 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  grim "$work/last-screen.png" 2>/dev/null &&
    cp "$work/last-screen.png" "${KIVO_E2E_SHOTS:-/tmp}/kivo-wayland-e2e-failure.png" 2>/dev/null &&
    echo "screen: ${KIVO_E2E_SHOTS:-/tmp}/kivo-wayland-e2e-failure.png" >&2
  [ -f "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
  exit 1
}
step() { echo "-- $*"; }

# until SECONDS COMMAND...: polls the command every fifth of a second.
until_true() {
  local limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.2
  done
}

shot() { grim "$work/screen.png"; }
keep() { [ -z "${KIVO_E2E_SHOTS:-}" ] || cp "$work/screen.png" "$KIVO_E2E_SHOTS/wayland-$1.png" 2>/dev/null || true; }
# The colour of a pixel of the last shot, as RRGGBB.
pixel() { convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'; }
near() { # near X Y RRGGBB: the pixel is within 24 of the colour in each channel
  local c want=$3 i
  c="$(pixel "$1" "$2")"
  for i in 0 2 4; do
    local d=$((16#${c:i:2} - 16#${want:i:2}))
    [ "${d#-}" -le 24 ] || return 1
  done
}
terminal=20A040 red=FF0000 desktop=2060C0
fresh_near() { shot && near "$@"; }
# The board, as XWayland has it (on a wlroots compositor it stands by itself, beside the
# windows sway manages).
board_up() { xdotool search --onlyvisible --class '^TForm_flash$' >/dev/null 2>&1; }
board_down() { ! board_up; }
board_left() {
  local id
  id="$(xdotool search --onlyvisible --class '^TForm_flash$' | head -n1)"
  xdotool getwindowgeometry --shell "$id" | sed -n 's/^X=//p'
}

height=1080
centre=$((height / 2))
strip=$((centre - 110)) # the strip: 3 x 80 at (0, centre - 150)
# Toolbar buttons: 31 x 30, rows of three, below an 18-pixel caption; the toolbar opens at
# (0, centre - 250) of the board's output.
button() { echo "$((2 + ($1 % 3) * 31 + 15)) $((centre - 250 + 20 + ($1 / 3) * 30 + 15))"; }
# The toolbar opened from the strip, then a button clicked.
click_button() {
  local xy
  read -r -a xy <<<"$(button "$1")"
  pointer move 1 "$strip"
  pointer move 2 $((strip + 2))
  sleep 0.5
  pointer move 50 $((strip + 10))
  pointer move "${xy[0]}" "${xy[1]}"
  sleep 0.3
  pointer press
  pointer release
}

step "a terminal on the desktop"
foot -o "colors.background=${terminal,,}" >"$work/foot.log" 2>&1 &
pids+=($!)
until_true 20 fresh_near 960 600 "$terminal" || fail "no terminal"

step "a pointer and a keyboard"
mkfifo "$work/input"
"$input_tool" "$((1920 * ${KIVO_WAYLAND_OUTPUTS:-1}))" "$height" <"$work/input" >"$work/input.log" 2>&1 &
pids+=($!)
exec 7>"$work/input"
until_true 10 grep -q ready "$work/input.log" || fail "no virtual input: $(cat "$work/input.log")"
pointer() { echo "$*" >&7; }
key() { echo "key $1" >&7; }
pointer move 960 600

step "the program, with a strip at the left edge of each output"
mkdir -p "$work/app"
cp "$program" "$work/app/kivo-whiteboard"
"$work/app/kivo-whiteboard" >"$work/program.log" 2>&1 &
pids+=($!)
until_true 30 fresh_near 1 "$strip" "$red" || fail "no red strip at the left edge"
near 4 "$strip" "$red" && fail "the strip is wider than 3 pixels"
for i in $(seq 2 "${KIVO_WAYLAND_OUTPUTS:-1}"); do
  near $(((i - 1) * 1920 + 1)) "$strip" "$red" || fail "no strip on output $i"
done
keep desktop

step "touching the strip brings the board up over the terminal's real picture"
pointer move 1 "$strip"
pointer move 2 $((strip + 2))
until_true 10 board_up || fail "no board"
sleep 1
shot
keep board
near 960 900 "$terminal" || fail "the board does not show the terminal (it shows #$(pixel 960 900))"

step "a line drawn with the pencil"
pointer move 600 800
pointer press
for x in 650 700 750 800 850 900; do pointer move "$x" 800; done
pointer release
until_true 10 fresh_near 750 800 "$red" || fail "no red line where the pencil went (#$(pixel 750 800))"
keep line

step "full-screen screenshot beside the program, with the terminal and the ink"
click_button 18
until_true 20 eval 'ls "$work"/app/*.jpg >/dev/null 2>&1' || fail "no JPEG beside the program"
sleep 1
jpeg="$(ls "$work"/app/*.jpg | head -n1)"
convert "$jpeg" "$work/screen.png"
keep screenshot
near 960 900 "$terminal" || fail "the screenshot has no terminal (#$(pixel 960 900))"
near 750 800 "$red" || fail "the screenshot has no ink (#$(pixel 750 800))"
key Return # the notice that says where it went
sleep 1

step "Esc through the keyboard goes back to the desktop"
key Escape
until_true 10 board_down || fail "Esc left the board up"

step "--board from a shell brings the board up"
"$work/app/kivo-whiteboard" --board || fail "--board ended with $?"
until_true 10 board_up || fail "--board brought no board"
sleep 1
fresh_near 960 900 "$terminal" || fail "the board after --board does not show the terminal"
key Escape
until_true 10 board_down || fail "Esc left the board up after --board"
if [ "${KIVO_WAYLAND_OUTPUTS:-1}" -ge 2 ]; then
  step "the second output's strip brings the board up there, over that output's own picture"
  pointer move 1921 "$strip"
  pointer move 1922 $((strip + 2))
  until_true 10 board_up || fail "no board from the second output's strip"
  sleep 1
  [ "$(board_left)" = 1920 ] || fail "the board stands at x = $(board_left), not on the second output"
  shot
  keep second-output
  near 2880 900 "$desktop" || fail "the board does not show the second output's desktop (#$(pixel 2880 900))"
  key Escape
  until_true 10 board_down || fail "Esc left the board up on the second output"
fi
echo "wayland e2e: passed"
