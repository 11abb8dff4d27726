#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine on a private X screen (run through
# scripts/wine-run.sh --session): Wine's notepad open, the strip, the board over notepad's frozen
# picture, a line drawn, a board file saved through the dialog and opened again, a full-screen
# screenshot beside the program, Esc, the F2 hotkey, --board from a second copy, the board live over the desktop (a
# terminal changing colour behind the ink); then the installer, silent, the installed
# program and the uninstaller.
#   e2e.sh PROGRAM.exe SETUP.exe
set -euo pipefail
program="$1"
setup="$2"
: "${WINE:?run through scripts/wine-run.sh --session}"
# shellcheck source=../support/steps.sh
source "$(dirname "$0")/../support/steps.sh"

fail() {
  echo "FAILED: $*" >&2
  import -window root "$work/last-screen.png" 2>/dev/null && cp "$work/last-screen.png" "${KIVO_E2E_SHOTS:-/tmp}/kivo-windows-e2e-failure.png" &&
    echo "screen: ${KIVO_E2E_SHOTS:-/tmp}/kivo-windows-e2e-failure.png" >&2
  exit 1
}

shot() { import -window root "$work/screen.png"; }
# keep NAME: the last shot kept in KIVO_E2E_SHOTS, when set, to be looked at.
keep() { [ -z "${KIVO_E2E_SHOTS:-}" ] || cp "$work/screen.png" "$KIVO_E2E_SHOTS/windows-$1.png"; }
# The colour of a pixel of the last shot, as RRGGBB.
pixel() { convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1 | tr -d '#'; }
red_at() { # red_at X Y: the pixel is clearly red (in the latest shot)
  local c
  c="$(pixel "$1" "$2")"
  [ $((16#${c:0:2})) -ge 200 ] && [ $((16#${c:2:2})) -le 80 ] && [ $((16#${c:4:2})) -le 80 ]
}
fresh_red_at() { shot && red_at "$@"; }
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
hidden() { ! visible "$1"; }
width="$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')"
height="$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[2] }')"
centre=$((height / 2))
strip=$((centre - 110))  # the strip: 3 x 80 at (0, centre - 150)
# Toolbar buttons: 31 x 30, rows of three, below an 18-pixel caption; the toolbar opens at
# (0, centre - 250).
button() { echo "$((2 + ($1 % 3) * 31 + 15)) $((centre - 250 + 20 + ($1 / 3) * 30 + 15))"; }
# Two moves: Wine tells a window of the pointer when it moves inside it.
touch_strip() { xdotool mousemove 1 "$strip" sleep 0.3 mousemove 2 $((strip + 2)) sleep 1; }
# The toolbar opened from the strip, then a button clicked.
click_button() {
  local xy
  read -r -a xy <<<"$(button "$1")"
  touch_strip
  xdotool mousemove 50 $((strip + 10)) sleep 0.2 mousemove "${xy[0]}" "${xy[1]}" sleep 0.3 click 1
}
# The file dialog: a file name typed into it and confirmed.
answer_file_dialog() {
  until_true 20 visible "$1" || fail "no \"$1\" dialog"
  sleep 1
  xdotool key ctrl+a type --delay 20 "$2"
  xdotool key Return
  until_true 20 hidden "$1" || fail "the \"$1\" dialog stayed"
}

step "a compositing manager, as Windows always composes"
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1

step "notepad"
(cd "$work" && "$WINE" notepad >/dev/null 2>&1) &
pids+=($!)
until_true 60 xdotool search --onlyvisible --class notepad >/dev/null || fail "notepad did not open"
notepad="$(xdotool search --onlyvisible --class notepad | head -n1)"
xdotool windowmove "$notepad" 300 200
sleep 1
xdotool windowactivate "$notepad" 2>/dev/null || true
xdotool type --delay 20 "Kivo under Wine"

step "the program, from a folder of its own"
# Pages an earlier run left unsaved would be offered back first: the prefix outlives runs.
find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -name kivo-whiteboard -exec rm -rf {} + 2>/dev/null || true
mkdir -p "$work/app"
cp "$program" "$work/app/kivo-whiteboard.exe"
(cd "$work/app" && "$WINE" kivo-whiteboard.exe >"$work/program.log" 2>&1) &
pids+=($!)
until_true 60 fresh_red_at 1 "$strip" || fail "no red strip at the left edge"
red_at 3 "$strip" && fail "the strip is wider than 3 pixels"
shot && cp "$work/screen.png" "$work/desktop.png"

step "touching the strip brings the board over the frozen desktop"
touch_strip
until_true 20 visible "黑板" || fail "no board"
sleep 1
# Notepad moves under the board: the board keeps showing the picture it had.
xdotool windowmove "$notepad" 600 450
sleep 1
shot
frozen="$(compare -metric AE -extract 400x200+300+200 "$work/desktop.png" "$work/screen.png" null: 2>&1 || true)"
[ "${frozen%% *}" -lt 400 ] 2>/dev/null || fail "the board does not show notepad's frozen picture (differs in $frozen pixels)"

step "a line drawn with the pencil"
xdotool mousemove 300 250 mousedown 1 mousemove 400 250 mousemove 500 250 mousemove 600 250 mouseup 1
until_true 10 fresh_red_at 450 250 || fail "no red line where the pencil went"
touch_strip
shot && keep board

step "saved through the dialog, cleared, opened again"
click_button 23
answer_file_dialog "保存" 'Z:'"$(echo "$work" | tr / '\\')"'\lesson'
until_true 20 test -s "$work/lesson.wbf" || fail "no board file written"
xdotool mousemove 500 500 key F3
until_true 10 eval '! fresh_red_at 450 250' || fail "F3 did not clear the page"
click_button 22
answer_file_dialog "打开" 'Z:'"$(echo "$work" | tr / '\\')"'\lesson.wbf'
until_true 20 fresh_red_at 450 250 || fail "the opened board file has no line"

step "full-screen screenshot beside the program"
click_button 18
until_true 20 eval 'ls "$work"/app/*.jpg >/dev/null 2>&1' || fail "no JPEG beside the program"
jpeg="$(ls "$work"/app/*.jpg | head -n1)"
[ "$(head -c 3 "$jpeg" | od -An -tx1 | tr -d ' ')" = "ffd8ff" ] || fail "$jpeg is not a JPEG"
identify "$jpeg" | grep -q "${width}x${height}" || fail "the screenshot is not the whole screen"
sleep 1
xdotool key Return  # the notice that says where it went

step "Esc goes back to the live desktop"
xdotool mousemove 500 500 key Escape
until_true 20 hidden "黑板" || fail "Esc left the board up"
shot
moved="$(compare -metric AE -extract 300x100+600+450 "$work/desktop.png" "$work/screen.png" null: 2>&1 || true)"
[ "${moved%% *}" -gt 0 ] 2>/dev/null || fail "the desktop after Esc is not the live one"
red_at 1 "$strip" || fail "no strip after Esc"
keep desktop

step "F2 while notepad has the keyboard"
# Wine sees keys only while one of its windows has the keyboard: notepad is clicked first.
# Wine never learnt of the moves made behind its back, so bringing notepad forward again may
# put it back where Wine last placed it: it is clicked where it stands now.
eval "$(xdotool getwindowgeometry --shell "$notepad")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.5 key F2
until_true 20 visible "黑板" || fail "F2 brought no board"
xdotool mousemove 500 500 key Escape
until_true 20 hidden "黑板" || fail "Esc left the board up after F2"

step "--board from a second copy: the running one brings the board up"
(cd "$work/app" && timeout 60 "$WINE" kivo-whiteboard.exe --board >/dev/null 2>&1) || fail "--board did not end by itself"
until_true 20 visible "黑板" || fail "--board brought no board"
visible "提示" && fail "the second copy showed a notice"
xdotool mousemove 500 500 key Escape
until_true 20 hidden "黑板" || fail "Esc left the board up after --board"

step "live: the desktop moves behind the ink"
# A terminal that turns red and blue by turns, under the board (an X client: Wine's stacking
# of its own windows without a window manager is no help here).
xterm -geometry 30x6+650+40 -e sh -c 'while :; do printf "\033[41m\033[2J"; sleep 0.1; printf "\033[44m\033[2J"; sleep 0.1; done' >/dev/null 2>&1 &
pids+=($!)
sleep 1
# Up by F2 from notepad.
eval "$(xdotool getwindowgeometry --shell "$notepad")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 sleep 0.5 key F2
until_true 20 visible "黑板" || fail "no board"
# 实时, below the width box: the toolbar's new last row.
touch_strip
xdotool mousemove 50 $((strip + 10)) sleep 0.2 mousemove 79 $((centre - 250 + 18 + 298 + 15)) sleep 0.3 click 1
# A line across the terminal.
xdotool mousemove 620 80 mousedown 1 mousemove 700 80 mousemove 800 80 mousemove 900 80 mouseup 1
until_true 10 fresh_red_at 750 80 || fail "no line drawn on the live board"
# Both colours show through the board, looked at 300 ms apart, and the ink stays on top.
seen_red=0
seen_blue=0
for _ in $(seq 20); do
  shot
  case "$(pixel 750 110)" in
    CD0000) seen_red=1 ;;
    0000EE) seen_blue=1 ;;
  esac
  [ "$seen_red$seen_blue" = 11 ] && break
  sleep 0.3
done
keep live
[ "$seen_red$seen_blue" = 11 ] || fail "the terminal does not change behind the live board (red $seen_red, blue $seen_blue)"
red_at 750 80 || fail "the ink went on the live board"
visible "黑板" || fail "the board went"

kill "${pids[1]}" 2>/dev/null || true
"$WINE" taskkill /f /im kivo-whiteboard.exe >/dev/null 2>&1 || true
until_true 20 eval '! fresh_red_at 1 "$strip"' || fail "the program did not end"
# The live board's ink was left unsaved: the installed program is not to offer it back.
find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -name kivo-whiteboard -exec rm -rf {} + 2>/dev/null || true

step "the installer, silent"
"$WINE" "$setup" /S
folder="$WINEPREFIX/drive_c/Program Files/Kivo电子白板"
[ -f "$folder/kivo-whiteboard.exe" ] || fail "nothing installed in Program Files"
[ -f "$folder/uninstall.exe" ] || fail "no uninstaller"
find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Kivo电子白板/*.lnk' | grep -q . || fail "no Start-menu entry"
(cd "$work" && "$WINE" "C:\\Program Files\\Kivo电子白板\\kivo-whiteboard.exe" >/dev/null 2>&1) &
pids+=($!)
until_true 60 fresh_red_at 1 "$strip" || fail "the installed program shows no strip"
"$WINE" taskkill /f /im kivo-whiteboard.exe >/dev/null 2>&1 || true
"$WINE" "$folder/uninstall.exe" /S
until_true 30 eval '[ ! -e "$folder/kivo-whiteboard.exe" ]' || fail "the uninstaller left the program"
echo "windows e2e: passed"
