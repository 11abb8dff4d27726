#!/usr/bin/env bash
# The real program under Xvfb and openbox at 1920 x 1080 and 3840 x 2160: start to the strip
# (and the same for an empty Qt window, as a ratio), memory at rest, first and later board to
# mapped and to painted (the first beside bench_xlib_floor, the least any program can do, as a
# ratio), memory with the board up (see program_bench.cpp). Each size runs in a process of its own.
#   bench/real_program.sh [build directory]        default build/ci
#   KIVO_PROGRAM=/path/to/kivo-whiteboard bench/real_program.sh     measures another build
#   KIVO_BENCH_ROUNDS=n (default 5) rounds per size; figures are their medians
set -euo pipefail
build=${1:-build/ci}
for size in 1920/1080 3840/2160; do
    "$build/bench/bench_program" --benchmark_filter="/$size/"
done
