#!/usr/bin/env bash
# Builds the board file fuzzer with clang (ASan + UBSan) and runs it for a while on a copy of
# the seed corpus. Usage: bash scripts/fuzz.sh [seconds, default 30] [more libFuzzer options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work"/
status=0
build/fuzz/board_file_fuzzer -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/ "$@" "$work" >"$work.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work.log"
  echo "fuzzer failed; the input that failed is under build/fuzz/" >&2
else
  grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb|#[0-9]+ +DONE)' "$work.log" || true
fi
rm -f "$work.log"
exit "$status"
