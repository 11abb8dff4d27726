#!/usr/bin/env bash
# The whole program's memory with a hundred inked 3840 x 2160 pages stored, under Xvfb and
# openbox at that size: bench_board_file writes 80 of them as a board file (more would pass the
# format's 2 GiB record area), the program opens it, and twenty more pages are added with a
# stroke each through the toolbar and the mouse. Then a fresh program opens a zlib bomb: a
# record area of 2 GiB, one record of zeros that is no picture, in 2 MB of file.
# Each figure is VmRSS once the program has gone quiet, with the peak so far (VmHWM) beside it.
# Goals: a peak of at most 400 MB with the eighty pages opened; the bomb refused with a peak of
# at most 300 MB.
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
bomb=$work/bomb.wbf
python3 - "$bomb" <<'PY'
import struct, sys, zlib
length = 0x7FFFFFFF
c = zlib.compressobj(9)
# Each piece stands alone after a full flush, so copies of one make a longer stream.
first = c.compress(b'Bitmap' + struct.pack('<i', length - 10) + bytes((1 << 20) - 10)) + c.flush(zlib.Z_FULL_FLUSH)
again = c.compress(bytes(1 << 20)) + c.flush(zlib.Z_FULL_FLUSH)
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('<i', length) + first + again * (length >> 20))
PY
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 3840x2160x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do read -r -t 0.1 -u "$fd" display && break; done
export DISPLAY=":$display"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
program=""
start() {
  HOME="$work" "$build/src/kivo-whiteboard" >/dev/null 2>&1 &
  program=$!
  pids+=($program)
  sleep 3
}
memory() { awk '/VmRSS/ {r = int($2 / 1024)} /VmHWM/ {h = int($2 / 1024)} END {print r " MB (peak " h " MB)"}' \
  "/proc/$program/status"; }
# Until the program has used no processor time for a second.
quiet() {
  local was="" now
  for _ in $(seq 600); do
    now=$(awk '{print $14 + $15}' "/proc/$program/stat")
    [ "$now" = "$was" ] && return
    was=$now
    sleep 1
  done
}
centre=1080
button() {  # toolbar button by its place: rows of three, 31 x 30
  xdotool mousemove 1 $((centre - 130)) sleep 0.3 mousemove 1 $((centre - 129)) sleep 0.8
  xdotool mousemove $((2 + ($1 % 3) * 31 + 15)) $((centre - 250 + 20 + ($1 / 3) * 30 + 15)) click 1
}
open_file() {
  button 22  # 打开白板文件
  sleep 1.5
  xdotool type --delay 10 "$1"
  xdotool key Return
  for _ in $(seq 120); do
    sleep 1
    [ -n "$(xdotool search --name '^打开$' 2>/dev/null)" ] || break
  done
  quiet
}
start
echo "at rest: $(memory)"
open_file "$board"
echo "eighty pages opened: $(memory)"
for i in $(seq 20); do
  button 24  # 新建一页
  y=$((400 + i * 60))
  xdotool mousemove 600 $y mousedown 1 mousemove 900 $((y + 20)) mousemove 1400 $y mousemove 2200 $((y + 30)) mouseup 1
  sleep 0.2
done
button 26  # 上一页: the twentieth new page is stored too
sleep 1
echo "a hundred pages: $(memory)"
[ -z "${KIVO_BENCH_SHOT:-}" ] || import -window root "$KIVO_BENCH_SHOT"
kill "$program"
wait "$program" 2>/dev/null || true
start
open_file "$bomb"
echo "a 2 GiB zlib bomb refused: $(memory)"
