#!/usr/bin/env bash
# The whole program's VmRSS with a hundred inked 3840 x 2160 pages stored, under Xvfb and
# openbox at that size: bench_board_file writes 80 of them as a board file (more would pass the
# format's 2 GiB record area), the program opens it, and twenty more pages are added with a
# stroke each through the toolbar and the mouse.
#   bench/pages_memory.sh [build directory]        default build/ci
#   KIVO_BENCH_BOARD=file   keeps the board file there and uses it again when present
#   KIVO_BENCH_SHOT=file.png   a picture of the screen at the end
set -euo pipefail
build=${1:-build/ci}
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
board=${KIVO_BENCH_BOARD:-$work/hundred.wbf}
[ -s "$board" ] || KIVO_BENCH_BOARD="$board" QT_QPA_PLATFORM=offscreen \
  "$build/bench/bench_board_file" --benchmark_filter=HundredStoredPages4K >/dev/null 2>&1
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 3840x2160x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do read -r -t 0.1 -u "$fd" display && break; done
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
HOME="$work" "$build/src/kivo-whiteboard" >/dev/null 2>&1 &
program=$!
pids+=($program)
sleep 3
rss() { awk '/VmRSS/ {print int($2 / 1024) " MB"}' "/proc/$program/status"; }
echo "at rest: $(rss)"
centre=1080
button() {  # toolbar button by its place: rows of three, 31 x 30
  xdotool mousemove 1 $((centre - 130)) sleep 0.3 mousemove 1 $((centre - 129)) sleep 0.8
  xdotool mousemove $((2 + ($1 % 3) * 31 + 15)) $((centre - 250 + 20 + ($1 / 3) * 30 + 15)) click 1
}
button 22  # 打开白板文件
sleep 1.5
xdotool type --delay 10 "$board"
xdotool key Return
for _ in $(seq 120); do
  sleep 1
  [ -z "$(xdotool search --name '^打开$' 2>/dev/null)" ] || continue
  if xdotool search --class TForm_flash >/dev/null 2>&1; then break; fi
done
sleep 5
echo "eighty pages opened: $(rss)"
for i in $(seq 20); do
  button 24  # 新建一页
  y=$((400 + i * 60))
  xdotool mousemove 600 $y mousedown 1 mousemove 900 $((y + 20)) mousemove 1400 $y mousemove 2200 $((y + 30)) mouseup 1
  sleep 0.2
done
button 26  # 上一页: the twentieth new page is stored too
sleep 1
echo "a hundred pages: $(rss)"
[ -z "${KIVO_BENCH_SHOT:-}" ] || import -window root "$KIVO_BENCH_SHOT"
