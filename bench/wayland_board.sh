#!/usr/bin/env bash
# The board on a headless sway at 1920 x 1080, beside grim taking the same picture to a file
# in the same run: touch of the strip to the board painted with the desktop's picture, against
# `grim` (the desktop's own tool), each the median of KIVO_BENCH_ROUNDS (default 5) rounds.
#   tests/wayland/session.sh "$PWD/bench/wayland_board.sh" "$PWD/build/ci"
set -euo pipefail
build="$1"
rounds="${KIVO_BENCH_ROUNDS:-5}"
# shellcheck source=../tests/support/steps.sh
source "$(dirname "$0")/../tests/support/steps.sh"
cleanup_more() { exec 7>&- 2>/dev/null || true; }
now() { date +%s%N; }
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
ms() { awk -v ns="$1" 'BEGIN {printf "%.1f", ns / 1e6}'; }

for _ in $(seq "$rounds"); do
  t0=$(now)
  grim "$work/grim.png"
  echo $(($(now) - t0))
done | median >"$work/grim"

mkfifo "$work/input"
"$build/tests/wayland/virtual-input" 1920 1080 <"$work/input" >"$work/input.log" 2>&1 &
pids+=($!)
exec 7>"$work/input"
until grep -q ready "$work/input.log"; do sleep 0.1; done
echo "move 30 430" >&7
XDG_STATE_HOME="$work/state" "$build/src/kivo-whiteboard" >"$work/program.log" 2>&1 &
pids+=($!)
# The strip (red), then each round: touch, until the board shows the desktop's blue.
"$build/bench/pixel_wait" TToolbarStrip 1 40 FF0000 30000 || { echo "no strip" >&2; exit 1; }
sleep 1 # settled
for _ in $(seq "$rounds"); do
  t0=$(now)
  echo "move 1 430" >&7
  echo "move 2 432" >&7
  "$build/bench/pixel_wait" TForm_flash 960 700 2060C0 10000 || { echo "no board" >&2; exit 1; }
  echo $(($(now) - t0))
  echo "key Escape" >&7
  until ! xdotool search --onlyvisible --class '^TForm_flash$' >/dev/null 2>&1; do sleep 0.05; done
  # Beside the strip, so that the touch is one short move.
  echo "move 30 430" >&7
  sleep 0.5
done | median >"$work/board"
grim_ns=$(cat "$work/grim")
board_ns=$(cat "$work/board")
echo "grim_to_file_ms=$(ms "$grim_ns") touch_to_board_painted_ms=$(ms "$board_ns")" \
  "ratio=$(awk -v a="$board_ns" -v b="$grim_ns" 'BEGIN {printf "%.2f", a / b}')"
